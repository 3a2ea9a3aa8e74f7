/*
 * Widget tests for the browse page over a real realm on disk: a small tree of folders and files of
 * known sizes, granted so that browsing lists it. Each test opens a folder through the model's
 * scan session and runs the session's executor by hand until the listing and folder totals have
 * settled. It then builds the page from a scene and page context and drives it with keys, clicks
 * and menus. Checks cover the table's rows, the breadcrumb trail, the footer, the sort header and
 * the session's state. Some tests also compare screen grabs with fresh repaints, count unpainted
 * pixels, or check that the SweepState keeps the selection across pages and patrols.
 */
#include <gtest/gtest.h>

#include <QHash>
#include <QHeaderView>
#include <QImage>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScreen>
#include <QSignalSpy>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/byte_format.h"
#include "foundation/file_url.h"
#include "model/app_model.h"
#include "model/app_model_stager.h"
#include "model/patrol_runs.h"
#include "model/services.h"
#include "realms/grant_store.h"
#include "scan/metadata_reader.h"
#include "scan/scan_session.h"
#include "screens/browse/breadcrumb_bar.h"
#include "screens/browse/browse_page.h"
#include "screens/browse/browse_presenter.h"
#include "screens/browse/browse_table.h"
#include "screens/browse/browse_table_model.h"
#include "screens/common/sweep_state.h"
#include "shell/page_factories.h"
#include "shell/scene_content.h"
#include "support/app/event_loop.h"
#include "support/app/model_harness.h"
#include "support/app/recording_dialog_presenter.h"
#include "support/app/recording_shell_actions.h"
#include "ui/animations.h"
#include "ui/keyboard_focus.h"
#include "ui/look.h"
#include "ui/page_host.h"
#include "ui/theme_controller.h"

// Lets failed QString comparisons print as readable quoted text.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace varneth {
namespace {

using tessik::FileUrl;
using tessik::ScanSession;

// A realm of real folders and files, its browse page on its own, and the
// session's listings and totals run by hand.
class BrowsePageTest : public ::testing::Test {
protected:
    // Animations are off so widgets settle without waiting for transitions; TearDown turns them
    // back on. The file sizes fix every size order used later: Photos holds 40000 + 9000 = 49000
    // bytes, notes.txt 5000, zeta.txt 1, and Empty nothing.
    void SetUp() override {
        Animations::setEnabled(false);
        root_ = harness_.makeRealm("realm");
        const std::string r = root_.path();
        harness_.dir.makeDir("realm/Photos/2024");
        harness_.dir.writeFile("realm/Photos/2024/beach.jpg", std::string(40000, 'b'));
        harness_.dir.writeFile("realm/Photos/cat.png", std::string(9000, 'c'));
        harness_.dir.makeDir("realm/Empty");
        harness_.dir.writeFile("realm/notes.txt", std::string(5000, 'n'));
        harness_.dir.writeFile("realm/zeta.txt", "z");
        // Browse lists only what a grant covers.
        stage(model()).grantStore()->grant(root_);
    }
    // The page goes first, while animations are still disabled.
    void TearDown() override {
        page_.reset();
        Animations::setEnabled(true);
    }

    AppModel& model() { return harness_.model(); }
    ScanSession& session() { return *model().session(); }

    // Runs the session's listing and totals and lets their results in.
    void settleSession() {
        for (int round = 0; round < 20; ++round) {
            harness_.sessionExecutor->runAll();
            test::processEventsUntil([&] { return false; }, 50);
            bool computing = false;
            for (const auto& n : session().nodes()) computing |= n.isComputing();
            if (!computing && session().listing() != ScanSession::Listing::loading &&
                harness_.sessionExecutor->pendingCount() == 0)
                return;
            QTest::qWait(20);  // the session publishes totals at most ten times a second
        }
    }

    // The realm is made the active root before the session opens a folder in it.
    void open(const FileUrl& folder) {
        stage(model()).setActiveRootURL(root_);
        session().open(folder);
        settleSession();
    }

