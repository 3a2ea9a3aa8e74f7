#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include <QApplication>
#include <QFuture>
#include <QTest>
#include <QThread>

#include "foundation/file_url.h"
#include "model/app_model.h"
#include "model/app_model_stager.h"
#include "model/grant_flow.h"
#include "model/realm_reachability.h"
#include "model/services.h"
#include "realms/grant_store.h"
#include "screens/navigation/sidebar.h"
#include "shell/scene_content.h"
#include "shell/sweep_view.h"
#include "support/app/event_loop.h"
#include "support/app/fake_platform.h"
#include "support/app/recording_dialog_presenter.h"
#include "support/app/recording_shell_actions.h"
#include "support/app/stand_in_pages.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"
#include "ui/animations.h"
#include "ui/theme_controller.h"

namespace varneth::test {
namespace {

using tessik::FileUrl;

// Holds a grant-file change on the executor inside the grant store, as a slow
// disk holds the job that writes grants.json, until the test lets it go (or,
// so that a test of the old fault ends, until a deadline passes).
class HeldChange {
public:
    void arm() {
        std::lock_guard lock(mutex_);
        armed_ = true;
    }
    // Called by the store inside its change, under the model's grant lock.
    void holdIfArmed() {
        std::unique_lock lock(mutex_);
        if (!armed_) return;
        armed_ = false;
        holding_ = true;
        changed_.notify_all();
        changed_.wait_for(lock, std::chrono::seconds(5), [this] { return released_; });
        holding_ = false;
        changed_.notify_all();
    }
    bool waitUntilHolding() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [this] { return holding_; });
    }
    bool holding() {
        std::lock_guard lock(mutex_);
        return holding_;
    }
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool armed_ = false;
    bool holding_ = false;
    bool released_ = false;
};

// The main window's content over a model on the system's thread pool, whose
// grant store records every bookmark it resolves on the GUI thread.
class SidebarReachability : public ::testing::Test {
protected:
    SidebarReachability()
        : home(dir.makeDir("home")),
          homeEnv("HOME", home),
          configEnv("XDG_CONFIG_HOME", dir.makeDir("home/.config")),
          dataEnv("XDG_DATA_HOME", dir.makeDir("home/.local/share")),
          preferences(std::make_shared<MemoryPreferencesStore>()),
          theme(preferences, [] { return Appearance::light; }) {
        Animations::setEnabled(false);
        dir.makeDir("home/Desktop");
        preferences->setBool(QStringLiteral("hasSeenWalkthrough"), true);
        tessik::GrantStore::Platform storePlatform = tessik::GrantStore::Platform::standard();
        storePlatform.resolveBookmark = [resolve = storePlatform.resolveBookmark,
                                         count = resolvedOnGuiThread](const std::string& bookmark) {
            if (QThread::currentThread() == qApp->thread()) ++*count;
            return resolve(bookmark);
        };
        storePlatform.makeBookmark = [make = storePlatform.makeBookmark, held = held](const FileUrl& folder) {
            held->holdIfArmed();
            return make(folder);
        };
        Services services;
        services.grantStore = std::make_shared<tessik::GrantStore>(
            FileUrl::fromPath(dir.path() + "/support/grants.json"), tessik::LogSink{}, storePlatform);
        Platform platform = fakes.platform();
        platform.executor = nullptr;  // the system's thread pool
        platform.looks = nullptr;  // the looks run where the rest does
        model = std::make_unique<AppModel>(std::move(services), preferences, platform.completed());
        context = std::make_unique<SceneContext>(SceneContext{*model, shell, theme, dialogs});
    }
    ~SidebarReachability() override {
        held->release();
        view.reset();
        model.reset();
        drainEvents();
        Animations::setEnabled(true);
    }

    FileUrl realm(const std::string& name) { return FileUrl::fromPath(dir.makeDir("home/" + name), true); }
    // Grants the folder as a person does, through the folder panel.
    void grant(const FileUrl& folder) {
        fakes.folderPicker->queueAnswer(folder);
        QFuture<void> done = model->grantFlow().grantRealm();
        ASSERT_TRUE(QTest::qWaitFor([&] { return done.isFinished(); }, 10'000));
    }
    bool lookedAt(const FileUrl& folder) const {
        return model->realmReachability().opensByPath.count(folder.standardized().path()) == 1;
    }
    RealmRowView* row(const FileUrl& folder) const {
        for (auto* r : view->sidebar()->findChildren<RealmRowView*>(QStringLiteral("sidebar.realmRow")))
            if (!r->isHidden() && r->property("realmPath").toString().toStdString() == folder.path()) return r;
        return nullptr;
    }

    tessik::test::TempDir dir;
    std::string home;
    tessik::test::ScopedEnv homeEnv, configEnv, dataEnv;
    std::shared_ptr<std::atomic<int>> resolvedOnGuiThread = std::make_shared<std::atomic<int>>(0);
    std::shared_ptr<HeldChange> held = std::make_shared<HeldChange>();
    FakePlatform fakes;
    std::shared_ptr<MemoryPreferencesStore> preferences;
    RecordingShellActions shell;
    RecordingDialogPresenter dialogs;
    ThemeController theme;
    std::unique_ptr<AppModel> model;
    std::unique_ptr<SceneContext> context;
    std::unique_ptr<SweepView> view;
};

TEST_F(SidebarReachability, RefreshingResolvesNoBookmarkOnTheGuiThreadAndWaitsForNoGrantChange) {
    const FileUrl pictures = realm("Pictures");
    const FileUrl music = realm("Music");
    grant(pictures);
    grant(music);
    stage(*model).setActiveRootURL(std::nullopt);

    // Showing the window and every refresh of its sidebar read what the model
    // looked at; the bookmarks are resolved on the pool.
    *resolvedOnGuiThread = 0;
    view = std::make_unique<SweepView>(*context, standInPages());
    view->resize(1120, 760);
    view->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return row(pictures) && row(music); }, 10'000));
    stage(*model).setActiveRootURL(pictures);
    stage(*model).setIsPatrolling(true);
    stage(*model).setIsPatrolling(false);
    view->sidebar()->refresh();
    drainEvents();
    EXPECT_EQ(*resolvedOnGuiThread, 0);
    ASSERT_TRUE(row(pictures) && row(music));
    EXPECT_TRUE(row(pictures)->property("connected").toBool());
    EXPECT_TRUE(row(music)->property("connected").toBool());

    // A grant of a third realm holds the grant store's lock on the pool while
    // it writes; the sidebar refreshes meanwhile without waiting for it.
    const FileUrl projects = realm("Projects");
    held->arm();
    fakes.folderPicker->queueAnswer(projects);
    QFuture<void> granting = model->grantFlow().grantRealm();
    ASSERT_TRUE(held->waitUntilHolding());
    stage(*model).setActiveRootURL(music);
    view->sidebar()->refresh();
    EXPECT_TRUE(held->holding()) << "the sidebar waited for the grant file to be written";
    EXPECT_EQ(*resolvedOnGuiThread, 0);
    held->release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return granting.isFinished(); }, 10'000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return lookedAt(projects) && row(projects); }, 10'000));
    drainEvents();
    EXPECT_TRUE(row(projects)->property("connected").toBool());
}

}  // namespace
}  // namespace varneth::test
