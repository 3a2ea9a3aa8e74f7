#include <QMenu>
#include <filesystem>

#include "keyboard_fixture.h"
#include "screens/patrol/findings_list_model.h"
#include "screens/territories/territory_chip.h"
#include "screens/territories/territory_map_view.h"
#include "screens/territories/territory_tile.h"
#include "ui/patrol_section.h"

namespace {

std::string focusName() {
    QWidget* focus = QApplication::focusWidget();
    return focus ? describe(focus) : std::string("(nothing)");
}

// Where the keyboard lands after an action taken by keyboard, and whether the
// person sees it there: the control in view and ringed, a list's current row
// wholly inside the page that scrolls it.
class KeyboardInViewTest : public KeyboardTest {
protected:
    // A granted, patrolled realm whose Downloads hold two dozen duplicate
    // downloads, each its own finding; its page in the smallest window.
    MainWindow& pageWithTwoDozenFindings() {
        for (int i = 1; i <= 24; ++i) {
            const std::string content(20'000 + i * 4096, char('a' + i % 26));
            harness_.dir.writeFile("home/Realm/Downloads/paper" + std::to_string(i) + ".pdf", content);
            harness_.dir.writeFile("home/Realm/Downloads/paper" + std::to_string(i) + " (1).pdf", content);
        }
        const FileUrl realm = FileUrl::fromPath(home_ + "/Realm", true);
        stage(model()).grantStore()->grant(realm);
        stage(model()).setGrants(stage(model()).grantStore()->grants());
        harness_.settle();
        MainWindow& window = mainWindow(MainWindow::kMinimumSize);
        selectAndPatrol(realm);
        showPage(0);
        settleAll();
        return window;
    }
    void settleAll() {
        for (int round = 0; round < 4; ++round) {
            harness_.settle();
            harness_.sessionExecutor->runAll();
            test::drainEvents();
            QTest::qWait(20);
        }
    }
    static QAbstractItemView* list(QWidget& window) {
        return window.findChild<QAbstractItemView*>(QStringLiteral("patrol.findings.list"));
    }
    static FindingsListModel* rows(QWidget& window) {
        QAbstractItemView* view = list(window);
        return view ? qobject_cast<FindingsListModel*>(view->model()) : nullptr;
    }
    static QScrollArea* page(QWidget& window) { return window.findChild<QScrollArea*>(QStringLiteral("patrol.page")); }
    // The list's current row is wholly inside what the page's scroll area shows.
    static bool currentRowInView(QWidget& window) {
        QAbstractItemView* view = list(window);
        QScrollArea* area = page(window);
        if (!view || !area || !view->currentIndex().isValid()) return false;
        const QRect row = view->visualRect(view->currentIndex());
        const QRect shown(view->viewport()->mapTo(area->viewport(), row.topLeft()), row.size());
        return row.height() > 0 && area->viewport()->rect().contains(shown);
    }
    static std::string whereTheRowIs(QWidget& window) {
        QAbstractItemView* view = list(window);
        QScrollArea* area = page(window);
        if (!view || !area || !view->currentIndex().isValid()) return "no current row";
        const QRect row = view->visualRect(view->currentIndex());
        const QPoint at = view->viewport()->mapTo(area->viewport(), row.topLeft());
        return "row " + std::to_string(view->currentIndex().row()) + " at y " + std::to_string(at.y()) + "+" +
               std::to_string(row.height()) + " in a view " + std::to_string(area->viewport()->height()) + " high";
    }
    // The keyboard on `row`, the page scrolled to it, as the arrows leave it.
    static void onRow(QWidget& window, int row) {
        QAbstractItemView* view = list(window);
        view->setFocus(Qt::TabFocusReason);
        view->setCurrentIndex(view->model()->index(row, 0));
        test::drainEvents();
    }
    // The confirmation that opened from Cancel by Shift+Tab and Return.
    void confirmByKeyboard(MainWindow& window) {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr) << "nothing was asked";
        activate(dialog);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        settleAll();
        activate(&window);
        settleAll();
    }
};

}  // namespace