    // The page is built once, on first use. Its two contexts are members so they live as long as
    // the page.
    QWidget& page() {
        if (!page_) {
            context_ = std::make_unique<SceneContext>(SceneContext{model(), shell_, theme_, dialogs_});
            pageContext_ = std::make_unique<PageContext>(PageContext{*context_, window_});
            page_.reset(makeBrowsePage(*pageContext_, nullptr));
            page_->resize(900, 600);
            page_->show();
            test::drainEvents();
        }
        return *page_;
    }
    BrowseTable& table() { return *page().findChild<BrowseTable*>(QStringLiteral("browse.table")); }
    // Reads column 0 of every model row, so the list follows the current sort and filter.
    QStringList names() {
        QStringList list;
        BrowseTableModel* m = table().tableModel();
        for (int row = 0; row < m->rowCount(); ++row) list << m->index(row, 0).data().toString();
        return list;
    }
    // Returns -1 for a name that is not shown.
    int rowOf(const QString& name) { return int(names().indexOf(name)); }
    // Clears the selection, then selects whole rows by name; a name not shown gives row -1 and an
    // invalid index.
    void select(std::initializer_list<const char*> items) {
        table().clearSelection();
        for (const char* name : items)
            table().selectionModel()->select(table().tableModel()->index(rowOf(QString::fromUtf8(name)), 0),
                                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // Crumbs are found by the object name "browse.crumb." plus their index; crumbTitles stops at
    // the first index with no crumb.
    QAbstractButton* crumb(int i) {
        return page().findChild<QAbstractButton*>(QStringLiteral("browse.crumb.%1").arg(i));
    }
    QStringList crumbTitles() {
        QStringList titles;
        for (int i = 0; crumb(i); ++i) titles << crumb(i)->text();
        return titles;
    }
    QString footer() { return page().findChild<QLabel*>(QStringLiteral("browse.footer"))->text(); }

    test::ModelHarness harness_;
    FileUrl root_;
    test::RecordingShellActions shell_;
    // harness_ is declared first, so its preferences exist when theme_ is built.
    ThemeController theme_{harness_.preferences, [] { return Appearance::light; }};
    test::RecordingDialogPresenter dialogs_;
    SweepState window_;
    std::unique_ptr<SceneContext> context_;
    std::unique_ptr<PageContext> pageContext_;
    std::unique_ptr<QWidget> page_;
};

// Photos leads the rows under the default largest-first order. The crumb of the folder shown is
// disabled, so after going two levels down only the last of three crumbs is disabled. Ctrl+Down
// opens the one selected folder, a double-click opens 2024, and crumb 0 goes back to the realm.
TEST_F(BrowsePageTest, NavigatesDownWithCtrlDownAndDoubleClickAndBackWithCrumbs) {
    open(root_);
    EXPECT_EQ(crumbTitles(), QStringList({"realm"}));
    EXPECT_FALSE(crumb(0)->isEnabled());
    // Largest first: Photos holds 49 KB once its total is in.
    EXPECT_EQ(names().front(), "Photos");
    EXPECT_TRUE(footer().startsWith("4 items \u00B7 ")) << footer().toStdString();
    EXPECT_TRUE(footer().endsWith(" scanned \u00B7 0 restricted")) << footer().toStdString();

    select({"Photos"});
    QTest::keyClick(&table(), Qt::Key_Down, Qt::ControlModifier);
    test::drainEvents();
    settleSession();
    EXPECT_EQ(session().currentDirectory()->path(), root_.path() + "/Photos");
    EXPECT_EQ(crumbTitles(), QStringList({"realm", "Photos"}));
    EXPECT_EQ(names(), QStringList({"2024", "cat.png"}));

    const QModelIndex year = table().tableModel()->index(rowOf("2024"), 0);
    QTest::mouseClick(table().viewport(), Qt::LeftButton, {}, table().visualRect(year).center());
    QTest::mouseDClick(table().viewport(), Qt::LeftButton, {}, table().visualRect(year).center());
    test::drainEvents();
    settleSession();
    ASSERT_EQ(crumbTitles(), QStringList({"realm", "Photos", "2024"}));
    EXPECT_TRUE(crumb(0)->isEnabled());
    EXPECT_TRUE(crumb(1)->isEnabled());
    EXPECT_FALSE(crumb(2)->isEnabled());
    EXPECT_EQ(names(), QStringList({"beach.jpg"}));

    QTest::mouseClick(crumb(0), Qt::LeftButton);
    test::drainEvents();
    settleSession();
    EXPECT_EQ(session().currentDirectory()->path(), root_.path());
    EXPECT_EQ(crumbTitles(), QStringList({"realm"}));
    EXPECT_EQ(names().size(), 4);
    // Some haptic pattern was played along the way.
    EXPECT_EQ(harness_.fakes.haptics->patterns.empty(), false);
}

// Back and Up leave the keyboard on the folder just left, as a file manager
// does, so Return goes straight in again; Ctrl+Tab and Ctrl+Shift+Tab leave
// the table as Tab does.
TEST_F(BrowsePageTest, BackAndUpPutTheKeyboardOnTheFolderLeft) {
    // Installed on the whole application, so it sees every key event in this test; it is removed
    // at the end.
    KeyboardFocus keys;
    qApp->installEventFilter(&keys);
    open(root_);
    QWidget& shown = page();
    // The window must be active before the test reads QApplication::focusWidget and sends key
    // presses to it.
    shown.activateWindow();
    QApplication::setActiveWindow(&shown);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&shown));
    const std::string r = root_.path();
    auto current = [&] { return session().currentDirectory() ? session().currentDirectory()->path() : std::string(); };
    auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
        test::drainEvents();
        settleSession();
        test::drainEvents();
    };
    auto currentName = [&] {
        const QModelIndex index = table().currentIndex();
        return index.isValid() ? names().value(index.row()) : QString();
    };
    table().setFocus(Qt::TabFocusReason);
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    // For each back key: Return opens Photos, the back key returns to the realm, the current row
    // is Photos again with focus on the table, and Return goes back in. The closing Backspace
    // leaves the realm shown for the next key.
    for (const Case& back : {Case{Qt::Key_Backspace, Qt::NoModifier}, Case{Qt::Key_Left, Qt::AltModifier},
                             Case{Qt::Key_Up, Qt::AltModifier}}) {
        SCOPED_TRACE(back.key);
        table().setCurrentIndex(table().tableModel()->index(rowOf(QStringLiteral("Photos")), 0));
        press(Qt::Key_Return);
        ASSERT_EQ(current(), r + "/Photos");
        press(back.key, back.modifiers);
        ASSERT_EQ(current(), r);
        EXPECT_EQ(currentName(), QStringLiteral("Photos"));
        EXPECT_EQ(QApplication::focusWidget(), &table());
        press(Qt::Key_Return);
        EXPECT_EQ(current(), r + "/Photos") << "Return went straight back in";
        press(Qt::Key_Backspace);
    }

    // Ctrl+Tab and Ctrl+Shift+Tab are sent straight to the table and must move focus out of it.
    for (const auto& [key, modifiers] : {std::pair{Qt::Key_Tab, Qt::KeyboardModifiers(Qt::ControlModifier)},
                                         std::pair{Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier}}) {
        table().setFocus(Qt::TabFocusReason);
        QTest::keyClick(&table(), key, modifiers);
        EXPECT_NE(QApplication::focusWidget(), &table()) << "Ctrl+Tab stays in the table";
    }
    qApp->removeEventFilter(&keys);
}

// The keyboard's ring marks the current row only: once a row becomes current
// after none was, what the screen shows is what a full repaint draws, with
// no piece of the ring that went round the whole list left on other rows.
TEST_F(BrowsePageTest, NoPieceOfTheRingStaysOffTheCurrentRow) {
    // Clearing the current row and repainting with the keyboard-focus attribute set lets Down make
    // a row current from none. The area grabbed from the screen is scaled by the device pixel
    // ratio, because grabWindow works in device pixels while widget coordinates are logical. Any
    // pixel that differs from a fresh render counts as stale.
    open(root_);
    QWidget& shown = page();
    shown.activateWindow();
    QApplication::setActiveWindow(&shown);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&shown));
    shown.setAttribute(Qt::WA_KeyboardFocusChange);
    table().setFocus(Qt::TabFocusReason);
    table().setCurrentIndex(QModelIndex());
    table().viewport()->repaint();
    test::drainEvents();
    QTest::keyClick(&table(), Qt::Key_Down);
    test::drainEvents();
    ASSERT_TRUE(table().currentIndex().isValid());
    QWidget* viewport = table().viewport();
    const QRect area(viewport->mapTo(&shown, QPoint(0, 0)), viewport->size());
    const qreal ratio = shown.devicePixelRatioF();
    const QImage onScreen = shown.screen()->grabWindow(shown.winId()).toImage().copy(
        QRect(area.topLeft() * ratio, area.size() * ratio)).convertToFormat(QImage::Format_RGB32);
    const QImage repainted = shown.grab(area).toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(onScreen.size(), repainted.size());
    int stale = 0;
    for (int y = 0; y < onScreen.height(); ++y)
        for (int x = 0; x < onScreen.width(); ++x)
            if (onScreen.pixel(x, y) != repainted.pixel(x, y)) ++stale;
    EXPECT_EQ(stale, 0) << "pixels on screen that a repaint does not draw";
}

