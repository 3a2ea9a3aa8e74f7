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

// Back from the realm shown never opens a realm removed since, by Backspace
// or by Alt+Left; it still goes back within the realm shown.
TEST_F(RealmPresence, BackNeverLeadsIntoARealmRemovedSince) {
    openMain();
    for (const auto& [key, modifiers] : {std::pair{Qt::Key_Backspace, Qt::KeyboardModifiers(Qt::NoModifier)},
                                         std::pair{Qt::Key_Left, Qt::KeyboardModifiers(Qt::AltModifier)}}) {
        SCOPED_TRACE(modifiers == Qt::NoModifier ? "Backspace" : "Alt+Left");
        const std::string tag = modifiers == Qt::NoModifier ? "1" : "2";
        const FileUrl alpha = grant("Alpha" + tag);
        write("Alpha" + tag + "/alpha-only.txt");
        const FileUrl beta = grant("Beta" + tag);
        harness_.dir.makeDir("Beta" + tag + "/inner");
        write("Beta" + tag + "/inner/deep.txt");
        browse(alpha);
        ASSERT_EQ(shown(), alpha.standardized().path());
        browse(beta);
        ASSERT_EQ(shown(), beta.standardized().path());
        openRow(QStringLiteral("inner"));
        ASSERT_EQ(shown(), beta.standardized().path() + "/inner");

        model().grantFlow().removeRealm(grantOf(alpha));
        settle();
        table().setFocus(Qt::TabFocusReason);
        press(key, modifiers);
        EXPECT_EQ(shown(), beta.standardized().path()) << "back within the realm shown";
        press(key, modifiers);
        EXPECT_NE(shown(), alpha.standardized().path()) << "never into the realm removed";
        EXPECT_FALSE(names().contains(QStringLiteral("alpha-only.txt")));
    }
}

// A realm whose folder was made again and granted again is never opened by
// Back as its old grant had it (which found no folder): Back from the realm
// shown does not lead into another realm at all.
TEST_F(RealmPresence, BackNeverOpensARealmAsItsOldGrantHadIt) {
    openMain();
    const FileUrl alpha = grant("Alpha");
    const FileUrl beta = grant("Beta");
    browse(alpha);
    browse(beta);
    ASSERT_TRUE(model().session()->breadcrumbs().empty());

    tessik::test::removeTree(path("Alpha"));
    harness_.dir.makeDir("Alpha");
    write("Alpha/new.txt");
    model().grantFlow().regrant(grantOf(alpha));
    settle();
    ASSERT_EQ(harness_.fakes.folderPicker->pendingCount(), 1u);
    harness_.fakes.folderPicker->respond(alpha);
    settle();

    table().setFocus(Qt::TabFocusReason);
    press(Qt::Key_Backspace);
    EXPECT_EQ(shown(), beta.standardized().path());
    EXPECT_EQ(model().session()->listing(), tessik::ScanSession::Listing::listed);
    EXPECT_TRUE(names().contains(QStringLiteral("notes.txt")));
    EXPECT_FALSE(unreadable()->isVisible());
}

// The realm's folder gone from under Browse (its drive ejected: an empty
// folder left at its place): once the folders are looked at, its rows go;
// once it is back, they come back.
TEST_F(RealmPresence, BrowseDropsTheRowsOfARealmWhoseFolderWentAndListsItWhenItIsBack) {
    const FileUrl drive = grant("Drive");
    write("Drive/a.txt");
    write("Drive/b.txt");
    openMain();
    browse(drive);
    ASSERT_EQ(names().size(), 3);
    ASSERT_TRUE(footer().startsWith(QStringLiteral("3 items"))) << footer().toStdString();

    rename("Drive", "Drive.away");
    harness_.dir.makeDir("Drive");
    model().grantFlow().lookAtFolders();
    settle();
    EXPECT_TRUE(names().isEmpty()) << names().join(QStringLiteral(", ")).toStdString();
    EXPECT_FALSE(footer().startsWith(QStringLiteral("3 items"))) << footer().toStdString();
    EXPECT_TRUE(unreadable()->isVisible());
    EXPECT_EQ(unreadable()->text(), QStringLiteral("This folder can\u2019t be read."));

    ASSERT_EQ(::rmdir(path("Drive").c_str()), 0);
    rename("Drive.away", "Drive");
    model().grantFlow().lookAtFolders();
    settle();
    EXPECT_EQ(names().size(), 3);
    EXPECT_TRUE(footer().startsWith(QStringLiteral("3 items"))) << footer().toStdString();
    EXPECT_FALSE(unreadable()->isVisible());
}

// The same with a real drive: a tmpfs volume unmounted as a desktop ejects it.
TEST_F(RealmPresence, BrowseDropsTheRowsOfAnEjectedVolume) {
    if (::geteuid() != 0) GTEST_SKIP() << "mounting a volume needs root";
    const std::string place = harness_.dir.makeDir("Stick");
    tessik::test::Mount stick("tmpfs", place, "tmpfs", 0);
    if (!stick.mounted()) GTEST_SKIP() << "tmpfs cannot be mounted here: " << stick.why();
    const FileUrl realm = grant("Stick");
    write("Stick/a.txt");
    write("Stick/b.txt");
    openMain();
    browse(realm);
    ASSERT_EQ(names().size(), 3);

    ASSERT_TRUE(stick.eject()) << stick.why();
    model().grantFlow().lookAtFolders();
    settle();
    EXPECT_TRUE(names().isEmpty()) << names().join(QStringLiteral(", ")).toStdString();
    EXPECT_FALSE(footer().startsWith(QStringLiteral("3 items"))) << footer().toStdString();
    EXPECT_TRUE(unreadable()->isVisible());
}

}  // namespace
}  // namespace varneth::test
