// The browse page of a folder of many items while its folders are sized, then
// sized with two rows chosen, and each tab of the settings window, for the
// screen renderer.
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QImage>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPainter>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include <memory>
#include <string>

#include "finished_grab.h"
#include "foundation/file_url.h"
#include "model/app_model.h"
#include "model/app_model_stager.h"
#include "model/grant_flow.h"
#include "realms/grant.h"
#include "realms/grant_store.h"
#include "scan/scan_session.h"
#include "screens/browse/browse_table.h"
#include "screens/common/sweep_state.h"
#include "shell/sweep_view.h"
#include "shell/varneth_app.h"
#include "shell/windows.h"
#include "support/app/event_loop.h"
#include "support/app/model_harness.h"

using namespace varneth;

namespace {

// A realm of folders and files of many sizes and kinds, made once.
tessik::FileUrl browseRealm(test::ModelHarness& harness) {
    static std::string root;
    if (root.empty()) {
        root = harness.makeRealm("Browse Realm").path();
        const char* folders[] = {"Camera Roll", "Projects", "node_modules", "Old Backups", "Music", "Screenshots"};
        for (const char* folder : folders) {
            harness.dir.makeDir(std::string("Browse Realm/") + folder);
            harness.dir.writeFile(std::string("Browse Realm/") + folder + "/inside.bin", std::string(20000, 'x'));
        }
        const char* extensions[] = {"jpg", "pdf", "zip", "mp4", "txt", "deb", "mp3", "odt", "png", "bin"};
        for (int i = 0; i < 60; ++i) {
            const std::string name = "Browse Realm/item " + std::to_string(i) + "." + extensions[i % 10];
            harness.dir.writeFile(name, std::string(size_t(1000 + (i * 7919) % 250000), 'a'));
        }
        harness.dir.writeFile("Browse Realm/Invoice & receipt \xff.pdf", "x");
    }
    return tessik::FileUrl::fromPath(root, true);
}

// The window with the current row's menu open over it and its "Sort By"
// submenu beside it: menus are windows of their own, so each is laid over
// the window's picture where it stands.
QImage withRowMenu(QWidget* window, QTableView* view, bool& ok) {
    auto* table = qobject_cast<BrowseTable*>(view);
    if (!table || !table->currentIndex().isValid()) return finishedGrab(window, ok);
    table->scrollTo(table->currentIndex());
    test::drainEvents();
    const QRect row = table->visualRect(table->currentIndex());
    std::unique_ptr<QMenu> menu(table->makeContextMenu(row.center(), table));
    if (!menu) return finishedGrab(window, ok);
    menu->popup(table->viewport()->mapToGlobal(QPoint(row.left() + 12, row.bottom())));
    test::drainEvents();
    QMenu* orders = nullptr;
    for (QAction* action : menu->actions())
        if (action->objectName() == QStringLiteral("browse.sortBy")) {
            menu->setActiveAction(action);
            orders = action->menu();
            orders->popup(menu->mapToGlobal(menu->actionGeometry(action).topRight()));
        }
    test::drainEvents();
    QImage picture = finishedGrab(window, ok);
    QPainter painter(&picture);
    const QPoint origin = window->mapToGlobal(QPoint(0, 0));
    for (QMenu* shown : {menu.get(), orders})
        if (shown && shown->isVisible()) painter.drawImage(shown->pos() - origin, shown->grab().toImage());
    painter.end();
    if (orders) orders->close();
    menu->close();
    test::drainEvents();
    return picture;
}

}  // namespace