// The file manager's keys: Return opens the row the keyboard is on,
// Backspace and Alt+Left go back, Alt+Up goes to the parent, Ctrl+F finds and
// Escape clears what was typed; Tab leaves the table instead of walking its cells.
TEST_F(BrowsePageTest, TheFileManagersKeysWork) {
    // Alt+Up at the realm stays there, and Return on a file opens nothing.
    open(root_);
    QWidget& shown = page();
    shown.activateWindow();
    QApplication::setActiveWindow(&shown);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&shown));
    const std::string r = root_.path();
    auto current = [&] { return session().currentDirectory() ? session().currentDirectory()->path() : std::string(); };
    auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
        test::drainEvents();
        settleSession();
    };
    auto goTo = [&](const char* name) {
        table().setFocus(Qt::TabFocusReason);
        table().setCurrentIndex(table().tableModel()->index(rowOf(QString::fromUtf8(name)), 0));
        press(Qt::Key_Return);
    };

    goTo("Photos");
    EXPECT_EQ(current(), r + "/Photos");
    press(Qt::Key_Backspace);
    EXPECT_EQ(current(), r);
    goTo("Photos");
    press(Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(current(), r);
    goTo("Photos");
    goTo("2024");
    EXPECT_EQ(current(), r + "/Photos/2024");
    press(Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(current(), r + "/Photos");
    press(Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(current(), r);
    press(Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(current(), r) << "never above the realm";
    goTo("notes.txt");
    EXPECT_EQ(current(), r) << "a file does not open";

    // Tab leaves the table and keeps its row.
    table().setFocus(Qt::TabFocusReason);
    // The row is kept to show that Tab moves focus without moving the current row.
    const int row = table().currentIndex().row();
    QTest::keyClick(&table(), Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), &table());
    EXPECT_EQ(table().currentIndex().row(), row);
    table().setFocus(Qt::TabFocusReason);
    QTest::keyClick(&table(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_NE(QApplication::focusWidget(), &table());

    auto* filter = shown.findChild<QLineEdit*>(QStringLiteral("browse.filter"));
    ASSERT_NE(filter, nullptr);
    table().setFocus(Qt::TabFocusReason);
    // Ctrl+F moves focus into the filter and typing sets the session's filter text. Backspace
    // there deletes a character instead of going back, so the folder stays the realm. Escape
    // empties both the field and the session's filter.
    press(Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), filter);
    QTest::keyClicks(filter, QStringLiteral("cat"));
    EXPECT_EQ(session().filterText(), "cat");
    press(Qt::Key_Backspace);
    EXPECT_EQ(session().filterText(), "ca") << "Backspace edits the filter there";
    EXPECT_EQ(current(), r);
    press(Qt::Key_Escape);
    EXPECT_EQ(filter->text(), QString());
    EXPECT_EQ(session().filterText(), "");

    // Shift+F10 and the Menu key open the current row's actions.
    for (auto [key, modifiers] : {std::pair{Qt::Key_F10, Qt::KeyboardModifiers(Qt::ShiftModifier)},
                                  std::pair{Qt::Key_Menu, Qt::KeyboardModifiers(Qt::NoModifier)}}) {
        table().setFocus(Qt::TabFocusReason);
        table().setCurrentIndex(table().tableModel()->index(rowOf(QStringLiteral("notes.txt")), 0));
        QTest::keyClick(&table(), key, modifiers);
        test::drainEvents();
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(menu->objectName(), "browse.contextMenu");
        menu->close();
        test::drainEvents();
    }
}

// A folder of one realm opened, then another realm selected (as the sidebar
// does): Backspace and Alt+Left never list the first realm's folder under the
// realm selected; the table, the trail and the realm selected name one realm.
TEST_F(BrowsePageTest, BackNeverListsAnotherRealmsFolderUnderTheRealmSelected) {
    // A second realm with one file is granted and published. For each back key the test opens
    // Photos in the first realm, selects the other realm, then presses the key. The table, the
    // trail and the active root must all stay on the other realm.
    const FileUrl other = harness_.makeRealm("other");
    harness_.dir.writeFile("other/ledger.txt", "l");
    stage(model()).grantStore()->grant(other);
    harness_.publishGrants();
    QWidget& shown = page();
    shown.activateWindow();
    QApplication::setActiveWindow(&shown);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&shown));
    auto current = [&] { return session().currentDirectory() ? session().currentDirectory()->path() : std::string(); };
    auto settle = [&] {
        harness_.settle();
        test::drainEvents();
        settleSession();
        test::drainEvents();
    };
    auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
        settle();
    };
    for (const auto& [key, modifiers] : {std::pair{Qt::Key_Backspace, Qt::KeyboardModifiers(Qt::NoModifier)},
                                         std::pair{Qt::Key_Left, Qt::KeyboardModifiers(Qt::AltModifier)}}) {
        SCOPED_TRACE(modifiers == Qt::NoModifier ? "Backspace" : "Alt+Left");
        model().selectRealm(root_);
        settle();
        table().setFocus(Qt::TabFocusReason);
        table().setCurrentIndex(table().tableModel()->index(rowOf(QStringLiteral("Photos")), 0));
        press(Qt::Key_Return);
        ASSERT_EQ(current(), root_.path() + "/Photos");

        model().selectRealm(other);
        settle();
        table().setFocus(Qt::TabFocusReason);
        press(key, modifiers);
        EXPECT_EQ(current(), other.path());
        EXPECT_EQ(names(), QStringList({"ledger.txt"}));
        EXPECT_EQ(crumbTitles(), QStringList({"other"}));
        EXPECT_EQ(page().findChild<QLabel*>(QStringLiteral("browse.crumbs.placeholder")), nullptr)
            << "the trail names no realm";
        ASSERT_TRUE(model().activeRootURL());
        EXPECT_EQ(model().activeRootURL()->standardized().path(), other.standardized().path());
    }
}

