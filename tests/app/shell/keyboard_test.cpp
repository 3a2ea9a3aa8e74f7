#include <filesystem>

#include "keyboard_fixture.h"
#include "model/grant_flow.h"
#include "realms/realm_identity_store.h"
#include "screens/common/scene_context.h"
#include "support/app/recording_shell_actions.h"
#include "ui/popover.h"


// Every control a Tab reaches shows that it has the keyboard, in every theme
// light and dark: on the welcome page, the territories (a disconnected
// realm's row and its "Grant again…" in the sidebar), a patrolled realm's
// page, its shield editor and its browse page, the settings window's tabs, the
// walkthrough and a dialog.
TEST_F(KeyboardTest, EveryTabStopShowsAFocusRingInEveryLook) {
    std::vector<std::string> faults;
    auto check = [&](const LookCase& look, const char* where, QWidget* window) {
        activate(window);
        for (const std::string& fault : unringed(window))
            faults.push_back(std::string(look.theme) + "/" + look.appearance + " " + where + ": " + fault);
    };
    for (const LookCase& look : allLooks()) {
        SCOPED_TRACE(std::string(look.theme) + "/" + look.appearance);
        setLook(look);
        MainWindow& window = mainWindow();
        if (model().grants().empty()) check(look, "welcome", &window);
        if (model().grants().empty()) {
            grant("Pictures");
            // A realm whose folder went: its row takes the keyboard in its button's place.
            grant("Gone");
            std::filesystem::remove_all(home_ + "/Gone");
            model().grantFlow().lookAtFolders();
            harness_.settle();
        }
        model().territories().showTerritories();
        test::drainEvents();
        check(look, "territories", &window);
        selectAndPatrol(FileUrl::fromPath(home_ + "/Pictures", true));
        showPage(0);
        if (auto* toggle = window.findChild<QAbstractButton*>(QStringLiteral("patrol.automations.toggle")))
            if (!toggle->isChecked()) toggle->click();
        if (auto* rules = window.findChild<QAbstractButton*>(QStringLiteral("automation.rulesDisclosure")))
            if (!rules->isChecked()) rules->click();
        test::drainEvents();
        check(look, "patrol", &window);
        window.findChild<QAbstractButton*>(QStringLiteral("patrol.header.shieldButton"))->click();
        test::drainEvents();
        auto* popover = qobject_cast<Popover*>(QApplication::activePopupWidget());
        ASSERT_NE(popover, nullptr) << "no shield editor";
        for (const std::string& fault : unringed(popover))
            faults.push_back(std::string(look.theme) + "/" + look.appearance + " shield editor: " + fault);
        popover->close();
        test::drainEvents();
        showPage(1);
        check(look, "browse", &window);
        showPage(0);

        app().openSettings();
        SettingsWindow* settings = app().settingsWindow();
        check(look, "settings general", settings);
        auto* tabs = settings->findChild<QTabWidget*>();
        ASSERT_NE(tabs, nullptr);
        tabs->setCurrentIndex(1);
        check(look, "settings automations", settings);
        tabs->setCurrentIndex(0);
        settings->close();

        WalkthroughView walkthrough(app().theme(), &window);
        check(look, "walkthrough", &walkthrough);
        walkthrough.close();

        activate(&window);
        QtDialogPresenter dialogs;
        dialogs.present({QStringLiteral("Remove this realm?"), QStringLiteral("It stays on disk."), QString(),
                         {{QStringLiteral("Remove"), DialogRequest::Role::destructive},
                          {QStringLiteral("Keep"), DialogRequest::Role::accept},
                          {QStringLiteral("Cancel"), DialogRequest::Role::cancel}}},
                        [](int) {});
        test::drainEvents();
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        check(look, "dialog", dialog);
        dialog->reject();
        test::drainEvents();
    }
    EXPECT_TRUE(faults.empty()) << [&] {
        std::string all;
        for (const std::string& fault : faults) all += fault + "\n";
        return all;
    }();
}

