// The model's work on real threads at once: a patrol, history and territory
// loads, shield writes, Trash moves and their undo, a Desktop tidy and its
// put-back, the browse listing. The GUI thread here is the test's thread,
// which runs what the workers hand back. Under ThreadSanitizer this is where
// a worker touching what the GUI thread owns would show.
#include <QFuture>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "actions/trash_service.h"
#include "foundation/date.h"
#include "foundation/file_url.h"
#include "model/app_model.h"
#include "model/app_model_stager.h"
#include "model/automation.h"
#include "model/file_actions.h"
#include "model/patrol_runs.h"
#include "model/services.h"
#include "model/territories.h"
#include "realms/grant.h"
#include "realms/grant_store.h"
#include "realms/realm_identity.h"
#include "review/review_finding.h"
#include "scan/metadata_reader.h"
#include "scan/scan_engine.h"
#include "scan/scan_session.h"
#include "snapshots/scan_snapshot.h"
#include "snapshots/snapshot_store.h"
#include "support/app/fake_platform.h"
#include "support/app/worker_threads.h"
#include "support/manual_queues.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace varneth::test {
namespace {

bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

class ModelThreads : public ::testing::Test {
protected:
    ModelThreads()
        : home(dir.makeDir("home")),
          homeEnv("HOME", home),
          dataEnv("XDG_DATA_HOME", dir.makeDir("home/.local/share")),
          configEnv("XDG_CONFIG_HOME", dir.makeDir("home/.config")) {
        dir.makeDir("home/Desktop");
        dir.makeDir("support");
        Platform platform = fakes.platform();
        platform.executor = workers;
        platform.looks = nullptr;  // the looks run where the rest does
        platform.mainQueue = gui;
        const tessik::FileUrl support = tessik::FileUrl::fromPath(dir.path() + "/support", true);
        Services services;
        services.grantStore = std::make_shared<tessik::GrantStore>(support.appending("grants.json"));
        services.session = std::make_shared<tessik::ScanSession>(
            std::make_shared<tessik::ScanEngine>(&tessik::MetadataReader::entries), listings, gui);
        services.snapshotStore = std::make_shared<tessik::SnapshotStore>(support.appending("snapshots.json"));
        services.realmIdentityStore.emplace(support);
        model = std::make_unique<AppModel>(std::move(services), preferences, platform);
        // The start-up look at the folders reads the grant store under the
        // model's lock; the test changes the store directly, so that look ends first.
        bool looked = false;
        auto watch = QObject::connect(model.get(), &AppModel::fieldChanged, [&looked](AppModel::Field field) {
            if (field == AppModel::Field::realmReachability) looked = true;
        });
        EXPECT_TRUE(gui->drainUntil([&] { return looked; }, std::chrono::seconds(120)));
        QObject::disconnect(watch);
    }

    ~ModelThreads() override {
        model.reset();
        while (gui->runOne()) {
        }
    }

    // Runs what the workers hand back until every future given has finished.
    template <class... Futures>
    bool settle(const Futures&... futures) {
        return gui->drainUntil([&] { return (futures.isFinished() && ...); }, std::chrono::seconds(120));
    }

    std::string write(const std::string& relative, size_t bytes) {
        return dir.writeFile("home/" + relative, std::string(bytes, 'x'));
    }

    tessik::ReviewFinding finding(const std::string& path) {
        tessik::ReviewFinding f;
        f.id = "regenerableCache:" + path;
        f.url = tessik::FileUrl::fromPath(path);
        f.allocatedSize = 4096;
        f.reason = tessik::ReviewFinding::Reason::regenerableCache;
        return f;
    }