// The four orders by keyboard alone: Shift+F10 on a row, down to "Sort By",
// Right into it, down to the order, Return. The menu checks the rows' order,
// the header's indicator follows (none for old and forgotten, which belongs
// to no column) and the keyboard is back on the table.
TEST_F(BrowsePageTest, TheRowMenuSortsTheRowsByKeyboard) {
    // Opened long ago: zeta.txt before notes.txt; folders carry no date.
    for (const auto& [name, seconds] : {std::pair{"zeta.txt", 1'000'000'000L}, std::pair{"notes.txt", 1'300'000'000L}}) {
        // Both access and modification times are set to the same second: zeta.txt to 1,000,000,000
        // and notes.txt to 1,300,000,000. zeta.txt is therefore the older file and lists first
        // under Old and Forgotten.
        const timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (root_.path() + "/" + name).c_str(), times, 0), 0);
    }
    KeyboardFocus keys;
    qApp->installEventFilter(&keys);
    open(root_);
    QWidget& shown = page();
    shown.activateWindow();
    QApplication::setActiveWindow(&shown);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&shown));
    table().setFocus(Qt::TabFocusReason);
    QTest::keyClick(&table(), Qt::Key_Down);
    ASSERT_TRUE(table().currentIndex().isValid());
    QHeaderView* header = table().horizontalHeader();
    using S = tessik::SortOrder;
    // Cases run in sequence, each starting from the order the previous one left. before therefore
    // names the single item that must be checked in the submenu. Size orders mark header section
    // 1, Name section 0, and Old and Forgotten no section.
    const struct Case {
        S order;
        QStringList first;  // the first rows in that order
        int indicator;      // the header's section, -1 for none
        Qt::SortOrder direction;
    } cases[] = {
        {S::sizeAscending, {"Empty", "zeta.txt", "notes.txt", "Photos"}, 1, Qt::AscendingOrder},
        {S::oldForgotten, {"zeta.txt", "notes.txt"}, -1, Qt::DescendingOrder},
        {S::name, {"Empty", "notes.txt", "Photos", "zeta.txt"}, 0, Qt::AscendingOrder},
        {S::sizeDescending, {"Photos", "notes.txt", "zeta.txt", "Empty"}, 1, Qt::DescendingOrder},
    };
    // Down in the open menu until `name` is its active item.
    auto downTo = [](QMenu* menu, const QString& name) {
        // Presses Down at most 8 times and reports whether the named action became active, so a
        // missing item fails the assertion instead of looping forever.
        for (int i = 0; i < 8 && (!menu->activeAction() || menu->activeAction()->objectName() != name); ++i)
            QTest::keyClick(menu, Qt::Key_Down);
        return menu->activeAction() && menu->activeAction()->objectName() == name;
    };
    S before = session().sortOrder();
    for (const Case& c : cases) {
        // Each order's action is named "browse.sort." plus the order's raw value.
        const QString wanted = QStringLiteral("browse.sort.") + QString::fromUtf8(c.order.rawValue());
        SCOPED_TRACE(wanted.toStdString());
        QTest::keyClick(&table(), Qt::Key_F10, Qt::ShiftModifier);
        test::drainEvents();
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr) << "no row menu";
        ASSERT_TRUE(downTo(menu, QStringLiteral("browse.sortBy")));
        QTest::keyClick(menu, Qt::Key_Right);
        test::drainEvents();
        auto* orders = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(orders, nullptr);
        ASSERT_EQ(orders->objectName(), "browse.sortMenu");
        QStringList titles, checked;
        for (QAction* action : orders->actions()) {
            titles << action->text();
            if (action->isChecked()) checked << action->objectName();
        }
        // The submenu lists the four orders in a fixed order, and exactly one of them is checked.
        EXPECT_EQ(titles, QStringList({"Size, Largest First", "Size, Smallest First", "Old and Forgotten", "Name"}));
        EXPECT_EQ(checked, QStringList({QStringLiteral("browse.sort.") + QString::fromUtf8(before.rawValue())}));
        ASSERT_TRUE(downTo(orders, wanted));
        QTest::keyClick(orders, Qt::Key_Return);
        test::drainEvents();
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        EXPECT_EQ(session().sortOrder(), c.order);
        EXPECT_EQ(names().mid(0, int(c.first.size())), c.first);
        EXPECT_EQ(header->sortIndicatorSection(), c.indicator);
        if (c.indicator >= 0) {
            EXPECT_EQ(header->sortIndicatorOrder(), c.direction);
        }
        EXPECT_EQ(QApplication::focusWidget(), &table());
        before = c.order;
    }
    // From no indicator, a first click on Size shows the largest first again.
    session().setSortOrder(S::oldForgotten);
    QTest::keyClick(&table(), Qt::Key_F10, Qt::ShiftModifier);
    test::drainEvents();
    ASSERT_NE(QApplication::activePopupWidget(), nullptr);
    QApplication::activePopupWidget()->findChild<QAction*>(QStringLiteral("browse.sort.oldForgotten"))->trigger();
    QApplication::activePopupWidget()->close();
    test::drainEvents();
    ASSERT_EQ(header->sortIndicatorSection(), -1);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(1) + 10, header->height() / 2));
    EXPECT_EQ(session().sortOrder(), S::sizeDescending);
    qApp->removeEventFilter(&keys);
}