// A control's edge reads against the surface it sits on at 3:1 or more: an
// unchecked check box, a text field and a bordered button, light and dark.
// As Qt's own controls: focus that came by a click shows no ring until the
// window's focus has moved by keyboard.
TEST_F(KeyboardTest, TheRingShowsOnceFocusMovesByKeyboard) {
    for (const KobbinButton::Kind kind : {KobbinButton::Kind::bordered, KobbinButton::Kind::primary}) {
        QWidget window;
        auto* button = new KobbinButton(QStringLiteral("Patrol again"), kind, &window);
        button->setGeometry(10, 10, 160, 40);
        window.resize(180, 60);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        window.setFocus(Qt::OtherFocusReason);
        test::drainEvents();
        const QImage unfocused = window.grab().toImage();
        button->setFocus(Qt::MouseFocusReason);
        test::drainEvents();
        ASSERT_TRUE(button->hasFocus());
        EXPECT_EQ(window.grab().toImage(), unfocused);
        window.setAttribute(Qt::WA_KeyboardFocusChange);
        button->update();
        test::drainEvents();
        EXPECT_NE(window.grab().toImage(), unfocused);
    }
}

namespace {

// A row of pixels read from outside a chosen option inward, with the keyboard
// on it and without: the surface, the focus ring, a band, the choice's mark.
struct RingReading {
    int ring = 0;  // pixels the focus changed by 3:1 or more, standing 3:1 or more off the surface
    int band = 0;  // then pixels 3:1 or more off the ring, not yet of the choice's colour
    bool reachedChoice = false;  // then the choice's mark, within three pixels
    QColor ringColour;  // the ring's pixel that stands out most from the surface
    std::string describe() const {
        return "ring " + std::to_string(ring) + " px, band " + std::to_string(band) + " px" +
               (reachedChoice ? "" : ", choice not reached");
    }
};

RingReading readRing(const QImage& focused, const QImage& unfocused, int y, int from, const QColor& choice) {
    RingReading reading;
    const QColor surface = focused.pixelColor(from, y);
    auto at = [&](const QImage& image, int x) { return image.pixelColor(x, y); };
    auto ofChoice = [&](int x) { return contrastRatio(at(focused, x), choice) < 1.3; };
    int x = from;
    const int end = std::min(focused.width(), from + 32);
    auto inRing = [&](int x) {
        return contrastRatio(at(focused, x), at(unfocused, x)) >= 3 && contrastRatio(at(focused, x), surface) >= 3;
    };
    while (x < end && !inRing(x) && !ofChoice(x)) ++x;
    for (; x < end && inRing(x); ++x, ++reading.ring)
        if (!reading.ringColour.isValid() ||
            contrastRatio(at(focused, x), surface) > contrastRatio(reading.ringColour, surface))
            reading.ringColour = at(focused, x);
    if (!reading.ring) return reading;
    for (; x < end && !ofChoice(x) && contrastRatio(at(focused, x), reading.ringColour) >= 3; ++x) ++reading.band;
    for (int i = 0; i < 3 && x + i < end; ++i)
        if (ofChoice(x + i)) reading.reachedChoice = true;
    return reading;
}

}  // namespace

