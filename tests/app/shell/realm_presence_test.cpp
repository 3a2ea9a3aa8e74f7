// What the main window shows of a realm follows its folder: the sidebar when
// the window becomes active again, Browse when the realm's folder goes or its
// grant does, and Browse's Back, which never leads into a realm no longer
// granted or into one as its old grant had it.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QTest>

#include "foundation/file_url.h"
#include "model/app_model.h"
#include "model/grant_flow.h"
#include "realms/grant.h"
#include "realms/grant_store.h"
#include "scan/scan_session.h"
#include "screens/browse/browse_table.h"
#include "screens/browse/browse_table_model.h"
#include "screens/navigation/sidebar.h"
#include "shell/sweep_view.h"
#include "shell/varneth_app.h"
#include "shell/windows.h"
#include "support/app/app_window_fixture.h"
#include "support/mount.h"
#include "support/temp_dir.h"
#include "ui/page_picker.h"
#include "ui/text_labels.h"

namespace varneth::test {
namespace {

using tessik::FileUrl;

class RealmPresence : public AppWindowFixture {
protected:
    VarnethApp& app() {
        if (!app_) app_ = std::make_unique<VarnethApp>(*qApp, harness_.preferences, model(), nullptr, VarnethApp::Options{});
        return *app_;
    }
    MainWindow& openMain() {
        app().openMainWindow();
        MainWindow* main = app().mainWindow();
        activate(main);
        settle();
        return *main;
    }
    static void activate(QWidget* window) {
        window->show();
        window->activateWindow();
        QApplication::setActiveWindow(window);
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        drainEvents();
    }

    std::string path(const std::string& name) const { return harness_.dir.path() + "/" + name; }
    void write(const std::string& relative) { std::ofstream(path(relative)) << "some bytes"; }
    void rename(const std::string& from, const std::string& to) {
        ASSERT_EQ(std::rename(path(from).c_str(), path(to).c_str()), 0);
    }
    tessik::Grant grantOf(const FileUrl& realm) {
        for (const tessik::Grant& grant : model().grants())
            if (grant.path == realm.standardized().path()) return grant;
        ADD_FAILURE() << "no grant of " << realm.path();
        return {};
    }

    SweepView& sweep() { return *app().mainWindow()->findChild<SweepView*>(); }
    RealmRowView* row(const FileUrl& realm) {
        for (auto* r : sweep().sidebar()->findChildren<RealmRowView*>(QStringLiteral("sidebar.realmRow")))
            if (!r->isHidden() && FileUrl::fromPath(r->property("realmPath").toString().toStdString())
                                          .standardized()
                                          .path() == realm.standardized().path())
                return r;
        return nullptr;
    }
    // The realm shown, on the Browse page.
    void browse(const FileUrl& realm) {
        model().selectRealm(realm);
        settle();
        QTest::mouseClick(sweep().pagePicker()->segment(1), Qt::LeftButton);
        settle();
    }
    BrowseTable& table() { return *app().mainWindow()->findChild<BrowseTable*>(QStringLiteral("browse.table")); }
    QStringList names() {
        QStringList list;
        BrowseTableModel* rows = table().tableModel();
        for (int r = 0; r < rows->rowCount(); ++r) list << rows->index(r, 0).data().toString();
        return list;
    }
    QString footer() {
        return app().mainWindow()->findChild<QLabel*>(QStringLiteral("browse.footer"))->text();
    }
    WrappedLabel* unreadable() {
        return app().mainWindow()->findChild<WrappedLabel*>(QStringLiteral("browse.unreadable"));
    }
    std::string shown() {
        const auto& current = model().session()->currentDirectory();
        return current ? current->standardized().path() : std::string();
    }
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
        settle();
    }
    // Opens the subfolder `name` of the folder shown, from its row, as a person does.
    void openRow(const QString& name) {
        table().setFocus(Qt::TabFocusReason);
        table().setCurrentIndex(table().tableModel()->index(int(names().indexOf(name)), 0));
        press(Qt::Key_Return);
    }
};

// A realm moved away and another brought back while the user was in another
// window: the sidebar shows both as they are once the main window is active again.
TEST_F(RealmPresence, TheSidebarFollowsTheFoldersWhenTheMainWindowBecomesActive) {
    const FileUrl pictures = grant("Pictures");
    const FileUrl music = grant("Music");
    rename("Music", "Music.away");
    harness_.publishGrants();
    openMain();
    ASSERT_TRUE(row(pictures) && row(music));
    ASSERT_TRUE(row(pictures)->property("connected").toBool());
    ASSERT_FALSE(row(music)->property("connected").toBool());

    QWidget other;
    other.resize(200, 100);
    activate(&other);
    rename("Pictures", "Pictures.away");
    rename("Music.away", "Music");
    settle();

    activate(app().mainWindow());
    settle();
    ASSERT_TRUE(row(pictures) && row(music));
    EXPECT_FALSE(row(pictures)->property("connected").toBool());
    EXPECT_FALSE(row(pictures)->button()->isEnabled());
    EXPECT_NE(row(pictures)->findChild<QAbstractButton*>(QStringLiteral("sidebar.regrantButton")), nullptr)
        << "\"Grant again…\" is offered";
    EXPECT_TRUE(row(music)->property("connected").toBool());
    EXPECT_TRUE(row(music)->button()->isEnabled());
    EXPECT_EQ(row(music)->findChild<QAbstractButton*>(QStringLiteral("sidebar.regrantButton")), nullptr);
}

}  // namespace
}  // namespace varneth::test