// After every way in and out of a folder by keyboard, the rows drawn chosen
// and the keyboard's row agree: the current row is one of the chosen, or no
// row is current and none is chosen. So Down goes on from the chosen row,
// never back to the top while a row further down is drawn chosen.
TEST_F(BrowsePageTest, TheChosenRowsAndTheCurrentRowAgreeAfterEveryNavigation) {
    // Three one-byte files in Photos add rows below 2024 and cat.png, so a chosen row can sit
    // further down the list.
    for (int i = 0; i < 3; ++i) harness_.dir.writeFile("realm/Photos/small" + std::to_string(i) + ".txt", "s");
    open(root_);
    QWidget& shown = page();
    shown.activateWindow();
    QApplication::setActiveWindow(&shown);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&shown));
    table().setFocus(Qt::TabFocusReason);
    const std::string r = root_.path();
    auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
        test::drainEvents();
        settleSession();
        test::drainEvents();
    };
    auto currentName = [&] {
        const QModelIndex index = table().currentIndex();
        return index.isValid() ? names().value(index.row()) : QString();
    };
    auto chosen = [&] {
        QStringList list;
        for (const tessik::ScanNode* node : table().selectedNodes()) list << QString::fromStdString(node->displayName());
        return list;
    };
    // The rows agree; then, when `thenDown`, Down goes to the row after the
    // one the keyboard is on, else after the first chosen (which changes what
    // is chosen).
    auto agree = [&](const std::string& after, bool thenDown) {
        SCOPED_TRACE(after);
        const QString current = currentName();
        const QStringList rows = chosen();
        EXPECT_TRUE(current.isEmpty() ? rows.isEmpty() : rows.contains(current))
            << "current '" << current.toStdString() << "', chosen '" << rows.join(", ").toStdString() << "'";
        const QString on = current.isEmpty() ? rows.value(0) : current;
        const QString expected = names().value(on.isEmpty() ? 0 : rowOf(on) + 1);
        if (!thenDown || expected.isEmpty()) return;
        press(Qt::Key_Down);
        EXPECT_EQ(currentName(), expected) << "Down";
        EXPECT_EQ(chosen(), QStringList{expected});
    };
    // NoUpdate moves the current row without touching the selection, so Return opens whatever row
    // is current.
    auto goInto = [&](const QString& folder) {
        table().selectionModel()->setCurrentIndex(table().tableModel()->index(rowOf(folder), 0),
                                                  QItemSelectionModel::NoUpdate);
        press(Qt::Key_Return);
        ASSERT_EQ(session().currentDirectory()->lastPathComponent(), folder.toStdString());
    };

    // Down, back, and in again.
    goInto(QStringLiteral("Photos"));
    press(Qt::Key_Down);
    ASSERT_EQ(chosen(), QStringList{"2024"});
    press(Qt::Key_Backspace);
    ASSERT_EQ(session().currentDirectory()->path(), r);
    agree("back", false);
    press(Qt::Key_Return);
    ASSERT_EQ(session().currentDirectory()->path(), r + "/Photos");
    agree("into the same folder again", true);

    // A row further down chosen, then up to the parent and in again.
    table().setCurrentIndex(table().tableModel()->index(rowOf(QStringLiteral("small1.txt")), 0));
    press(Qt::Key_Up, Qt::AltModifier);
    agree("up to the parent", false);
    press(Qt::Key_Return);
    agree("into it again", true);

    // Chosen in a folder left by a crumb, then back in by keyboard: the rows
    // kept chosen bring the keyboard with them.
    table().setCurrentIndex(table().tableModel()->index(rowOf(QStringLiteral("small2.txt")), 0));
    QTest::mouseClick(crumb(0), Qt::LeftButton);
    test::drainEvents();
    settleSession();
    table().setFocus(Qt::TabFocusReason);
    agree("a crumb", false);
    goInto(QStringLiteral("Photos"));
    agree("into a folder with a row kept chosen", true);

    // A filter that hides the chosen row, then emptied: it is chosen again.
    table().setCurrentIndex(table().tableModel()->index(rowOf(QStringLiteral("small1.txt")), 0));
    // Filtering on "2024" hides small1.txt. Once the filter is emptied, small1.txt is chosen
    // again.
    auto* filter = page().findChild<QLineEdit*>(QStringLiteral("browse.filter"));
    ASSERT_NE(filter, nullptr);
    filter->setText(QStringLiteral("2024"));
    test::drainEvents();
    ASSERT_EQ(names(), QStringList{"2024"});
    agree("a filter that hides the chosen row", false);
    filter->clear();
    test::drainEvents();
    table().setFocus(Qt::TabFocusReason);
    EXPECT_EQ(chosen(), QStringList{"small1.txt"});
    agree("the filter emptied", true);

    // The page put away and shown again.
    table().setCurrentIndex(table().tableModel()->index(rowOf(QStringLiteral("small0.txt")), 0));
    // The dynamic_cast throws if the page is not a RevisitedPage.
    dynamic_cast<RevisitedPage&>(page()).startAfresh();
    test::drainEvents();
    agree("the page shown again", true);
}

// The header's first title keeps clear of the realm's stripe down the page's edge.
TEST_F(BrowsePageTest, TheNameHeaderKeepsClearOfTheRealmStripe) {
    open(root_);
    QWidget* stripe = page().findChild<QWidget*>(QStringLiteral("browse.stripe"));
    ASSERT_NE(stripe, nullptr);
    QHeaderView* header = table().horizontalHeader();
    const int titleLeft = header->mapTo(&page(), QPoint(header->sectionViewportPosition(0), 0)).x();
    // QRect::right() is left + width - 1, so right() + 1 is the first column past the stripe, and
    // the title must start at least 4 pixels beyond that.
    EXPECT_GE(titleLeft, stripe->geometry().right() + 1 + 4);
}