// The ring on a chosen option stands apart from the mark of the choice, in
// every look: around a colour swatch (ringed in ink when chosen), a picker's
// segment (filled with the accent) and a shield chip (outlined in ink). Read
// across its leading edge: a ring two pixels wide or more, 3:1 or more against
// the surface outside it and against a band of two pixels or more that parts
// it from the choice, and not of the choice's own colour.
TEST_F(KeyboardTest, RingsStandApartFromTheChoiceInEveryLook) {
    const FileUrl pictures = grant("Pictures");
    std::vector<std::string> faults;
    for (const LookCase& look : allLooks()) {
        setLook(look);
        const Look colours = currentLook();
        const std::string where = std::string(look.theme) + "/" + look.appearance + " ";
        // `control` in its window, chosen, with the keyboard and without; `y`
        // in the control, -1 for its middle.
        auto check = [&](const std::string& what, QWidget* control, const QColor& choice, int y = -1) {
            QWidget* window = control->window();
            window->setFocus(Qt::OtherFocusReason);
            window->setAttribute(Qt::WA_KeyboardFocusChange);
            test::drainEvents();
            const QImage unfocused = window->grab().toImage();
            control->setFocus(Qt::TabFocusReason);
            test::drainEvents();
            const QImage focused = window->grab().toImage();
            const QPoint origin = control->mapTo(window, QPoint(0, 0));
            const int row = origin.y() + (y < 0 ? control->height() / 2 : y);
            const RingReading reading = readRing(focused, unfocused, row, std::max(0, origin.x() - 6), choice);
            if (reading.ring < 2 || reading.band < 2 || !reading.reachedChoice)
                faults.push_back(where + what + ": " + reading.describe());
            else if (contrastRatio(reading.ringColour, choice) < 1.5)
                faults.push_back(where + what + ": the ring is of the choice's colour");
            window->setFocus(Qt::OtherFocusReason);
        };

        MainWindow& window = mainWindow();
        model().selectRealm(pictures);
        harness_.settle();
        test::drainEvents();
        check("page picker", sweep().pagePicker()->segment(0), colours.color(PaletteColor::fernDark));
        auto* shieldButton = window.findChild<QAbstractButton*>(QStringLiteral("patrol.header.shieldButton"));
        ASSERT_NE(shieldButton, nullptr);
        shieldButton->click();
        test::drainEvents();
        auto* popover = qobject_cast<Popover*>(QApplication::activePopupWidget());
        ASSERT_NE(popover, nullptr) << "no shield editor";
        const std::string primary(model().realmIdentityStore().identity(pictures.path()).primary.rawValue());
        auto* chip =
            popover->findChild<QWidget*>(QStringLiteral("shieldEditor.primary.") + QString::fromStdString(primary));
        ASSERT_NE(chip, nullptr);
        check("shield chip", chip, colours.color(PaletteColor::ink));
        popover->close();
        test::drainEvents();

        app().openSettings();
        SettingsWindow* settings = app().settingsWindow();
        activate(settings);
        auto* appearance =
            settings->findChild<QWidget*>(QStringLiteral("settings.appearance.") + QString::fromLatin1(look.appearance));
        ASSERT_NE(appearance, nullptr);
        check("appearance", appearance, colours.color(PaletteColor::fernDark));
        auto* swatch =
            settings->findChild<QWidget*>(QStringLiteral("settings.swatch.") + QString::fromLatin1(look.theme));
        ASSERT_NE(swatch, nullptr);
        // Through the middle of its colour square.
        const QImage plain = swatch->grab().toImage();
        const QColor own = colours.color(PaletteColor::fernDark);
        int top = -1, bottom = -1;
        for (int y = 0; y < plain.height(); ++y)
            if (contrastRatio(plain.pixelColor(plain.width() / 2, y), own) < 1.05) {
                if (top < 0) top = y;
                bottom = y;
            }
        ASSERT_GE(top, 0) << where << "no swatch colour";
        check("swatch", swatch, colours.color(PaletteColor::ink), (top + bottom) / 2);
        settings->close();
        test::drainEvents();
    }
    EXPECT_TRUE(faults.empty()) << [&] {
        std::string all;
        for (const std::string& fault : faults) all += fault + "\n";
        return all;
    }();
}

// The settings' "Start at login" box, ticked and not, with the keyboard on it:
// read across its leading edge, a ring as the buttons have (two pixels or
// more, 3:1 or more against the surface), parted from the box by a band of
// two pixels or more and, round a ticked box, not of its fill's colour, in
// every look.
TEST_F(KeyboardTest, TheStartAtLoginBoxIsRingedApartFromItsBoxInEveryLook) {
    std::vector<std::string> faults;
    for (const LookCase& look : allLooks()) {
        setLook(look);
        const Look colours = currentLook();
        mainWindow();
        app().openSettings();
        SettingsWindow* settings = app().settingsWindow();
        activate(settings);
        auto* box = settings->findChild<QCheckBox*>(QStringLiteral("settings.launchAtLogin"));
        ASSERT_NE(box, nullptr);
        for (const bool ticked : {false, true}) {
            const std::string where =
                std::string(look.theme) + "/" + look.appearance + (ticked ? " ticked" : " not ticked");
            box->setChecked(ticked);
            settings->setFocus(Qt::OtherFocusReason);
            settings->setAttribute(Qt::WA_KeyboardFocusChange);
            test::drainEvents();
            const QImage unfocused = settings->grab().toImage();
            box->setFocus(Qt::TabFocusReason);
            test::drainEvents();
            const QImage focused = settings->grab().toImage();
            const QPoint origin = box->mapTo(settings, QPoint(0, 0));
            // The box's own mark: its fill when ticked, else its outline.
            const QColor mark = ticked ? colours.color(PaletteColor::fernDark) : FocusRing::controlOutline(colours);
            const RingReading reading =
                readRing(focused, unfocused, origin.y() + box->height() / 2, std::max(0, origin.x() - 6), mark);
            if (reading.ring < 2 || reading.band < 2 || !reading.reachedChoice)
                faults.push_back(where + ": " + reading.describe());
            else if (ticked && contrastRatio(reading.ringColour, mark) < 1.5)
                faults.push_back(where + ": the ring is of the ticked box's colour");
        }
        box->setChecked(false);
        settings->close();
        test::drainEvents();
    }
    EXPECT_TRUE(faults.empty()) << [&] {
        std::string all;
        for (const std::string& fault : faults) all += fault + "\n";
        return all;
    }();
}