    tessik::test::TempDir dir;
    std::string home;
    tessik::test::ScopedEnv homeEnv, dataEnv, configEnv;
    FakePlatform fakes;
    std::shared_ptr<WorkerThreads> workers = std::make_shared<WorkerThreads>(4);
    std::shared_ptr<WorkerThreads> listings = std::make_shared<WorkerThreads>(2);
    std::shared_ptr<tessik::test::ManualOwner> gui = std::make_shared<tessik::test::ManualOwner>();
    std::shared_ptr<MemoryPreferencesStore> preferences = std::make_shared<MemoryPreferencesStore>();
    std::unique_ptr<AppModel> model;
};

TEST_F(ModelThreads, PatrolsLoadsShieldWritesAndFileActionsRunTogether) {
    for (int i = 0; i < 40; ++i) write("Realm/folder" + std::to_string(i % 5) + "/file" + std::to_string(i), 5000);
    std::vector<std::string> items;
    for (int i = 0; i < 3; ++i) items.push_back(write("Realm/cache" + std::to_string(i) + ".bin", 8000));
    for (int i = 0; i < 4; ++i) write("Desktop/loose" + std::to_string(i) + ".txt", 100);
    const tessik::FileUrl realm = tessik::FileUrl::fromPath(home + "/Realm", true);
    stage(*model).grantStore()->grant(realm);
    stage(*model).grantStore()->grant(tessik::FileUrl::fromPath(home + "/Desktop", true));
    stage(*model).setGrants(stage(*model).grantStore()->grants());
    const tessik::Grant grant = model->grants().front();
    model->fileActions().setReviewOnlyMode(false);

    // A realm chosen, patrolled, its map and history loaded, its shield saved
    // twice, all at once.
    model->selectRealm(realm);
    QFuture<void> patrol = model->patrols().patrolActiveRealm();
    QFuture<void> territories = model->territories().loadTerritories();
    QFuture<void> shield = model->saveShield(tessik::RealmIdentity(std::string_view("elsewhere")), realm.path());
    QFuture<void> reset = model->resetShield(realm.path());
    QFuture<std::optional<tessik::Date>> last = model->automation().lastPatrolDate(grant);
    ASSERT_TRUE(settle(patrol, territories, shield, reset, last));
    ASSERT_TRUE(model->latestSnapshot()) << model->errorMessage().value_or(QString()).toStdString();
    EXPECT_FALSE(model->isPatrolling());

    // Three Trash moves one after the other, the undo of the last, a Desktop
    // tidy and its put-back, while the map and the shields are worked on.
    std::vector<tessik::ReviewFinding> findings;
    for (const auto& item : items) findings.push_back(finding(item));
    stage(*model).setFindings(findings);
    std::vector<QFuture<void>> moves;
    for (size_t i = 0; i < items.size(); ++i)
        moves.push_back(model->fileActions().moveToTrash(findings[i], *tessik::TrashService::identity(findings[i].url)));
    QFuture<void> undo = model->fileActions().undoLastTrash();
    QFuture<void> tidy = model->fileActions().tidyDesktop();
    QFuture<void> putBack = model->fileActions().undoLastStash();
    QFuture<void> map = model->territories().loadTerritories();
    QFuture<void> saved = model->saveShield(tessik::RealmIdentity(std::string_view("other")), realm.path());
    ASSERT_TRUE(settle(moves[0], moves[1], moves[2], undo, tidy, putBack, map, saved));

    EXPECT_FALSE(exists(items[0]));
    EXPECT_FALSE(exists(items[1]));
    EXPECT_TRUE(exists(items[2])) << "the undo came after the last move";
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(exists(home + "/Desktop/loose" + std::to_string(i) + ".txt"));
    EXPECT_FALSE(model->errorMessage()) << model->errorMessage()->toStdString();

    // The realm patrolled again while its history and the map load.
    QFuture<void> again = model->patrols().patrolActiveRealm();
    model->loadRealmHistory(realm);
    QFuture<void> reload = model->territories().loadTerritories();
    ASSERT_TRUE(settle(again, reload));
    ASSERT_TRUE(gui->drainUntil([&] { return !model->isLoadingRealmHistory(); }, std::chrono::seconds(60)));
    EXPECT_TRUE(model->previousSnapshot()) << "two patrols stored";
}

}  // namespace
}  // namespace varneth::test