TEST_F(BrowsePageTest, CtrlDownOpensOnlyOneSelectedFolder) {
    open(root_);
    const struct Case {
        const char* name;
        std::vector<const char*> selected;
        bool opens;
    } cases[] = {
        {"nothing", {}, false},
        {"a file", {"notes.txt"}, false},
        {"two folders", {"Photos", "Empty"}, false},
        {"one folder", {"Empty"}, true},
    };
    // The cases share one session and run in order. The first three stay on the realm, and only
    // the last opens Empty, so Empty is the folder shown afterwards. It has no rows and a footer
    // of zero items.
    for (const Case& c : cases) {
        table().clearSelection();
        for (const char* name : c.selected)
            table().selectionModel()->select(table().tableModel()->index(rowOf(QString::fromUtf8(name)), 0),
                                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QTest::keyClick(&table(), Qt::Key_Down, Qt::ControlModifier);
        test::drainEvents();
        settleSession();
        EXPECT_EQ(session().currentDirectory()->path() != root_.path(), c.opens) << c.name;
    }
    EXPECT_EQ(session().currentDirectory()->path(), root_.path() + "/Empty");
    EXPECT_TRUE(names().isEmpty());
    EXPECT_EQ(footer(), "0 items \u00B7 0 KB scanned \u00B7 0 restricted");
}

// The default indicator is on Size, descending. A second Size click flips it to ascending. Name
// sorts by name in both directions. Kind does not sort. Coming from Name, a click on Size starts
// at largest first again.
TEST_F(BrowsePageTest, HeaderClicksSortAndTheFilterNarrowsTheRows) {
    open(root_);
    QHeaderView* header = table().horizontalHeader();
    EXPECT_EQ(header->sortIndicatorSection(), 1);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    const auto clickHeader = [&](int section) {
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(section) + 10, header->height() / 2));
        test::drainEvents();
    };
    clickHeader(1);  // Size, now ascending
    EXPECT_EQ(session().sortOrder(), tessik::SortOrder::sizeAscending);
    EXPECT_EQ(names(), QStringList({"Empty", "zeta.txt", "notes.txt", "Photos"}));
    clickHeader(0);
    EXPECT_EQ(session().sortOrder(), tessik::SortOrder::name);
    EXPECT_EQ(names(), QStringList({"Empty", "notes.txt", "Photos", "zeta.txt"}));
    clickHeader(0);  // the other direction still sorts by name
    EXPECT_EQ(session().sortOrder(), tessik::SortOrder::name);
    clickHeader(2);  // Kind does not sort and the indicator stays
    EXPECT_EQ(session().sortOrder(), tessik::SortOrder::name);
    EXPECT_EQ(header->sortIndicatorSection(), 0);
    clickHeader(1);  // a first click on Size: largest first
    EXPECT_EQ(session().sortOrder(), tessik::SortOrder::sizeDescending);

    const QString whole = footer();
    auto* filter = page().findChild<QLineEdit*>(QStringLiteral("browse.filter"));
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->placeholderText(), "Filter");
    // Typing "TXT" matches both .txt files, so the filter ignores case. The footer still counts
    // the whole folder.
    QTest::keyClicks(filter, "TXT");
    test::drainEvents();
    EXPECT_EQ(session().filterText(), "TXT");
    EXPECT_EQ(names(), QStringList({"notes.txt", "zeta.txt"}));
    EXPECT_EQ(footer(), whole) << "the footer counts the whole folder";
    filter->setText("nothing like it");
    test::drainEvents();
    EXPECT_TRUE(names().isEmpty());
    EXPECT_EQ(footer(), whole);
}

TEST_F(BrowsePageTest, ContextMenuRevealsTheChosenRowsThroughTheFileManager) {
    // The byte 0xFF makes the name invalid UTF-8, and the page shows it with the replacement
    // character.
    harness_.dir.writeFile("realm/bad\xff.txt", "x");
    open(root_);
    auto& revealer = *harness_.fakes.revealer;
    select({"notes.txt", "Photos"});
    const auto at = [&](const char* name) {
        return table().visualRect(table().tableModel()->index(rowOf(QString::fromUtf8(name)), 0)).center();
    };
    auto reveal = [](QMenu* menu) { return menu->findChild<QAction*>(QStringLiteral("browse.reveal")); };
    // A menu opened on a chosen row puts Reveal first, and triggering it makes one call with both
    // chosen paths, Photos before notes.txt.
    std::unique_ptr<QMenu> menu(table().makeContextMenu(at("notes.txt"), nullptr));
    ASSERT_NE(menu, nullptr);
    ASSERT_GE(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0], reveal(menu.get()));
    EXPECT_EQ(menu->actions()[0]->text(), "Show in File Manager");
    menu->actions()[0]->trigger();
    ASSERT_EQ(revealer.calls.size(), 1u);
    std::vector<std::string> paths;
    for (const FileUrl& url : revealer.calls[0]) paths.push_back(url.path());
    EXPECT_EQ(paths, (std::vector<std::string>{root_.path() + "/Photos", root_.path() + "/notes.txt"}));

    // On a row outside the choice: that row alone.
    menu.reset(table().makeContextMenu(at("zeta.txt"), nullptr));
    ASSERT_NE(menu, nullptr);
    reveal(menu.get())->trigger();
    ASSERT_EQ(revealer.calls.size(), 2u);
    ASSERT_EQ(revealer.calls[1].size(), 1u);
    EXPECT_EQ(revealer.calls[1][0].path(), root_.path() + "/zeta.txt");

    // Below the last row: no menu. On a name that cannot be shown exactly:
    // the orders alone.
    EXPECT_EQ(table().makeContextMenu(QPoint(10, table().viewport()->height() - 2), nullptr), nullptr);
    const QString replaced = QStringLiteral("bad\uFFFD.txt");
    ASSERT_GE(rowOf(replaced), 0) << "the name is shown with the replacement character";
    const QPoint badRow = table().visualRect(table().tableModel()->index(rowOf(replaced), 0)).center();
    table().clearSelection();
    menu.reset(table().makeContextMenu(badRow, nullptr));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(reveal(menu.get()), nullptr);
    ASSERT_EQ(menu->actions().size(), 1);
    EXPECT_EQ(menu->actions()[0]->objectName(), "browse.sortBy");
    EXPECT_EQ(revealer.calls.size(), 2u);
}