// Browse's current row, chosen: its ring shows on the chosen rows' fill, at
// least 3:1 against it, in every look.
TEST_F(KeyboardTest, TheCurrentRowsRingShowsOnAChosenRowInEveryLook) {
    const FileUrl pictures = grant("Pictures");
    std::vector<std::string> faults;
    for (const LookCase& look : allLooks()) {
        setLook(look);
        const std::string where = std::string(look.theme) + "/" + look.appearance;
        MainWindow& window = mainWindow();
        model().selectRealm(pictures);
        harness_.settle();
        showPage(1);
        auto* table = window.findChild<QTableView*>(QStringLiteral("browse.table"));
        ASSERT_NE(table, nullptr);
        ASSERT_GE(table->model()->rowCount(), 2) << where;
        const QModelIndex current = table->model()->index(1, 0);
        table->selectionModel()->setCurrentIndex(current, QItemSelectionModel::ClearAndSelect |
                                                              QItemSelectionModel::Rows);
        window.setAttribute(Qt::WA_KeyboardFocusChange);
        window.setFocus(Qt::OtherFocusReason);
        test::drainEvents();
        const QImage unfocused = table->viewport()->grab().toImage();
        table->setFocus(Qt::TabFocusReason);
        test::drainEvents();
        const QImage focused = table->viewport()->grab().toImage();
        // Down the middle of the name column, across the row's top edge.
        const QRect cell = table->visualRect(current);
        const int x = cell.center().x();
        const QColor fill = unfocused.pixelColor(x, cell.center().y());
        int ring = 0;
        double weakest = 99;
        for (int y = std::max(0, cell.top() - 2); y <= cell.top() + 4 && y < focused.height(); ++y) {
            const QColor seen = focused.pixelColor(x, y);
            if (seen == unfocused.pixelColor(x, y)) continue;
            ++ring;
            weakest = std::min(weakest, contrastRatio(seen, fill));
        }
        if (ring < 2 || weakest < 3.0)
            faults.push_back(where + ": " + std::to_string(ring) + " ring pixels, weakest " + std::to_string(weakest) +
                             ":1 on the chosen row's " + fill.name().toStdString());
        window.setFocus(Qt::OtherFocusReason);
        showPage(0);
    }
    EXPECT_TRUE(faults.empty()) << [&] {
        std::string all;
        for (const std::string& fault : faults) all += fault + "\n";
        return all;
    }();
}

TEST_F(KeyboardTest, ControlOutlinesStandOutFromTheirSurfaceInEveryLook) {
    grant("Pictures");
    for (const LookCase& look : allLooks()) {
        SCOPED_TRACE(std::string(look.theme) + "/" + look.appearance);
        setLook(look);
        mainWindow();
        app().openSettings();
        SettingsWindow* settings = app().settingsWindow();
        activate(settings);
        auto* launch = settings->findChild<QCheckBox*>();
        ASSERT_NE(launch, nullptr);
        ASSERT_FALSE(launch->isChecked());
        QStyleOptionButton option;
        option.initFrom(launch);
        const QRect box = launch->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, launch);
        EXPECT_GE(edgeContrast(launch, box), FocusRing::kMinimumContrast) << "check box";
        auto* unlock = settings->findChild<QAbstractButton*>(QStringLiteral("settings.reviewOnly.switch"));
        ASSERT_NE(unlock, nullptr);
        EXPECT_GE(edgeContrast(unlock, unlock->rect().adjusted(0, 0, -2, -2)), FocusRing::kMinimumContrast)
            << "bordered button";
        settings->close();

        model().selectRealm(FileUrl::fromPath(home_ + "/Pictures", true));
        harness_.settle();
        showPage(1);
        auto* filter = app().mainWindow()->findChild<QLineEdit*>(QStringLiteral("browse.filter"));
        ASSERT_NE(filter, nullptr);
        EXPECT_GE(edgeContrast(filter), FocusRing::kMinimumContrast) << "filter field";
        showPage(0);
        model().territories().showTerritories();
        test::drainEvents();
    }
}

