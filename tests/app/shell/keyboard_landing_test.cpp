#include "keyboard_fixture.h"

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