TEST_F(BrowsePageTest, TotalsArrivingUpdateTheirRowsWithoutAReset) {
    stage(model()).setActiveRootURL(root_);
    session().open(root_);
    // The listing alone: folders still being sized.
    harness_.sessionExecutor->runNext();
    test::processEventsUntil([&] { return session().listing() == ScanSession::Listing::listed; });
    BrowseTableModel* m = table().tableModel();
    ASSERT_EQ(m->rowCount(), 4);
    EXPECT_TRUE(m->anyComputing());
    select({"notes.txt"});
    QSignalSpy resets(m, &QAbstractItemModel::modelReset);
    QSignalSpy changed(m, &QAbstractItemModel::dataChanged);
    settleSession();
    // Arriving totals reach the view as dataChanged with no model reset. notes.txt stays chosen
    // while Photos moves to the top.
    EXPECT_EQ(resets.count(), 0);
    EXPECT_GE(changed.count(), 1);
    EXPECT_FALSE(m->anyComputing());
    EXPECT_EQ(names().front(), "Photos") << "the total moved the folder to the top";
    // The chosen row stayed chosen while rows moved.
    ASSERT_EQ(table().selectedNodes().size(), 1u);
    EXPECT_EQ(table().selectedNodes()[0]->displayName(), "notes.txt");
    const int photos = rowOf("Photos");
    // The bar fraction is each row's share of the largest size: 1.0 for Photos and 0.0 for the
    // empty folder. The size text is the ByteFormat string of the node's displaySize.
    EXPECT_DOUBLE_EQ(m->index(photos, 1).data(BrowseTableModel::barFractionRole).toDouble(), 1.0);
    EXPECT_EQ(m->index(photos, 1).data().toString(),
              QString::fromStdString(tessik::ByteFormat::string(session().visibleNode(size_t(photos)).displaySize())));
    EXPECT_GT(session().visibleNode(size_t(photos)).displaySize(), 49000);
    EXPECT_EQ(m->index(rowOf("Empty"), 1).data(BrowseTableModel::barFractionRole).toDouble(), 0.0);
}

// The table keeps its largest size, footer counts and computing flag as
// totals arrive and as the filter and order change, instead of summing every
// row each time: at each step they are what the whole folder gives.
TEST_F(BrowsePageTest, TheTablesFiguresFollowTotalsFiltersAndOrders) {
    stage(model()).setActiveRootURL(root_);
    session().open(root_);
    harness_.sessionExecutor->runNext();
    test::processEventsUntil([&] { return session().listing() == ScanSession::Listing::listed; });
    BrowseTableModel* m = table().tableModel();
    // Compares the model's kept figures with those computed afresh from the session's full node
    // list: largest visible size, footer totals and the computing flag.
    const auto check = [&](const std::string& when) {
        SCOPED_TRACE(when);
        EXPECT_EQ(m->largestSize(), BrowsePresenter::largestVisibleSize(session()));
        const BrowseTotals whole = BrowsePresenter::totals(session().nodes());
        EXPECT_EQ(m->totals().itemCount, whole.itemCount);
        EXPECT_EQ(m->totals().scannedBytes, whole.scannedBytes);
        EXPECT_EQ(m->totals().restrictedCount, whole.restrictedCount);
        EXPECT_EQ(m->totals().footer, whole.footer);
        EXPECT_EQ(footer(), whole.footer);
        bool computing = false;
        for (const auto& node : session().nodes()) computing |= node.isComputing();
        EXPECT_EQ(m->anyComputing(), computing);
    };
    const struct Step {
        tessik::SortOrder order;
        const char* filter;
    } steps[] = {{tessik::SortOrder::sizeDescending, ""}, {tessik::SortOrder::name, "zeta"},
                 {tessik::SortOrder::sizeAscending, "o"}, {tessik::SortOrder::name, "Empty"},
                 {tessik::SortOrder::sizeDescending, ""}};
    // The steps run once while folders are still being sized and once after settling, checking
    // after every sort and filter change.
    for (const bool sized : {false, true}) {
        if (sized) settleSession();
        for (const Step& step : steps) {
            session().setSortOrder(step.order);
            session().setFilterText(step.filter);
            test::drainEvents();
            check(std::string(sized ? "sized, " : "sizing, ") + std::string(step.order.rawValue()) + " '" +
                  step.filter + "'");
        }
    }
    EXPECT_GT(m->largestSize(), 40000) << "Photos, once its total is in";
}

// The page over a window's background, with no trail and with one: every
// pixel is painted, so nothing left from before shows through anywhere (the
// strip over the table once was), and the trail is one line high.
TEST_F(BrowsePageTest, EveryPixelOfThePageIsPaintedAndTheTrailIsOneLineHigh) {
    const struct Case {
        const char* name;
        bool opened;
    } cases[] = {{"no location", false}, {"a trail", true}};
    // Each case builds its own page into a white host. Only the second case opens the realm, so
    // the first page has no folder and no trail marker.
    const SceneContext scene{model(), shell_, theme_, dialogs_};
    const PageContext context{scene, window_};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.opened) open(root_);
        QWidget host;
        host.setAutoFillBackground(true);
        QPalette palette = host.palette();
        palette.setColor(QPalette::Window, Qt::white);
        host.setPalette(palette);
        auto* column = new QVBoxLayout(&host);
        column->setContentsMargins(0, 0, 0, 0);
        QWidget* shown = makeBrowsePage(context, &host);
        column->addWidget(shown);
        host.resize(900, 600);
        host.show();
        test::drainEvents();

        // A colour nothing on the page is drawn in marks what nothing painted.
        const QColor unpainted(255, 0, 255);
        QImage image(host.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(unpainted);
        host.render(&image);
        int left = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) left += image.pixelColor(x, y) == unpainted;
        EXPECT_EQ(left, 0);

        auto* crumbs = shown->findChild<QWidget*>(QStringLiteral("browse.crumbs"));
        ASSERT_TRUE(crumbs);
        // The trail is 34 pixels high whether or not a folder is open, and the marker appears only
        // once a folder is open.
        EXPECT_EQ(crumbs->height(), 22 + 2 * 6);
        EXPECT_EQ(crumbs->findChild<QWidget*>(QStringLiteral("browse.crumbs.marker")) != nullptr, c.opened);
    }
}