// Tab visits the sidebar top to bottom, then the header, then the page, also
// after the realm rows were made again for a new grant.
TEST_F(KeyboardTest, TabFollowsTheDrawnOrderAfterTheRealmRowsAreRebuilt) {
    grant("Music");
    const FileUrl pictures = grant("Pictures");
    MainWindow& window = mainWindow();
    model().selectRealm(pictures);
    harness_.settle();
    showPage(1);
    grant("Videos");  // the rows are made again
    test::drainEvents();

    QWidget* sidebar = sweep().sidebar();
    QWidget* start = window.findChild<QWidget*>(QStringLiteral("sidebar.header"));
    ASSERT_NE(start, nullptr);
    start->setFocus(Qt::TabFocusReason);
    std::vector<QWidget*> visited{start};
    for (int i = 0; i < 60; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        ASSERT_NE(now, nullptr);
        if (now == start) break;
        visited.push_back(now);
    }
    ASSERT_EQ(QApplication::focusWidget(), start) << "Tab comes round to where it started";

    int realmRows = 0;
    bool leftSidebar = false;
    int lastY = -1;
    std::string order;
    for (QWidget* widget : visited) {
        order += describe(widget) + "\n";
        const bool inSidebar = sidebar->isAncestorOf(widget);
        if (!inSidebar) leftSidebar = true;
        EXPECT_FALSE(inSidebar && leftSidebar) << "back in the sidebar after leaving it:\n" << order;
        if (widget->objectName() == QLatin1String("sidebar.realmButton")) ++realmRows;
        if (inSidebar) {
            const int y = widget->mapTo(&window, QPoint(0, 0)).y();
            EXPECT_GE(y, lastY) << "the sidebar's stops go top to bottom:\n" << order;
            lastY = y;
        }
    }
    EXPECT_EQ(realmRows, 3) << order;
    // On the browse page: the picker and the filter in the header come before the trail and the table.
    auto indexOf = [&](const char* name) {
        for (size_t i = 0; i < visited.size(); ++i)
            if (visited[i]->objectName() == QLatin1String(name)) return int(i);
        return -1;
    };
    EXPECT_LT(indexOf("sidebar.patrolAll"), indexOf("browse.filter")) << order;
    EXPECT_LT(indexOf("browse.filter"), indexOf("browse.table")) << order;

    // Shift+Tab walks the same way back.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(QApplication::focusWidget(), visited.back());
}

// Tab leaves the browse table (the arrows move between its rows), and no
// other stop of the main window keeps the focus to itself.
TEST_F(KeyboardTest, NoStopKeepsTheTabKey) {
    const FileUrl pictures = grant("Pictures");
    MainWindow& window = mainWindow();
    selectAndPatrol(pictures);
    for (int page : {0, 1}) {
        showPage(page);
        for (QWidget* stop : FocusOrder::tabStops(&window)) {
            if (!stop->isVisible()) continue;
            stop->setFocus(Qt::TabFocusReason);
            test::drainEvents();
            QTest::keyClick(stop, Qt::Key_Tab);
            EXPECT_NE(QApplication::focusWidget(), stop) << "Tab stays in " << describe(stop);
            stop->setFocus(Qt::TabFocusReason);
            QTest::keyClick(stop, Qt::Key_Backtab, Qt::ShiftModifier);
            EXPECT_NE(QApplication::focusWidget(), stop) << "Shift+Tab stays in " << describe(stop);
        }
    }
}

// Ctrl+W closes the main window as its close button does; the model lives on.
TEST_F(KeyboardTest, CtrlWClosesTheMainWindow) {
    MainWindow& window = mainWindow();
    QPointer<MainWindow> guard(&window);
    QTest::keyClick(&window, Qt::Key_W, Qt::ControlModifier);
    test::drainEvents();
    EXPECT_TRUE(guard.isNull() || !guard->isVisible());
}