// "Patrol again" by keyboard, from the header reached by Shift+Tab and from a
// page left scrolled down the two dozen findings, finding the same again or
// something new (the list made again): the keyboard lands on the list's
// current row with that row in view, and Down goes on from it.
TEST_F(KeyboardInViewTest, PatrollingAgainLandsOnACurrentRowInView) {
    MainWindow& window = pageWithTwoDozenFindings();
    ASSERT_NE(list(window), nullptr);
    ASSERT_GE(list(window)->model()->rowCount(), 24);
    struct Case {
        const char* name;
        bool scrolledDown;
        bool somethingNew;
    };
    int added = 0;
    for (const Case& c : {Case{"the header revealed, the same found", false, false},
                          Case{"the page scrolled down, the same found", true, false},
                          Case{"the header revealed, something new found", false, true},
                          Case{"the page scrolled down, something new found", true, true}}) {
        SCOPED_TRACE(c.name);
        onRow(window, list(window)->model()->rowCount() - 4);
        if (c.somethingNew) {
            const std::string content(10'000 + ++added * 512, 'm');
            harness_.dir.writeFile("home/Realm/Downloads/memo" + std::to_string(added) + ".pdf", content);
            harness_.dir.writeFile("home/Realm/Downloads/memo" + std::to_string(added) + " (1).pdf", content);
        }
        auto* patrol = window.findChild<QWidget*>(QStringLiteral("patrol.header.patrolButton"));
        ASSERT_NE(patrol, nullptr);
        patrol->setFocus(Qt::BacktabFocusReason);
        if (!c.scrolledDown) FocusOrder::reveal(patrol);
        test::drainEvents();
        QTest::keyClick(patrol, Qt::Key_Return);
        settleAll();

        QAbstractItemView* view = list(window);
        ASSERT_NE(view, nullptr);
        ASSERT_EQ(QApplication::focusWidget(), view) << focusName();
        ASSERT_TRUE(view->currentIndex().isValid());
        EXPECT_TRUE(FocusRing::shows(*view));
        EXPECT_TRUE(currentRowInView(window)) << whereTheRowIs(window);
        const int row = view->currentIndex().row();
        QTest::keyClick(view, Qt::Key_Down);
        test::drainEvents();
        EXPECT_EQ(view->currentIndex().row(), row + 1) << "Down did not go on from the current row";
        EXPECT_TRUE(currentRowInView(window)) << whereTheRowIs(window);
    }
}

// Two findings ticked with Space and moved to the Trash by the batch bar's
// button and its confirmation, by keyboard: the keyboard is on the row that
// took the first one's place (the one before when they were the last), in
// view, not on a control out of sight; with none left, on the page's next action.
TEST_F(KeyboardInViewTest, ABatchMoveLeavesTheKeyboardOnTheRowThatTookItsPlace) {
    MainWindow& window = pageWithTwoDozenFindings();
    model().fileActions().setReviewOnlyMode(false);
    settleAll();
    ASSERT_NE(rows(window), nullptr);
    struct Case {
        const char* name;
        std::function<std::vector<int>(int count)> ticked;  // rows, from the count listed
        std::function<int(int count)> lands;                // the row, before the move, that has the keyboard after
    };
    const std::vector<Case> cases{
        {"two together far down", [](int n) { return std::vector<int>{n - 8, n - 7}; }, [](int n) { return n - 6; }},
        {"two apart", [](int) { return std::vector<int>{3, 6}; }, [](int) { return 4; }},
        {"the last two", [](int n) { return std::vector<int>{n - 2, n - 1}; }, [](int n) { return n - 3; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FindingsListModel* listed = rows(window);
        const int count = listed->rowCount();
        const std::vector<int> ticked = c.ticked(count);
        std::vector<std::string> moved;
        for (int row : ticked) {
            onRow(window, row);
            moved.push_back(listed->finding(row).url.lastPathComponent());
            QTest::keyClick(list(window), Qt::Key_Space);
            test::drainEvents();
        }
        const std::string lands = listed->finding(c.lands(count)).id;
        auto* batch = window.findChild<QWidget*>(QStringLiteral("patrol.findings.batchButton"));
        ASSERT_NE(batch, nullptr);
        ASSERT_TRUE(batch->isVisible());
        batch->setFocus(Qt::TabFocusReason);
        FocusOrder::reveal(batch);
        QTest::keyClick(batch, Qt::Key_Return);
        test::drainEvents();
        confirmByKeyboard(window);
        for (const std::string& name : moved)
            ASSERT_FALSE(std::filesystem::exists(harness_.dir / ("home/Realm/Downloads/" + name))) << name;
        ASSERT_EQ(listed->rowCount(), count - 2);

        QAbstractItemView* view = list(window);
        ASSERT_EQ(QApplication::focusWidget(), view) << focusName();
        ASSERT_TRUE(view->currentIndex().isValid());
        EXPECT_EQ(listed->finding(view->currentIndex().row()).id, lands) << "row " << view->currentIndex().row();
        EXPECT_TRUE(FocusRing::shows(*view));
        EXPECT_TRUE(currentRowInView(window)) << whereTheRowIs(window);
    }

    // Every finding ticked and moved: no row is left to land on.
    list(window)->setFocus(Qt::TabFocusReason);
    auto* selectAll = window.findChild<QWidget*>(QStringLiteral("patrol.findings.selectAll"));
    ASSERT_NE(selectAll, nullptr);
    selectAll->setFocus(Qt::TabFocusReason);
    QTest::keyClick(selectAll, Qt::Key_Return);
    settleAll();
    auto* batch = window.findChild<QWidget*>(QStringLiteral("patrol.findings.batchButton"));
    batch->setFocus(Qt::TabFocusReason);
    FocusOrder::reveal(batch);
    QTest::keyClick(batch, Qt::Key_Return);
    test::drainEvents();
    confirmByKeyboard(window);
    ASSERT_EQ(rows(window)->rowCount(), 0);
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    EXPECT_EQ(focus->objectName().toStdString(), "patrol.header.patrolButton") << focusName();
    EXPECT_TRUE(focus->isVisible() && focus->visibleRegion().boundingRect() == focus->rect()) << "out of view";
}

// With Review Only on, Delete on the last finding brings Review Only's
// sentence in a banner above the page, which narrows what the page shows:
// the current row stays wholly in view.
TEST_F(KeyboardInViewTest, ABannerThatAppearsKeepsTheCurrentRowInView) {
    MainWindow& window = pageWithTwoDozenFindings();
    ASSERT_TRUE(model().reviewOnlyMode());
    stage(model()).setLastActionMessage(std::nullopt);
    settleAll();
    const int last = list(window)->model()->rowCount() - 1;
    onRow(window, last);
    ASSERT_TRUE(currentRowInView(window)) << whereTheRowIs(window);
    const int viewHeight = page(window)->viewport()->height();
    QTest::keyClick(list(window), Qt::Key_Delete);
    settleAll();
    ASSERT_TRUE(model().errorMessage().has_value()) << "Delete said nothing";
    ASSERT_LT(page(window)->viewport()->height(), viewHeight) << "the banner took no room from the page";
    EXPECT_EQ(QApplication::focusWidget(), list(window)) << focusName();
    EXPECT_EQ(list(window)->currentIndex().row(), last);
    EXPECT_TRUE(currentRowInView(window)) << whereTheRowIs(window);
}

// A section above the findings that grows while the keyboard is on a row in
// view (as the page fills in after a patrol, here the automations opened)
// pushes the rows down: the current row stays wholly in view. A page scrolled
// away from the keyboard is left where it is.
TEST_F(KeyboardInViewTest, ThePageGrowingAboveTheKeyboardKeepsItsRowInView) {
    MainWindow& window = pageWithTwoDozenFindings();
    auto* toggle = window.findChild<QAbstractButton*>(QStringLiteral("patrol.automations.toggle"));
    ASSERT_NE(toggle, nullptr);
    onRow(window, list(window)->model()->rowCount() - 4);
    ASSERT_TRUE(currentRowInView(window)) << whereTheRowIs(window);
    const int before = list(window)->mapTo(page(window)->widget(), QPoint(0, 0)).y();
    toggle->click();
    settleAll();
    ASSERT_GT(list(window)->mapTo(page(window)->widget(), QPoint(0, 0)).y(), before + 100) << "nothing grew above";
    EXPECT_EQ(QApplication::focusWidget(), list(window)) << focusName();
    EXPECT_TRUE(currentRowInView(window)) << whereTheRowIs(window);

    // Scrolled to the top, away from the row: closing and opening again moves nothing.
    page(window)->verticalScrollBar()->setValue(0);
    test::drainEvents();
    toggle->click();
    settleAll();
    toggle->click();
    settleAll();
    EXPECT_EQ(page(window)->verticalScrollBar()->value(), 0);
}

// Remove Realm… from the active realm's menu by keyboard, with another realm
// patrolled and holding findings: the territories show that realm at once,
// its size, its findings and its territory, not an empty overview.
TEST_F(KeyboardInViewTest, RemovingTheActiveRealmShowsTheOtherRealmsAtOnce) {
    for (const char* name : {"report.pdf", "report (1).pdf", "report (2).pdf"})
        harness_.dir.writeFile(std::string("home/Alpha/Downloads/") + name, std::string(90'000, 'r'));
    const FileUrl alpha = FileUrl::fromPath(home_ + "/Alpha", true);
    stage(model()).grantStore()->grant(alpha);
    stage(model()).setGrants(stage(model()).grantStore()->grants());
    harness_.settle();
    const FileUrl beta = grant("Beta");
    MainWindow& window = mainWindow();
    settleAll();
    selectAndPatrol(alpha);
    const size_t alphaFindings = model().findings().size();
    ASSERT_GT(alphaFindings, 0u);
    selectAndPatrol(beta);
    settleAll();
    ASSERT_EQ(model().activeRootURL(), beta);

    RealmRowView* row = nullptr;
    for (auto* candidate : window.findChildren<RealmRowView*>())
        if (candidate->isVisible() && candidate->button()->name() == QStringLiteral("Beta")) row = candidate;
    ASSERT_NE(row, nullptr);
    row->button()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(row->button(), Qt::Key_F10, Qt::ShiftModifier);
    test::drainEvents();
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr) << "Shift+F10 opened no menu";
    QTest::keyClick(menu, Qt::Key_Return);
    test::drainEvents();
    confirmByKeyboard(window);
    ASSERT_EQ(model().grants().size(), 1u);
    ASSERT_EQ(sweep().currentPageKind(), PageKind::territories);

    auto* mapped = window.findChild<TerritoryTile*>(QStringLiteral("territories.tile.mapped"));
    auto* toReview = window.findChild<TerritoryTile*>(QStringLiteral("territories.tile.toReview"));
    auto* map = window.findChild<TerritoryMapView*>();
    ASSERT_TRUE(mapped && toReview && map);
    EXPECT_FALSE(mapped->tile().isLoading);
    EXPECT_NE(mapped->tile().value, QStringLiteral("0 KB")) << "the remaining realm shows no size";
    EXPECT_EQ(toReview->tile().value, QString::number(alphaFindings));
    ASSERT_EQ(map->summaries().size(), 1u) << "the map shows no territory";
    EXPECT_EQ(map->summaries()[0].path, alpha.path());
    std::vector<std::string> chips;
    for (auto* chip : window.findChildren<TerritoryChip*>())
        if (chip->isVisible()) chips.push_back(chip->path());
    EXPECT_EQ(chips, std::vector<std::string>{alpha.path()});
}

// The walkthrough ended by keyboard (Skip, or Return to "Off you go"), and an
// ordinary start: the keyboard is on the page's next action, ringed, not on
// the sidebar's header: "Choose a realm to patrol" before any realm, the
// territories' Refresh at a later start with realms, the active realm's
// patrol button after the walkthrough opened from its page.
TEST_F(KeyboardInViewTest, TheKeyboardStartsOnThePagesNextAction) {
    const auto endWalkthrough = [&](MainWindow& window, bool skip) {
        WalkthroughView* sheet = nullptr;
        test::processEventsUntil([&] {
            sheet = window.findChild<WalkthroughView*>();
            return sheet && sheet->isVisible();
        });
        ASSERT_NE(sheet, nullptr) << "the walkthrough did not open";
        activate(sheet);
        if (skip) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
            ASSERT_EQ(QApplication::focusWidget()->objectName().toStdString(), "walkthrough.skip") << focusName();
        }
        for (int page = 0; page < 8 && window.findChild<WalkthroughView*>(); ++page) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            test::drainEvents();
        }
        ASSERT_EQ(window.findChild<WalkthroughView*>(), nullptr) << "the walkthrough stayed open";
        activate(&window);
        settleAll();
    };
    const auto expectOn = [&](const char* name) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        EXPECT_EQ(focus->objectName().toStdString(), name) << focusName();
        EXPECT_TRUE(focus->isVisible());
        EXPECT_TRUE(FocusRing::shows(*focus)) << focusName() << " shows no ring";
    };

    for (const bool skip : {true, false}) {
        SCOPED_TRACE(skip ? "Skip" : "Off you go");
        harness_.preferences->setBool(QStringLiteral("hasSeenWalkthrough"), false);
        MainWindow& window = mainWindow();
        endWalkthrough(window, skip);
        expectOn("welcome.grantButton");
        app_.reset();
        test::drainEvents();
    }
    {
        SCOPED_TRACE("an ordinary start");
        mainWindow();
        settleAll();
        expectOn("welcome.grantButton");
    }
    {
        SCOPED_TRACE("a later start, with a realm: the territories");
        grant("Music");
        app_.reset();
        test::drainEvents();
        mainWindow();
        settleAll();
        ASSERT_EQ(sweep().currentPageKind(), PageKind::territories);
        expectOn("territories.refresh");
        app_.reset();
        test::drainEvents();
    }
    {
        SCOPED_TRACE("the walkthrough from a realm's page");
        const FileUrl realm = grant("Pictures");
        MainWindow& window = mainWindow();
        model().selectRealm(realm);
        settleAll();
        auto* help = window.findChild<QWidget*>(QStringLiteral("sweep.helpLink"));
        ASSERT_NE(help, nullptr);
        help->setFocus(Qt::TabFocusReason);
        QTest::keyClick(help, Qt::Key_Return);
        endWalkthrough(window, false);
        expectOn("patrol.header.patrolButton");
    }
}