int renderBrowseAndSettings(test::ModelHarness& harness, VarnethApp& shell, const QDir& out, const QString& suffix,
                            bool& ok) {
    int written = 0;
    const auto save = [&](const QImage& image, const QString& name) {
        const QString path = out.filePath(name + suffix + QStringLiteral(".png"));
        if (!image.save(path)) ok = false;
        ++written;
    };
    AppModel& model = harness.model();
    const tessik::FileUrl root = browseRealm(harness);
    // Work left by earlier pictures (forgetting totals, freeing rows) first,
    // so the jobs run below are this folder's own.
    harness.sessionExecutor->runAll();
    // Browse lists only what a grant covers.
    const tessik::Grant rootGrant = stage(model).grantStore()->grant(root);
    stage(model).setActiveRootURL(root);
    model.session()->open(root);
    // The listing only: its rows post the folders' totals job, which stays
    // pending, so every folder is drawn while it is being sized.
    while (model.session()->listing() == tessik::ScanSession::Listing::loading &&
           harness.sessionExecutor->runNext())
        test::drainEvents();
    test::processEventsUntil(
        [&] { return model.session()->listing() != tessik::ScanSession::Listing::loading; });
    shell.openMainWindow();
    auto* sweep = shell.mainWindow()->findChild<SweepView*>();
    sweep->state().setPage(DetailPage::browse);
    test::drainEvents();
    auto* table = shell.mainWindow()->findChild<QTableView*>();
    // Folders being sized sort last by size: the picture shows them.
    if (table) table->scrollToBottom();
    test::drainEvents();
    save(finishedGrab(shell.mainWindow(), ok), QStringLiteral("browse-sizing"));
    if (table) table->scrollToTop();
    // Every total in.
    harness.sessionExecutor->runAll();
    test::processEventsUntil([&] {
        for (const auto& node : model.session()->nodes())
            if (node.isComputing()) return false;
        return true;
    });
    test::drainEvents();
    save(finishedGrab(shell.mainWindow(), ok), QStringLiteral("browse-sized"));
    // Two rows chosen, with the keyboard in the table: the chosen rows' bars.
    if (table && table->model()->rowCount() > 2) {
        QApplication::setActiveWindow(shell.mainWindow());
        table->setFocus(Qt::TabFocusReason);
        const QModelIndex first = table->model()->index(1, 0);
        table->setCurrentIndex(first);
        table->selectionModel()->select(QItemSelection(first, table->model()->index(2, 0)),
                                        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        test::drainEvents();
        save(finishedGrab(shell.mainWindow(), ok), QStringLiteral("browse-selected"));
        // The current row's menu with its orders open, as Shift+F10 and Right
        // show them, in the window as made and in the smallest one.
        const QSize made = shell.mainWindow()->size();
        for (const QSize size : {made, MainWindow::kMinimumSize}) {
            shell.mainWindow()->resize(size);
            test::drainEvents();
            save(withRowMenu(shell.mainWindow(), table, ok),
                 size == made ? QStringLiteral("browse-sort-menu") : QStringLiteral("browse-sort-menu-smallest"));
        }
        shell.mainWindow()->resize(made);
        table->clearSelection();
        table->clearFocus();
        test::drainEvents();
    }
    // And in the smallest window.
    const QSize size = shell.mainWindow()->size();
    shell.mainWindow()->resize(MainWindow::kMinimumSize);
    test::drainEvents();
    save(finishedGrab(shell.mainWindow(), ok), QStringLiteral("browse-sized-smallest"));
    shell.mainWindow()->resize(size);
    const auto settleAll = [&] {
        for (int round = 0; round < 4; ++round) {
            harness.settle();
            harness.sessionExecutor->runAll();
            test::drainEvents();
        }
    };
    // Back pressed in a realm selected after a folder of another was opened:
    // Browse stays in the realm selected, which the sidebar, the trail and
    // the table all name.
    {
        static std::string place;
        if (place.empty()) {
            place = harness.dir.makeDir("Letters");
            harness.dir.makeDir("Letters/2023");
            for (const char* name : {"bank.pdf", "lease.odt", "insurance.pdf"})
                harness.dir.writeFile(std::string("Letters/") + name, std::string(30000, 'l'));
        }
        const tessik::FileUrl letters = tessik::FileUrl::fromPath(place, true);
        const tessik::Grant grant = stage(model).grantStore()->grant(letters);
        stage(model).setGrants(stage(model).grantStore()->grants());
        model.session()->open(tessik::FileUrl::fromPath(root.standardized().path() + "/Camera Roll", true));
        settleAll();
        model.selectRealm(letters);
        settleAll();
        if (table) {
            QApplication::setActiveWindow(shell.mainWindow());
            table->setFocus(Qt::TabFocusReason);
            QTest::keyClick(table, Qt::Key_Backspace);
            settleAll();
            table->clearFocus();
        }
        save(finishedGrab(shell.mainWindow(), ok), QStringLiteral("browse-back-in-another-realm"));
        model.clearActiveRealm();
        stage(model).grantStore()->revoke(grant.id);
        stage(model).grantStore()->revoke(rootGrant.id);
        stage(model).setGrants(stage(model).grantStore()->grants());
        model.grantFlow().lookAtFolders();
        settleAll();
    }
    // A realm whose drive was ejected while Browse listed it: once the
    // folders are looked at, its rows are gone.
    {
        const std::string place = harness.dir.makeDir("Stick");
        for (const char* name : {"a.txt", "b.txt", "c.txt"}) harness.dir.writeFile(std::string("Stick/") + name, "x");
        const tessik::FileUrl stick = tessik::FileUrl::fromPath(place, true);
        const tessik::Grant grant = stage(model).grantStore()->grant(stick);
        stage(model).setGrants(stage(model).grantStore()->grants());
        model.selectRealm(stick);
        settleAll();
        QDir().rename(QString::fromStdString(place), QString::fromStdString(place + ".away"));
        QDir().mkdir(QString::fromStdString(place));
        model.grantFlow().lookAtFolders();
        settleAll();
        save(finishedGrab(shell.mainWindow(), ok), QStringLiteral("browse-realm-gone"));
        model.clearActiveRealm();
        QDir().rmdir(QString::fromStdString(place));
        QDir().rename(QString::fromStdString(place + ".away"), QString::fromStdString(place));
        stage(model).grantStore()->revoke(grant.id);
        stage(model).setGrants(stage(model).grantStore()->grants());
        model.grantFlow().lookAtFolders();
        settleAll();
    }
    sweep->state().setPage(DetailPage::patrol);
    stage(model).setActiveRootURL(std::nullopt);
    model.session()->reset();
    test::drainEvents();

    shell.openSettings();
    test::drainEvents();
    auto* tabs = shell.settingsWindow()->findChild<QTabWidget*>(QStringLiteral("settings.tabs"));
    for (int tab = 0; tabs && tab < tabs->count(); ++tab) {
        tabs->setCurrentIndex(tab);
        test::drainEvents();
        save(shell.settingsWindow()->grab().toImage(),
             QStringLiteral("settings-") + (tab == 0 ? QStringLiteral("general") : QStringLiteral("automations")));
    }
    if (tabs) tabs->setCurrentIndex(0);
    // The keyboard on "Start at login", ticked and not.
    if (auto* box = shell.settingsWindow()->findChild<QCheckBox*>(QStringLiteral("settings.launchAtLogin"))) {
        const bool was = box->isChecked();
        for (const bool ticked : {false, true}) {
            box->setChecked(ticked);
            shell.settingsWindow()->setAttribute(Qt::WA_KeyboardFocusChange);
            box->setFocus(Qt::TabFocusReason);
            test::drainEvents();
            save(shell.settingsWindow()->grab().toImage(),
                 ticked ? QStringLiteral("settings-general-login-ticked-keyboard") : QStringLiteral("settings-general-login-keyboard"));
        }
        box->setChecked(was);
        box->clearFocus();
        test::drainEvents();
    }
    return written;
}