// Ctrl+Q quits from the main window and from the settings alike, wherever
// the keyboard is in them, through the shell's one way to quit.
TEST_F(KeyboardTest, CtrlQQuitsFromEveryWindow) {
    test::RecordingShellActions shell;
    QtDialogPresenter dialogs;
    const SceneContext context{model(), shell, app().theme(), dialogs};
    std::vector<std::unique_ptr<QWidget>> windows;
    windows.push_back(std::make_unique<MainWindow>(context));
    windows.push_back(std::make_unique<SettingsWindow>(context));
    for (const auto& window : windows) {
        SCOPED_TRACE(window->objectName().toStdString());
        activate(window.get());
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        ASSERT_EQ(focus->window(), window.get());
        const int before = shell.quitRequested;
        QTest::keyClick(focus, Qt::Key_Q, Qt::ControlModifier);
        test::drainEvents();
        EXPECT_EQ(shell.quitRequested, before + 1) << "Ctrl+Q on " << describe(focus);
        window->close();
    }
}

// Return presses "Next" from anywhere in the walkthrough, and "Off you go" on
// its last page closes it; the picture and the heading stay put from page to page.
TEST_F(KeyboardTest, TheWalkthroughGoesOnWithReturnAndHoldsStill) {
    MainWindow& window = mainWindow();
    WalkthroughView walkthrough(app().theme(), &window);
    activate(&walkthrough);
    auto* heading = walkthrough.findChild<QWidget*>(QStringLiteral("walkthrough.heading"));
    auto* image = walkthrough.findChild<QWidget*>(QStringLiteral("walkthrough.image"));
    ASSERT_NE(heading, nullptr);
    const int headingTop = heading->mapTo(&walkthrough, QPoint(0, 0)).y();
    const int imageTop = image->mapTo(&walkthrough, QPoint(0, 0)).y();
    walkthrough.setFocus(Qt::OtherFocusReason);
    QStringList headings;
    for (int page = 0; page < 5 && walkthrough.isVisible(); ++page) {
        headings << static_cast<QLabel*>(heading)->text();
        EXPECT_EQ(heading->mapTo(&walkthrough, QPoint(0, 0)).y(), headingTop) << "page " << page;
        EXPECT_EQ(image->mapTo(&walkthrough, QPoint(0, 0)).y(), imageTop) << "page " << page;
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &walkthrough, Qt::Key_Return);
        test::drainEvents();
    }
    EXPECT_EQ(headings.size(), 5);
    EXPECT_EQ(headings.removeDuplicates(), 0);
    EXPECT_FALSE(walkthrough.isVisible()) << "\"Off you go\" closed it";
    EXPECT_EQ(walkthrough.result(), QDialog::Accepted);
}

// Return answers a dialog with its default button, Escape with Cancel.
TEST_F(KeyboardTest, DialogsTakeReturnAndEscape) {
    mainWindow();
    QtDialogPresenter dialogs;
    for (auto [key, expected] : {std::pair{Qt::Key_Return, 1}, std::pair{Qt::Key_Escape, 2}}) {
        int answer = -1;
        dialogs.present({QStringLiteral("Tidy my Desktop"), QStringLiteral("Move 3 items?"), QString(),
                         {{QStringLiteral("Remove"), DialogRequest::Role::destructive},
                          {QStringLiteral("Stash it all"), DialogRequest::Role::accept},
                          {QStringLiteral("Cancel"), DialogRequest::Role::cancel}}},
                        [&](int index) { answer = index; });
        test::drainEvents();
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        activate(dialog);
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : dialog, key);
        test::drainEvents();
        EXPECT_EQ(answer, expected);
    }
}