// A patrol sees the disk as it is now: the page shown forgets what it
// counted and listed of the realm and shows it afresh, in place.
TEST_F(BrowsePageTest, APatrolRefreshesTheShownFolderKeepingSelectionAndScroll) {
    // Eighty extra files give the table enough rows to scroll.
    for (int i = 0; i < 80; ++i) harness_.dir.writeFile("realm/f" + std::to_string(100 + i) + ".txt", "x");
    stage(model()).grantStore()->grant(root_);
    // The grant is published to the model and settled before the patrol, so the patrol covers the
    // realm.
    stage(model()).setGrants(stage(model()).grantStore()->grants());
    harness_.settle();
    open(root_);
    page();
    settleSession();
    auto sizeOf = [&](const QString& name) {
        const int row = rowOf(name);
        // Returns -1 for a name that is not shown.
        return row < 0 ? int64_t(-1) : table().tableModel()->node(row).displaySize();
    };
    const int64_t photosBefore = sizeOf("Photos");
    ASSERT_GT(photosBefore, 0);
    ASSERT_GE(rowOf("zeta.txt"), 0);
    select({"notes.txt", "f150.txt"});
    table().selectionModel()->setCurrentIndex(table().tableModel()->index(rowOf("f150.txt"), 0),
                                              QItemSelectionModel::NoUpdate);
    table().verticalScrollBar()->setValue(table().verticalScrollBar()->maximum() / 2);
    const int scrolled = table().verticalScrollBar()->value();
    ASSERT_GT(scrolled, 0);

    // 20 MB more in a folder, and a file deleted in a shell.
    harness_.dir.writeFile("realm/Photos/video.mov", std::string(20'000'000, 'v'));
    ASSERT_EQ(::unlink((root_.path() + "/zeta.txt").c_str()), 0);
    model().patrols().patrolActiveRealm();
    harness_.settle();
    settleSession();
    test::drainEvents();

    EXPECT_GE(sizeOf("Photos"), photosBefore + 20'000'000) << "the new size, as the patrol page shows it";
    EXPECT_EQ(rowOf("zeta.txt"), -1) << "a deleted file is no longer listed";
    EXPECT_EQ(session().currentDirectory()->path(), root_.path()) << "the same folder";
    EXPECT_TRUE(session().breadcrumbs().empty());
    QStringList selected;
    for (const tessik::ScanNode* node : table().selectedNodes()) selected << QString::fromStdString(node->id().lastPathComponent());
    selected.sort();
    EXPECT_EQ(selected, QStringList({"f150.txt", "notes.txt"}));
    ASSERT_TRUE(table().currentIndex().isValid());
    EXPECT_EQ(table().tableModel()->node(table().currentIndex().row()).id().lastPathComponent(), "f150.txt");
    EXPECT_EQ(table().verticalScrollBar()->value(), scrolled);
}

// The selection lives in window_ as file URLs. After the page is destroyed, table() builds a new
// page that shows the same row chosen.
TEST_F(BrowsePageTest, SelectionIsKeptByTheMainWindowAcrossPages) {
    open(root_);
    select({"zeta.txt"});
    ASSERT_EQ(window_.selection().size(), 1u);
    EXPECT_EQ(window_.selection().begin()->path(), root_.path() + "/zeta.txt");
    page_.reset();
    EXPECT_EQ(table().selectedNodes().size(), 1u) << "a new page shows the kept selection";
}

// The first column, from `from`, of `area` in `picture` where something
// stands out from the colour most of the area shows; -1 when nothing does.
int firstInkColumn(const QImage& picture, const QRect& area, int from) {
    // Builds a count of each colour in the area and takes the most frequent colour as the
    // background. Columns are then scanned left to right from max(from, left), each from top to
    // bottom. The first column with a pixel at a contrast ratio of at least 1.5 against the
    // background is returned.
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) ++counts[picture.pixel(x, y)];
    QRgb background = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > counts.value(background)) background = it.key();
    for (int x = std::max(from, area.left()); x <= area.right(); ++x)
        for (int y = area.top(); y <= area.bottom(); ++y)
            if (contrastRatio(QColor::fromRgb(picture.pixel(x, y)), QColor::fromRgb(background)) >= 1.5) return x;
    return -1;
}

// A folder the lister may not read: the page says so, its text within the
// page's margins as the footer's is, not against the page's edge.
TEST(BrowsePageUnreadable, AnUnreadableFolderSaysSoInsteadOfLookingEmpty) {
    // The session gets a lister that throws EACCES for any folder, so opening the realm ends with
    // the listing failed. The page then shows the unreadable notice and hides the table.
    Animations::setEnabled(false);
    test::ModelHarness harness;
    const FileUrl root = harness.makeRealm("locked");
    // A copy of the harness services with only the session replaced.
    Services services = harness.services();
    services.session = std::make_shared<ScanSession>(
        std::make_shared<tessik::ScanEngine>(&tessik::MetadataReader::entries), harness.sessionExecutor,
        harness.fakes.platform().mainQueue, [](const FileUrl& folder) -> std::vector<tessik::FileEntry> {
            throw tessik::FsError::posix(EACCES, folder.path());
        });
    AppModel& model = harness.makeModel(services);
    stage(model).setActiveRootURL(root);
    model.session()->open(root);
    harness.sessionExecutor->runAll();
    test::processEventsUntil([&] { return model.session()->listing() == ScanSession::Listing::failed; });

    test::RecordingShellActions shell;
    ThemeController theme(harness.preferences, [] { return Appearance::light; });
    test::RecordingDialogPresenter dialogs;
    SweepState window;
    SceneContext scene{model, shell, theme, dialogs};
    PageContext context{scene, window};
    std::unique_ptr<QWidget> page(makeBrowsePage(context, nullptr));
    page->resize(800, 500);
    page->show();
    test::drainEvents();
    auto* notice = page->findChild<QWidget*>(QStringLiteral("browse.unreadable"));
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_FALSE(page->findChild<QWidget*>(QStringLiteral("browse.table"))->isVisible());

    auto* footer = page->findChild<QWidget*>(QStringLiteral("browse.footer"));
    ASSERT_NE(footer, nullptr);
    const QImage picture = page->grab().toImage();
    // Past the realm's stripe down the page's leading edge.
    const int stripe = 2;
    const int noticeText = firstInkColumn(picture, QRect(notice->mapTo(page.get(), QPoint(0, 0)), notice->size()), stripe);
    const int footerText = firstInkColumn(picture, QRect(footer->mapTo(page.get(), QPoint(0, 0)), footer->size()), stripe);
    ASSERT_GE(noticeText, 0) << "the notice shows no text";
    ASSERT_GE(footerText, 0) << "the footer shows no text";
    // The footer's text starts at least 8 pixels in, and the notice's text must start within 2
    // pixels of it.
    EXPECT_GE(footerText, 8);
    EXPECT_NEAR(noticeText, footerText, 2) << "the notice's text starts at " << noticeText << ", the footer's at " << footerText;
    page.reset();
    Animations::setEnabled(true);
}

}  // namespace
}  // namespace varneth
