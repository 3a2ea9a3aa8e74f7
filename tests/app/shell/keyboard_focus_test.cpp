#include <QPushButton>
#include <QSignalSpy>

#include "keyboard_fixture.h"
#include "screens/common/trash_confirmations.h"
#include "screens/navigation/sidebar_presenter.h"
#include "screens/settings/settings_view.h"
#include "screens/territories/territories_page_view.h"

namespace {

// Where the keyboard is at a glance, for a failure message.
std::string focusName() {
    QWidget* focus = QApplication::focusWidget();
    return focus ? describe(focus) : std::string("(nothing)");
}

class KeyboardFocusTest : public KeyboardTest {
protected:
    // Opens `request` through the real presenter and returns the dialog.
    QDialog* openDialog(QtDialogPresenter& dialogs, const DialogRequest& request, int& answer) {
        answer = -2;
        dialogs.present(request, [&answer](int index) { answer = index; });
        test::drainEvents();
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (dialog) activate(dialog);
        return dialog;
    }
};

}  // namespace

// Return and keypad Enter press the control that has the keyboard, as Space
// does: the sidebar's header and realm row, a territory chip, a colour swatch.
TEST_F(KeyboardFocusTest, ReturnAndEnterPressTheFocusedControl) {
    grant("Pictures");
    MainWindow& window = mainWindow();
    model().territories().showTerritories();
    harness_.settle();
    test::drainEvents();
    app().openSettings();
    SettingsWindow* settings = app().settingsWindow();

    struct Case {
        const char* name;
        QWidget* window;
    };
    for (const Case& control : {Case{"sidebar.header", &window}, Case{"sidebar.realmButton", &window},
                                Case{"territories.chip", &window}, Case{"settings.swatch.tide", settings}}) {
        for (const auto& [key, modifiers] : {std::pair{Qt::Key_Return, Qt::NoModifier},
                                             std::pair{Qt::Key_Enter, Qt::KeypadModifier}}) {
            SCOPED_TRACE(std::string(control.name) + (key == Qt::Key_Return ? " Return" : " Enter"));
            if (control.window == &window) {
                model().territories().showTerritories();
                harness_.settle();
                test::drainEvents();
            }
            activate(control.window);
            auto* button = control.window->findChild<QAbstractButton*>(QString::fromLatin1(control.name));
            ASSERT_NE(button, nullptr);
            button->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(button->hasFocus());
            QSignalSpy clicked(button, &QAbstractButton::clicked);
            QTest::keyClick(button, key, modifiers);
            EXPECT_EQ(clicked.count(), 1);
            harness_.settle();
            test::drainEvents();
        }
    }
    EXPECT_EQ(harness_.preferences->stringValue(QStringLiteral("paletteTheme")).value_or(QString()),
              QStringLiteral("tide"));
}

// In every dialog Return and Space press the button that has the keyboard;
// the default button takes Return only while no button has it.
TEST_F(KeyboardFocusTest, ReturnAndSpacePressTheFocusedDialogButton) {
    mainWindow();
    QtDialogPresenter dialogs;
    const DialogRequest removal = SidebarPresenter::removalDialog(tessik::Grant{});
    const DialogRequest unlock = TrashConfirmations::unlockRequest();
    struct Case {
        const DialogRequest* request;
        int focus;
        Qt::Key key;
    };
    for (const Case& c : {Case{&removal, 0, Qt::Key_Return}, Case{&removal, 1, Qt::Key_Return},
                          Case{&unlock, 0, Qt::Key_Return}, Case{&unlock, 1, Qt::Key_Return},
                          Case{&unlock, 0, Qt::Key_Enter}, Case{&removal, 0, Qt::Key_Space},
                          Case{&unlock, 1, Qt::Key_Space}}) {
        SCOPED_TRACE(c.request->title.toStdString() + " button " + std::to_string(c.focus) + " key " +
                     std::to_string(c.key));
        int answer = -2;
        QDialog* dialog = openDialog(dialogs, *c.request, answer);
        ASSERT_NE(dialog, nullptr);
        auto* button = dialog->findChild<QPushButton*>(QStringLiteral("dialog.button.%1").arg(c.focus));
        ASSERT_NE(button, nullptr);
        button->setFocus(Qt::TabFocusReason);
        QTest::keyClick(button, c.key, c.key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        test::drainEvents();
        EXPECT_EQ(answer, c.focus);
        if (QApplication::activeModalWidget()) QApplication::activeModalWidget()->close();
        test::drainEvents();
    }
}

// The confirmations that move to the Trash, remove a realm or turn Trash
// actions on open with the keyboard on Cancel, ringed even when a click
// opened them: Return, Space and Escape there cancel; Tab then Return, or
// the destructive button's mnemonic, confirm.
TEST_F(KeyboardFocusTest, DestructiveConfirmationsStartOnCancel) {
    mainWindow();
    QtDialogPresenter dialogs;
    tessik::ReviewFinding finding;
    finding.url = FileUrl::fromPath(home_ + "/setup.dmg");
    finding.allocatedSize = 120'000;
    const PendingTrashReview review{finding, tessik::FileIdentity{1, 2, tessik::FileIdentity::Kind::file}};
    const std::vector<DialogRequest> requests{TrashConfirmations::itemRequest(review),
                                              TrashConfirmations::batchRequest(3, 9'000),
                                              SidebarPresenter::removalDialog(tessik::Grant{}),
                                              TrashConfirmations::unlockRequest()};
    for (const DialogRequest& request : requests) {
        SCOPED_TRACE(request.title.toStdString());
        const int destructive = 0, cancel = 1;
        ASSERT_EQ(request.buttons[destructive].role, DialogRequest::Role::destructive);
        ASSERT_EQ(request.buttons[cancel].role, DialogRequest::Role::cancel);

        struct Keys {
            std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> presses;
            int answer;
        };
        const QChar mnemonic = request.buttons[destructive].text.front();
        const Qt::Key altKey = Qt::Key(Qt::Key_A + (mnemonic.toUpper().unicode() - 'A'));
        for (const Keys& keys : {Keys{{{Qt::Key_Return, Qt::NoModifier}}, cancel},
                                 Keys{{{Qt::Key_Space, Qt::NoModifier}}, cancel},
                                 Keys{{{Qt::Key_Escape, Qt::NoModifier}}, cancel},
                                 Keys{{{Qt::Key_Backtab, Qt::ShiftModifier}, {Qt::Key_Return, Qt::NoModifier}}, destructive},
                                 Keys{{{altKey, Qt::AltModifier}}, destructive}}) {
            int answer = -2;
            QDialog* dialog = openDialog(dialogs, request, answer);
            ASSERT_NE(dialog, nullptr);
            auto* focus = qobject_cast<QPushButton*>(QApplication::focusWidget());
            ASSERT_NE(focus, nullptr) << focusName();
            EXPECT_EQ(focus->objectName(), QStringLiteral("dialog.button.1")) << focusName();
            EXPECT_TRUE(dialog->testAttribute(Qt::WA_KeyboardFocusChange)) << "Cancel shows its ring";
            for (const auto& [key, modifiers] : keys.presses) {
                QTest::keyClick(QApplication::focusWidget(), key, modifiers);
                test::drainEvents();
            }
            // A mnemonic presses its button as a click does, a moment later.
            for (int wait = 0; wait < 50 && answer == -2; ++wait) QTest::qWait(10);
            EXPECT_EQ(answer, keys.answer) << "after " << keys.presses.size() << " keys from Cancel";
            if (QApplication::activeModalWidget()) QApplication::activeModalWidget()->close();
            test::drainEvents();
        }
    }
}
