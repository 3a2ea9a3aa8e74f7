#include <QMenu>
#include <QPushButton>
#include <cstdio>
#include <QSignalSpy>

#include "keyboard_fixture.h"
#include "screens/common/trash_confirmations.h"
#include "screens/navigation/sidebar_presenter.h"
#include "screens/patrol/findings_list_model.h"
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

// Tab stops at a picker's chosen segment or swatch, the arrows choose from
// wherever the focus is in it, and a change of appearance or colours keeps the
// keyboard on the control that made it, so the next Tab goes on from there.
TEST_F(KeyboardFocusTest, SettingsPickersByKeyboardKeepTheFocus) {
    harness_.preferences->setString(QStringLiteral("appTheme"), QStringLiteral("dark"));
    harness_.preferences->setString(QStringLiteral("paletteTheme"), QStringLiteral("tide"));
    mainWindow();
    app().openSettings();
    SettingsWindow* settings = app().settingsWindow();
    activate(settings);
    auto focusName = [] { return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(); };
    auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
        test::drainEvents();
    };
    auto appearance = [&] { return harness_.preferences->stringValue(QStringLiteral("appTheme")).value_or(QString()); };

    auto* tabBar = settings->findChild<QTabBar*>();
    ASSERT_NE(tabBar, nullptr);
    tabBar->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Tab);
    EXPECT_EQ(focusName(), QStringLiteral("settings.appearance.dark")) << "Tab lands on the chosen segment";

    // From the chosen segment and from one that is not chosen.
    press(Qt::Key_Left);
    EXPECT_EQ(appearance(), QStringLiteral("light"));
    EXPECT_EQ(focusName(), QStringLiteral("settings.appearance.light"));
    ASSERT_TRUE(QApplication::focusWidget()->isVisible()) << "the focus is in the settings as they are now";
    settings->findChild<QWidget*>(QStringLiteral("settings.appearance.system"))->setFocus(Qt::TabFocusReason);
    harness_.preferences->setString(QStringLiteral("appTheme"), QStringLiteral("dark"));
    test::drainEvents();
    settings->findChild<QWidget*>(QStringLiteral("settings.appearance.system"))->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Right);
    EXPECT_EQ(appearance(), QStringLiteral("light")) << "Right from System";
    EXPECT_EQ(focusName(), QStringLiteral("settings.appearance.light"));
    press(Qt::Key_Right);
    EXPECT_EQ(appearance(), QStringLiteral("dark"));
    EXPECT_EQ(focusName(), QStringLiteral("settings.appearance.dark"));

    // The colour swatches are one stop, at the chosen one; the arrows choose
    // and save, and the keyboard stays on the swatch chosen in the new colours.
    auto palette = [&] {
        return harness_.preferences->stringValue(QStringLiteral("paletteTheme")).value_or(QString());
    };
    press(Qt::Key_Tab);
    EXPECT_EQ(focusName(), QStringLiteral("settings.swatch.tide")) << "Tab lands on the chosen swatch";
    struct Step {
        Qt::Key key;
        const char* theme;
    };
    for (const Step& step :
         {Step{Qt::Key_Left, "ember"}, Step{Qt::Key_Left, "woodland"}, Step{Qt::Key_Left, "woodland"},
          Step{Qt::Key_Right, "ember"}, Step{Qt::Key_Down, "tide"}, Step{Qt::Key_Right, "dusk"},
          Step{Qt::Key_Right, "dusk"}, Step{Qt::Key_Up, "tide"}}) {
        SCOPED_TRACE(std::string("to ") + step.theme);
        press(step.key);
        EXPECT_EQ(palette(), QString::fromLatin1(step.theme));
        EXPECT_EQ(focusName(), QStringLiteral("settings.swatch.") + QString::fromLatin1(step.theme));
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_TRUE(QApplication::focusWidget()->isVisible()) << "the focus is in the settings as they are now";
    }
    press(Qt::Key_Tab);
    EXPECT_EQ(focusName(), QStringLiteral("settings.launchAtLogin")) << "one Tab leaves the swatches";
    press(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(focusName(), QStringLiteral("settings.swatch.tide")) << "and one brings the keyboard back";

    // With a stored theme that names none, the first swatch takes the stop.
    harness_.preferences->setString(QStringLiteral("paletteTheme"), QStringLiteral("mauve"));
    test::drainEvents();
    settings->findChild<QWidget*>(QStringLiteral("settings.launchAtLogin"))->setFocus(Qt::TabFocusReason);
    press(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(focusName(), QStringLiteral("settings.swatch.woodland"));
}

// The main window's View picker: the arrows change the page and the keyboard
// stays on the picker, at the page chosen, so the other arrow goes back.
// Chosen by a click, the page takes the keyboard along too.
TEST_F(KeyboardFocusTest, ThePagePickerChangesThePageAndKeepsTheKeyboard) {
    const FileUrl pictures = grant("Pictures");
    mainWindow();
    selectAndPatrol(pictures);
    PagePicker* picker = sweep().pagePicker();
    picker->segment(0)->setFocus(Qt::TabFocusReason);
    struct Step {
        Qt::Key key;
        DetailPage page;
    };
    for (const Step& step : {Step{Qt::Key_Right, DetailPage::browse}, Step{Qt::Key_Left, DetailPage::patrol},
                             Step{Qt::Key_Down, DetailPage::browse}, Step{Qt::Key_Up, DetailPage::patrol}}) {
        SCOPED_TRACE("to " + step.page.rawValue().toStdString());
        QTest::keyClick(QApplication::focusWidget(), step.key);
        // Long enough for a page made by keyboard to take the focus, as it
        // does after a grant or a patrol.
        for (int round = 0; round < 5; ++round) {
            harness_.settle();
            harness_.sessionExecutor->runAll();
            test::drainEvents();
            QTest::qWait(20);
        }
        EXPECT_EQ(sweep().state().page(), step.page);
        EXPECT_EQ(picker->currentIndex(), step.page == DetailPage::browse ? 1 : 0);
        EXPECT_EQ(QApplication::focusWidget(), picker->segment(picker->currentIndex())) << focusName();
    }
    // A click on the other segment takes the keyboard along to the choice.
    QTest::mouseClick(picker->segment(1), Qt::LeftButton);
    harness_.settle();
    test::drainEvents();
    EXPECT_EQ(sweep().state().page(), DetailPage::browse);
    EXPECT_EQ(QApplication::focusWidget(), picker->segment(1)) << focusName();
}

// A ring shows on the focus of a window or dialog that opens after a key
// press, and none on one that opens after a click, but for the walkthrough.
TEST_F(KeyboardFocusTest, WindowsOpenedFromTheKeyboardRingTheirFocus) {
    MainWindow& window = mainWindow();
    QtDialogPresenter dialogs;
    const DialogRequest stash{QStringLiteral("Tidy my Desktop?"), QStringLiteral("Move 3 items?"), QString(),
                              {{QStringLiteral("Stash it all"), DialogRequest::Role::accept},
                               {QStringLiteral("Cancel"), DialogRequest::Role::cancel}}};
    struct Opener {
        const char* name;
        std::function<QWidget*()> open;
    };
    std::unique_ptr<WalkthroughView> walkthrough;
    int answer = -2;
    const std::vector<Opener> openers{
        {"dialog", [&]() -> QWidget* { return openDialog(dialogs, stash, answer); }},
        {"walkthrough",
         [&]() -> QWidget* {
             walkthrough = std::make_unique<WalkthroughView>(app().theme(), &window);
             activate(walkthrough.get());
             return walkthrough.get();
         }},
        {"settings",
         [&]() -> QWidget* {
             app().openSettings();
             activate(app().settingsWindow());
             return app().settingsWindow();
         }},
    };
    for (const Opener& opener : openers) {
        for (const bool byKey : {true, false}) {
            SCOPED_TRACE(std::string(opener.name) + (byKey ? " after a key" : " after a click"));
            activate(&window);
            QWidget* pageWidget = window.findChild<QWidget*>(QStringLiteral("main.backdrop"));
            if (byKey) QTest::keyClick(pageWidget, Qt::Key_F7);
            else QTest::mouseClick(pageWidget, Qt::LeftButton, {}, QPoint(600, 500));
            QWidget* opened = opener.open();
            ASSERT_NE(opened, nullptr);
            test::drainEvents();
            QWidget* focus = QApplication::focusWidget();
            ASSERT_NE(focus, nullptr);
            ASSERT_EQ(focus->window(), opened) << focusName();
            // The walkthrough answers Return wherever its focus is, so its
            // "Next" shows where Return goes however it opened.
            const bool ringed = byKey || std::string_view(opener.name) == "walkthrough";
            EXPECT_EQ(FocusRing::shows(*focus) || (focus->hasFocus() && opened->testAttribute(Qt::WA_KeyboardFocusChange)),
                      ringed)
                << focusName();
            opened->close();
            walkthrough.reset();
            test::drainEvents();
        }
    }
}

// The walkthrough as it first opens on its own, with no key pressed: its
// "Next" (the button Return presses) is ringed from the first page, and on
// every page after Return, read from the pixels: at least as many pixels as
// the button's width and height together change by 3:1 with the focus.
TEST_F(KeyboardFocusTest, TheWalkthroughsNextIsRingedFromTheFirstPage) {
    harness_.preferences->setBool(QStringLiteral("hasSeenWalkthrough"), false);
    MainWindow& window = mainWindow();
    QTest::mouseClick(window.findChild<QWidget*>(QStringLiteral("main.backdrop")), Qt::LeftButton, {}, QPoint(600, 500));
    WalkthroughView* sheet = nullptr;
    test::processEventsUntil([&] {
        sheet = window.findChild<WalkthroughView*>();
        return sheet && sheet->isVisible();
    });
    ASSERT_NE(sheet, nullptr) << "the walkthrough did not open";
    activate(sheet);
    auto* next = sheet->findChild<QWidget*>(QStringLiteral("walkthrough.forward"));
    ASSERT_NE(next, nullptr);
    for (int page = 0; page < 4; ++page) {
        SCOPED_TRACE("page " + std::to_string(page));
        ASSERT_EQ(QApplication::focusWidget(), next) << focusName();
        const QRect area = QRect(next->mapTo(sheet, QPoint(0, 0)), next->size()).adjusted(-3, -3, 3, 3);
        const QImage focused = sheet->grab(area).toImage();
        sheet->setFocus(Qt::OtherFocusReason);
        test::drainEvents();
        const QImage unfocused = sheet->grab(area).toImage();
        int ring = 0;
        for (int y = 0; y < focused.height(); ++y)
            for (int x = 0; x < focused.width(); ++x)
                if (contrastRatio(focused.pixelColor(x, y), unfocused.pixelColor(x, y)) >= 3.0) ++ring;
        EXPECT_GE(ring, next->width() + next->height());
        next->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(next, Qt::Key_Return);
        test::drainEvents();
    }
    sheet->close();
    test::drainEvents();
}

namespace {

// The pixels of `picture` that differ from its corner, the surface: the text
// and symbols drawn on it.
QRect inkBounds(const QImage& picture, QRect within) {
    const QColor surface = picture.pixelColor(within.left(), within.bottom());
    QRect bounds;
    for (int y = within.top(); y <= within.bottom(); ++y)
        for (int x = within.left(); x <= within.right(); ++x)
            if (contrastRatio(picture.pixelColor(x, y), surface) >= 1.6) bounds |= QRect(x, y, 1, 1);
    return bounds;
}

}  // namespace

// A ring never crosses its control's text: links, the colour swatches' names
// and the filter's text, which keeps a little room from its focused border.
TEST_F(KeyboardFocusTest, RingsKeepClearOfTheirText) {
    const FileUrl pictures = grant("Pictures");
    MainWindow& window = mainWindow();
    selectAndPatrol(pictures);
    showPage(0);
    app().openSettings();
    SettingsWindow* settings = app().settingsWindow();
    struct Case {
        const char* name;
        QWidget* window;
        int page;  // the main window's page, or -1
        bool textBelow;  // only the lowest line of the control is its text
    };
    std::vector<std::string> faults;
    for (const Case& c : {Case{"sweep.helpLink", &window, 0, false}, Case{"patrol.header.enableTrash", &window, 0, false},
                          Case{"settings.showWalkthrough", settings, -1, false},
                          Case{"settings.swatch.ember", settings, -1, true}, Case{"browse.filter", &window, 1, false}}) {
        if (c.page >= 0) showPage(c.page);
        activate(c.window);
        auto* control = c.window->findChild<QWidget*>(QString::fromLatin1(c.name));
        ASSERT_NE(control, nullptr) << c.name;
        // No cursor or selection to tell from a ring: the text as it sits.
        if (auto* field = qobject_cast<QLineEdit*>(control)) {
            field->setReadOnly(true);
            field->setText(QStringLiteral("Holiday"));
        }
        c.window->setFocus(Qt::OtherFocusReason);
        c.window->setAttribute(Qt::WA_KeyboardFocusChange);
        test::drainEvents();
        const QImage plain = control->grab().toImage();
        control->setFocus(Qt::TabFocusReason);
        if (auto* field = qobject_cast<QLineEdit*>(control)) field->deselect();
        test::drainEvents();
        const QImage ringed = control->grab().toImage();
        QRect text = inkBounds(plain, plain.rect().adjusted(3, 3, -3, -3));
        if (c.textBelow) {
            const int line = QFontMetrics(control->font()).height();
            text = inkBounds(plain, QRect(3, plain.height() - line - 1, plain.width() - 6, line));
        }
        if (auto* field = qobject_cast<QLineEdit*>(control)) {
            // Only what was typed (and its clear button): the frame's own outline is no text.
            field->setText(QString());
            test::drainEvents();
            const QImage empty = control->grab().toImage();
            field->setReadOnly(false);
            text = QRect();
            for (int y = 0; y < empty.height(); ++y)
                for (int x = 0; x < empty.width(); ++x)
                    if (contrastRatio(empty.pixelColor(x, y), ringed.pixelColor(x, y)) >= 1.6) text |= QRect(x, y, 1, 1);
        }
        ASSERT_FALSE(text.isEmpty()) << c.name;
        if (qEnvironmentVariableIsSet("KEYBOARD_TEST_DUMP")) {
            plain.save(QStringLiteral("/tmp/kf-%1-plain.png").arg(QString::fromLatin1(c.name)));
            ringed.save(QStringLiteral("/tmp/kf-%1-ringed.png").arg(QString::fromLatin1(c.name)));
            std::fprintf(stderr, "%s text %d,%d %dx%d of %dx%d\n", c.name, text.x(), text.y(), text.width(),
                         text.height(), plain.width(), plain.height());
        }
        int crossing = 0, ring = 0;
        for (int y = 0; y < plain.height(); ++y)
            for (int x = 0; x < plain.width(); ++x) {
                if (contrastRatio(plain.pixelColor(x, y), ringed.pixelColor(x, y)) < 3.0) continue;
                ++ring;
                if (text.adjusted(-1, -1, 1, 1).contains(x, y)) ++crossing;
            }
        if (ring == 0) faults.push_back(std::string(c.name) + ": no ring");
        if (crossing > 0)
            faults.push_back(std::string(c.name) + ": " + std::to_string(crossing) + " ring pixels on or beside its text");
    }
    EXPECT_TRUE(faults.empty()) << [&] {
        std::string all;
        for (const std::string& fault : faults) all += fault + "\n";
        return all;
    }();
}

// At start-up, before any key is pressed, the control the keyboard starts on
// shows its ring, as the place Return presses: on the territories too, where
// it is the page's first control (Refresh), not an action named for it.
TEST_F(KeyboardFocusTest, TheStartsControlIsRingedBeforeAnyKey) {
    grant("Pictures");
    MainWindow& window = mainWindow();
    harness_.settle();
    test::drainEvents();
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    ASSERT_EQ(focus->window(), &window);
    EXPECT_EQ(focus->objectName().toStdString(), "territories.refresh") << describe(focus);
    const QRect area(focus->mapTo(&window, QPoint(0, 0)), focus->size());
    const QImage focused = window.grab(area).toImage();
    window.setFocus(Qt::OtherFocusReason);
    test::drainEvents();
    EXPECT_NE(window.grab(area).toImage(), focused) << describe(focus) << " showed no ring";
}

// A finding's actions by keyboard: Shift+F10 and the Menu key open its menu
// on its first item, "Reveal", which Return runs; "Why" opened on a row at the
// window's foot scrolls the page until the evidence shows.
TEST_F(KeyboardFocusTest, AFindingsActionsByKeyboard) {
    for (const char* name : {"report.pdf", "report (1).pdf", "report (2).pdf", "setup (1).pdf", "setup.pdf"})
        harness_.dir.writeFile(std::string("home/Realm/Downloads/") + name, std::string(60'000, 'r'));
    const FileUrl realm = FileUrl::fromPath(home_ + "/Realm", true);
    stage(model()).grantStore()->grant(realm);
    stage(model()).setGrants(stage(model()).grantStore()->grants());
    harness_.settle();
    MainWindow& window = mainWindow(MainWindow::kMinimumSize);
    selectAndPatrol(realm);
    showPage(0);
    ASSERT_FALSE(model().findings().empty());
    auto* list = window.findChild<QAbstractItemView*>(QStringLiteral("patrol.findings.list"));
    ASSERT_NE(list, nullptr);

    for (const auto& [key, modifiers] : {std::pair{Qt::Key_F10, Qt::KeyboardModifiers(Qt::ShiftModifier)},
                                         std::pair{Qt::Key_Menu, Qt::KeyboardModifiers(Qt::NoModifier)}}) {
        SCOPED_TRACE(key == Qt::Key_Menu ? "Menu" : "Shift+F10");
        activate(&window);
        list->setFocus(Qt::TabFocusReason);
        list->setCurrentIndex(list->model()->index(0, 0));
        harness_.fakes.revealer->calls.clear();
        QTest::keyClick(list, key, modifiers);
        test::drainEvents();
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr) << "no menu opened";
        ASSERT_NE(menu->activeAction(), nullptr) << "the menu opened on no item";
        EXPECT_EQ(menu->activeAction()->objectName(), QStringLiteral("patrol.findings.rowMenu.reveal"));
        QStringList titles;
        for (QAction* action : menu->actions()) titles << action->text();
        EXPECT_EQ(titles, QStringList({"Reveal", "Review Only", "Why the Kobbin flagged this"}));
        QTest::keyClick(menu, Qt::Key_Return);
        test::drainEvents();
        ASSERT_EQ(harness_.fakes.revealer->calls.size(), 1u);
        auto* rows = qobject_cast<FindingsListModel*>(list->model());
        ASSERT_NE(rows, nullptr);
        EXPECT_EQ(harness_.fakes.revealer->calls[0], std::vector<FileUrl>{rows->finding(0).url});
    }

    // "Why" on the last row with the page scrolled so that row's head is at the window's foot.
    auto* area = window.findChild<QScrollArea*>(QStringLiteral("patrol.page"));
    ASSERT_NE(area, nullptr);
    const int last = list->model()->rowCount() - 1;
    const QRect lastRow = list->visualRect(list->model()->index(last, 0));
    const int headInPage = list->viewport()->mapTo(area->widget(), lastRow.topLeft()).y();
    area->verticalScrollBar()->setValue(std::max(0, headInPage - area->viewport()->height() + lastRow.height()));
    test::drainEvents();
    list->setFocus(Qt::TabFocusReason);
    list->setCurrentIndex(list->model()->index(last, 0));
    test::drainEvents();
    QTest::keyClick(list, Qt::Key_Return);
    for (int round = 0; round < 5; ++round) test::drainEvents();
    const QRect opened = list->visualRect(list->model()->index(last, 0));
    ASSERT_GT(opened.height(), lastRow.height()) << "the evidence opened";
    const QPoint foot = list->viewport()->mapTo(area->viewport(), opened.bottomLeft());
    EXPECT_LE(foot.y(), area->viewport()->height()) << "the opened row reaches past the window's edge";
}

// After a grant, a first patrol and "Patrol again", the keyboard stays with the
// page, on its next action (or the findings once they show), not back at the
// sidebar's top, and stays there while the page's sections are made again.
TEST_F(KeyboardFocusTest, TheKeyboardStaysWithThePageThroughGrantAndPatrols) {
    for (const char* name : {"report.pdf", "report (1).pdf"})
        harness_.dir.writeFile(std::string("home/Realm/Downloads/") + name, std::string(60'000, 'r'));
    const FileUrl realm = FileUrl::fromPath(home_ + "/Realm", true);
    MainWindow& window = mainWindow();
    auto pressOn = [&](const char* name) {
        auto* control = window.findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_NE(control, nullptr) << name;
        ASSERT_TRUE(control->isVisible()) << name;
        control->setFocus(Qt::TabFocusReason);
        QTest::keyClick(control, Qt::Key_Return);
        for (int round = 0; round < 4; ++round) {
            harness_.settle();
            harness_.sessionExecutor->runAll();
            test::drainEvents();
            QTest::qWait(20);
        }
    };
    auto focusIsOnThePage = [&](const char* after, QStringList expected) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr) << after;
        EXPECT_TRUE(sweep().currentPage() && sweep().currentPage()->isAncestorOf(focus) && focus->isVisible())
            << after << ": the keyboard is on " << describe(focus);
        EXPECT_TRUE(expected.contains(focus->objectName())) << after << ": the keyboard is on " << describe(focus);
    };

    harness_.fakes.folderPicker->queueAnswer(realm);
    pressOn("welcome.grantButton");
    ASSERT_FALSE(model().grants().empty());
    focusIsOnThePage("the grant", {"patrol.header.patrolButton"});

    pressOn("patrol.header.patrolButton");
    ASSERT_FALSE(model().findings().empty());
    focusIsOnThePage("the first patrol", {"patrol.findings.list", "patrol.header.patrolButton"});

    pressOn("patrol.header.patrolButton");
    focusIsOnThePage("patrolling again", {"patrol.findings.list", "patrol.header.patrolButton"});
}