// At the window's least size every page fits its width: nothing reaches past
// the window's edge or scrolls sideways, no label or button is narrower than
// its text (unless it elides it), and the sidebar gave up its width before any
// page was cut. The patrol page is of a realm patrolled twice, with changes,
// heavy items, findings and a filing rule, its automations open.
TEST_F(KeyboardTest, EveryPageFitsTheLeastWindow) {
    std::vector<std::string> faults;
    auto fits = [&](const char* where, QWidget* window) {
        test::drainEvents();
        const QRect bounds = window->rect();
        for (QWidget* widget : window->findChildren<QWidget*>()) {
            if (!widget->isVisible() || widget->isWindow() || widget->width() <= 0 || widget->height() <= 0) continue;
            // Content inside a scroll area may run below its fold, never sideways.
            QWidget* viewport = nullptr;
            for (QWidget* up = widget->parentWidget(); up && up != window; up = up->parentWidget())
                if (auto* scroll = qobject_cast<QAbstractScrollArea*>(up->parentWidget()); scroll && scroll->viewport() == up) {
                    viewport = up;
                    break;
                }
            const QRect rect(widget->mapTo(window, QPoint(0, 0)), widget->size());
            const QRect limit = viewport ? QRect(viewport->mapTo(window, QPoint(0, 0)), viewport->size()) : bounds;
            if (rect.right() > limit.right() + 1 || rect.left() < limit.left() - 1 ||
                (!viewport && rect.bottom() > bounds.bottom() + 1))
                faults.push_back(std::string(where) + ": " + describe(widget) + " reaches past its window (" +
                                 std::to_string(rect.left()) + ".." + std::to_string(rect.right()) + " of " +
                                 std::to_string(limit.left()) + ".." + std::to_string(limit.right()) + ")");
        }
        // A label or button narrower than its text needs is cut, unless it
        // elides its text itself.
        for (QWidget* widget : window->findChildren<QWidget*>()) {
            if (!widget->isVisible() || widget->inherits("varneth::ElidedLabel")) continue;
            const auto* label = qobject_cast<QLabel*>(widget);
            if (!label && !qobject_cast<QAbstractButton*>(widget)) continue;
            if (label && (label->wordWrap() || label->text().isEmpty())) continue;
            const int needs = widget->minimumSizeHint().width();
            if (needs > 0 && widget->width() + 1 < needs)
                faults.push_back(std::string(where) + ": " + describe(widget) + " is cut (" +
                                 std::to_string(widget->width()) + " of " + std::to_string(needs) + ")");
        }
        for (QScrollArea* scroll : window->findChildren<QScrollArea*>())
            if (scroll->isVisible() && scroll->horizontalScrollBar()->isVisible())
                faults.push_back(std::string(where) + ": " + describe(scroll) + " scrolls sideways");
    };
    MainWindow& window = mainWindow(MainWindow::kMinimumSize);
    ASSERT_EQ(window.size(), MainWindow::kMinimumSize);
    fits("welcome", &window);
    const FileUrl pictures = grant("Pictures");
    model().territories().showTerritories();
    fits("territories", &window);
    selectAndPatrol(pictures);
    // Patrolled again after growth, a long-named old installer, a download
    // copy and new folders: changes, heavy items and findings with long names.
    harness_.dir.writeFile("home/Pictures/Inner/big.bin", std::string(900'000, 'b'));
    const std::string installer =
        harness_.dir.writeFile("home/Pictures/Games/Installers/Starfarer Deluxe Edition Setup (x86_64, offline).deb",
                               std::string(400'000, 'i'));
    const timeval old[2] = {{1'600'000'000, 0}, {1'600'000'000, 0}};
    ASSERT_EQ(::utimes(installer.c_str(), old), 0);
    harness_.dir.writeFile("home/Pictures/Downloads/camera-roll-export.zip", std::string(200'000, 'z'));
    harness_.dir.writeFile("home/Pictures/Downloads/camera-roll-export (1).zip", std::string(200'000, 'z'));
    harness_.dir.writeFile(
        "home/Pictures/Trips/2024 Lisbon and Porto with the whole family/Drone footage, full resolution.mov",
        std::string(700'000, 'm'));
    selectAndPatrol(pictures);
    ASSERT_NE(model().previousSnapshot(), nullptr);
    ASSERT_FALSE(model().deltas().empty());
    ASSERT_GE(model().findings().size(), 2u);
    ASSERT_FALSE(model().heavyItems().empty());
    model().fileActions().addRealmRule(tessik::FileKind::installer, "Installers I might still need for the old laptop someday",
                         true, pictures);
    showPage(0);
    if (auto* toggle = window.findChild<QAbstractButton*>(QStringLiteral("patrol.automations.toggle")))
        if (!toggle->isChecked()) toggle->click();
    if (auto* rules = window.findChild<QAbstractButton*>(QStringLiteral("automation.rulesDisclosure")))
        if (!rules->isChecked()) rules->click();
    fits("patrol", &window);
    showPage(1);
    fits("browse", &window);
    // The names keep their room; the size column's bar gives up its width first.
    auto* table = window.findChild<QTableView*>(QStringLiteral("browse.table"));
    ASSERT_NE(table, nullptr);
    EXPECT_GE(table->columnWidth(0), 200) << "the name column at the least window";
    app().openSettings();
    fits("settings", app().settingsWindow());
    WalkthroughView walkthrough(app().theme(), &window);
    activate(&walkthrough);
    fits("walkthrough", &walkthrough);
    EXPECT_TRUE(faults.empty()) << [&] {
        std::string all;
        for (const std::string& fault : faults) all += fault + "\n";
        return all;
    }();
}
