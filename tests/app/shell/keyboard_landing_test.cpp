#include "keyboard_fixture.h"
#include "screens/patrol/findings_list_model.h"

namespace {

// Where the keyboard is at a glance, for a failure message.
std::string focusName() {
    QWidget* focus = QApplication::focusWidget();
    return focus ? describe(focus) : std::string("(nothing)");
}

// Where the keyboard lands after a grant, a patrol or a move to the Trash
// made by keyboard.
class KeyboardLandingTest : public KeyboardTest {
protected:
    // Runs the model's work, the browse listings and the page's frames.
    void settleAll() {
        for (int round = 0; round < 4; ++round) {
            harness_.settle();
            harness_.sessionExecutor->runAll();
            test::drainEvents();
            QTest::qWait(20);
        }
    }
    // Return on the control named `name`, reached as by Tab.
    void pressOn(MainWindow& window, const char* name) {
        auto* control = window.findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_NE(control, nullptr) << name;
        ASSERT_TRUE(control->isVisible()) << name;
        control->setFocus(Qt::TabFocusReason);
        QTest::keyClick(control, Qt::Key_Return);
        settleAll();
    }
    QAbstractItemView* findingsList(MainWindow& window) {
        return window.findChild<QAbstractItemView*>(QStringLiteral("patrol.findings.list"));
    }
    // A granted realm whose Downloads hold five findings.
    FileUrl realmWithFindings() {
        for (const char* name : {"report.pdf", "report (1).pdf", "report (2).pdf", "setup (1).pdf", "setup.pdf"})
            harness_.dir.writeFile(std::string("home/Realm/Downloads/") + name, std::string(60'000, 'r'));
        const FileUrl realm = FileUrl::fromPath(home_ + "/Realm", true);
        stage(model()).grantStore()->grant(realm);
        stage(model()).setGrants(stage(model()).grantStore()->grants());
        harness_.settle();
        return realm;
    }
};

}  // namespace

// "Grant another realm…" and the Desktop's grant, pressed in the sidebar,
// take the keyboard to the new realm's page, to its next action.
TEST_F(KeyboardLandingTest, AGrantFromTheSidebarTakesTheKeyboardToTheNewRealmsPage) {
    grant("Pictures");
    harness_.dir.makeDir("home/Desktop");
    harness_.dir.makeDir("home/Music");
    MainWindow& window = mainWindow();
    struct Case {
        const char* button;
        const char* folder;
    };
    for (const Case& c : {Case{"sidebar.grantAnother", "Music"}, Case{"tidy.grantButton", "Desktop"}}) {
        SCOPED_TRACE(c.button);
        const FileUrl folder = FileUrl::fromPath(home_ + "/" + c.folder, true);
        harness_.fakes.folderPicker->queueAnswer(folder);
        pressOn(window, c.button);
        ASSERT_EQ(model().activeRootURL(), folder);
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        EXPECT_TRUE(sweep().currentPage() && sweep().currentPage()->isAncestorOf(focus) && focus->isVisible())
            << "the keyboard is on " << focusName();
        EXPECT_EQ(focus->objectName(), QStringLiteral("patrol.header.patrolButton")) << focusName();
    }
}

// After a patrol that finds something new, by "Patrol again" or one started
// elsewhere while the rows had the keyboard, and the person having moved
// along the rows before, the findings list that has the keyboard has a
// current row; Space ticks it.
TEST_F(KeyboardLandingTest, AfterAPatrolTheFocusedFindingsHaveACurrentRow) {
    const FileUrl realm = realmWithFindings();
    MainWindow& window = mainWindow();
    selectAndPatrol(realm);
    showPage(0);
    ASSERT_FALSE(model().findings().empty());
    int added = 0;
    for (const bool byButton : {true, false, true}) {
        SCOPED_TRACE(byButton ? "Patrol again" : "a patrol started elsewhere");
        ++added;
        harness_.dir.writeFile("home/Realm/Downloads/notes (" + std::to_string(added) + ").pdf",
                               std::string(70'000 + added, 'n'));
        harness_.dir.writeFile("home/Realm/Downloads/notes.pdf", std::string(70'000 + added, 'n'));
        QAbstractItemView* list = findingsList(window);
        ASSERT_NE(list, nullptr);
        list->setFocus(Qt::TabFocusReason);
        QTest::keyClick(list, Qt::Key_Down);
        test::drainEvents();
        if (byButton) {
            pressOn(window, "patrol.header.patrolButton");
        } else {
            model().patrols().patrolActiveRealm();
            settleAll();
        }
        list = findingsList(window);
        ASSERT_NE(list, nullptr);
        ASSERT_EQ(QApplication::focusWidget(), list) << focusName();
        ASSERT_TRUE(list->currentIndex().isValid()) << "the focused list has no current row";
        auto* rows = qobject_cast<FindingsListModel*>(list->model());
        ASSERT_NE(rows, nullptr);
        const int current = list->currentIndex().row();
        const bool ticked = rows->isSelected(current);
        QTest::keyClick(list, Qt::Key_Space);
        test::drainEvents();
        EXPECT_NE(rows->isSelected(current), ticked) << "Space ticked nothing";
    }
}

// A list that gets the keyboard with rows but no current one starts on its
// first, whichever way the keyboard came and also after it had a current row.
TEST_F(KeyboardLandingTest, AFindingsListGettingTheKeyboardHasACurrentRow) {
    const FileUrl realm = realmWithFindings();
    MainWindow& window = mainWindow();
    selectAndPatrol(realm);
    showPage(0);
    QAbstractItemView* list = findingsList(window);
    ASSERT_NE(list, nullptr);
    ASSERT_GT(list->model()->rowCount(), 1);
    list->setCurrentIndex(list->model()->index(1, 0));
    for (Qt::FocusReason reason : {Qt::TabFocusReason, Qt::BacktabFocusReason, Qt::OtherFocusReason}) {
        SCOPED_TRACE(reason);
        window.setFocus(Qt::OtherFocusReason);
        list->setCurrentIndex(QModelIndex());
        list->setFocus(reason);
        test::drainEvents();
        EXPECT_EQ(list->currentIndex().row(), 0);
    }
}

// Delete, then the confirmation by keyboard, moves the current finding to the
// Trash; the row that takes its place is current, not the one above it.
TEST_F(KeyboardLandingTest, TrashingByKeyboardLeavesTheNextRowCurrent) {
    const FileUrl realm = realmWithFindings();
    MainWindow& window = mainWindow();
    selectAndPatrol(realm);
    model().fileActions().setReviewOnlyMode(false);
    showPage(0);
    QAbstractItemView* list = findingsList(window);
    ASSERT_NE(list, nullptr);
    auto* rows = qobject_cast<FindingsListModel*>(list->model());
    ASSERT_NE(rows, nullptr);
    ASSERT_GE(rows->rowCount(), 3);

    list->setFocus(Qt::TabFocusReason);
    list->setCurrentIndex(rows->index(1, 0));
    const std::string trashed = rows->finding(1).id;
    const std::string next = rows->finding(2).id;
    const int before = rows->rowCount();
    QTest::keyClick(list, Qt::Key_Delete);
    // Its look at the item runs off the GUI thread; then it asks.
    harness_.settle();
    QWidget* dialog = QApplication::activeModalWidget();
    ASSERT_NE(dialog, nullptr) << "Delete asked nothing";
    activate(dialog);
    // From Cancel to the destructive button, then Return.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    settleAll();
    activate(&window);

    ASSERT_EQ(rows->rowCount(), before - 1);
    EXPECT_EQ(rows->rowOf(trashed), -1);
    EXPECT_EQ(QApplication::focusWidget(), list) << focusName();
    ASSERT_TRUE(list->currentIndex().isValid());
    EXPECT_EQ(rows->finding(list->currentIndex().row()).id, next) << "row " << list->currentIndex().row();
}
