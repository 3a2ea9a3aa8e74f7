#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>
#include <QToolTip>

#include "foundation/file_url.h"
#include "model/app_model.h"
#include "model/app_model_stager.h"
#include "review/patrol_progress.h"
#include "shell/tray_panel.h"
#include "shell/varneth_app.h"
#include "shell/window_placement.h"
#include "shell/windows.h"
#include "support/app/event_loop.h"
#include "support/app/model_harness.h"
#include "ui/animations.h"
#include "ui/kobbin_button.h"
#include "ui/text_labels.h"
#include "ui/theme_controller.h"

using namespace varneth;
using tessik::FileUrl;

namespace {

// Puts the application's palette, style sheet and look back after each test.
class ScenesTest : public ::testing::Test {
protected:
    void SetUp() override {
        Animations::setEnabled(false);
        palette_ = QApplication::palette();
        styleSheet_ = qApp->styleSheet();
        look_ = currentLook();
    }
    void TearDown() override {
        app_.reset();
        test::drainEvents();
        qApp->setStyleSheet(styleSheet_);
        QApplication::setPalette(palette_);
        setCurrentLook(look_);
        Animations::setEnabled(true);
    }

    VarnethApp& app() {
        if (!app_)
            app_ = std::make_unique<VarnethApp>(*qApp, harness_.preferences, harness_.model(), nullptr,
                                                VarnethApp::Options{});
        return *app_;
    }

    test::ModelHarness harness_;
    std::unique_ptr<VarnethApp> app_;
    QPalette palette_;
    QString styleSheet_;
    Look look_;
};

}  // namespace

TEST_F(ScenesTest, MainWindowIsTheNamedWindowOfTheRightSize) {
    app().openMainWindow();
    MainWindow* window = app().mainWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->objectName(), QStringLiteral("main"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Varneth"));
    // 1120 x 760 where it fits, at least 900 x 640; the test screen is 800
    // wide, so the window takes what the screen has and keeps clear of its
    // edges, its frame included.
    const QRect available = window->screen()->availableGeometry();
    const QMargins frame = WindowPlacement::kFrameAllowance;
    ASSERT_LT(available.width(), 1120) << "the offscreen screen is small";
    EXPECT_EQ(window->width(), available.width() - frame.left() - frame.right());
    EXPECT_EQ(window->height(), std::min(760, available.height() - frame.top() - frame.bottom()));
    EXPECT_TRUE(available.contains(window->geometry().marginsAdded(frame))) << "nothing off the screen";
    EXPECT_GE(window->geometry().top(), available.top() + 32) << "room for the title bar";
    EXPECT_EQ(window->minimumSize(), QSize(available.width() - frame.left() - frame.right(), 640));
    EXPECT_TRUE(window->isVisible());
}

TEST(WindowPlacement, WindowsFitTheScreenAndSettingsOpenOverTheMainWindow) {
    const QSize wanted(1120, 760), minimum(900, 640);
    struct Case {
        const char* name;
        QRect available;
        QRect expected;
    };
    const Case cases[] = {
        {"large screen: the default size, centred", QRect(0, 0, 1920, 1200), QRect(400, 220, 1120, 760)},
        {"1366 x 768 less a panel: as tall as the free area", QRect(0, 32, 1366, 704), QRect(123, 32, 1120, 704)},
        {"a screen to the right", QRect(1920, 0, 1280, 1024), QRect(2000, 132, 1120, 760)},
        {"smaller than the minimum: the whole free area", QRect(0, 0, 800, 600), QRect(0, 0, 800, 600)},
    };
    for (const Case& c : cases) {
        const QRect placed = WindowPlacement::fitted(wanted, minimum, c.available);
        EXPECT_EQ(placed, c.expected) << c.name;
        EXPECT_TRUE(c.available.contains(placed)) << c.name;
    }
    EXPECT_EQ(WindowPlacement::minimumWithin(minimum, QRect(0, 0, 800, 600)), QSize(800, 600));
    EXPECT_EQ(WindowPlacement::minimumWithin(minimum, QRect(0, 0, 1366, 704)), minimum);

    // The frame the window manager adds stays on the screen too: Openbox's (a
    // 20-pixel title bar, 1-pixel sides, a 5-pixel bottom border) around the
    // main window on a 1366 x 768 screen, bare, with a panel below and with
    // one above.
    const QMargins openbox(1, 20, 1, 5);
    for (const QRect& available : {QRect(0, 0, 1366, 768), QRect(0, 0, 1366, 736), QRect(0, 32, 1366, 736)}) {
        const QRect placed = WindowPlacement::fitted(wanted, minimum, WindowPlacement::contentArea(available));
        EXPECT_TRUE(available.contains(placed.marginsAdded(openbox)))
            << placed.x() << "," << placed.y() << " " << placed.width() << "x" << placed.height() << " in "
            << available.height() << " high from " << available.top();
        EXPECT_GE(placed.height(), minimum.height());
    }

    // Centred over the main window, moved no further than needed to stay on the screen.
    const QRect screen(0, 0, 1366, 768);
    EXPECT_EQ(WindowPlacement::centredOver(QSize(520, 440), QRect(100, 40, 1120, 700), screen),
              QRect(400, 170, 520, 440));
    EXPECT_EQ(WindowPlacement::centredOver(QSize(520, 440), QRect(1000, 500, 300, 200), screen),
              QRect(846, 328, 520, 440));
}

TEST_F(ScenesTest, TheSettingsWindowOpensCentredOverTheMainWindow) {
    app().openMainWindow();
    MainWindow* window = app().mainWindow();
    window->setGeometry(QRect(QPoint(10, 40), QSize(700, 700)));
    test::drainEvents();
    app().openSettings();
    test::drainEvents();
    SettingsWindow* settings = app().settingsWindow();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->frameGeometry().center(), window->frameGeometry().center());
}

TEST_F(ScenesTest, ClosedMainWindowIsMadeAgainByOpenVarneth) {
    app().openMainWindow();
    QPointer<MainWindow> first = app().mainWindow();
    first->close();
    test::drainEvents();
    EXPECT_TRUE(first.isNull()) << "a closed window is gone; the model lives on";
    EXPECT_EQ(app().mainWindow(), nullptr);
    app().openMainWindow();
    ASSERT_NE(app().mainWindow(), nullptr);
    EXPECT_TRUE(app().mainWindow()->isVisible());
    // Opening it again while it is open keeps the one window.
    MainWindow* second = app().mainWindow();
    app().openMainWindow();
    EXPECT_EQ(app().mainWindow(), second);
}

TEST_F(ScenesTest, OneSettingsWindowOpenedFromTheMenuShortcut) {
    app().openMainWindow();
    MainWindow* window = app().mainWindow();
    QAction* settings = window->findChild<QAction*>(QStringLiteral("main.settingsAction"));
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    settings->trigger();
    SettingsWindow* first = app().settingsWindow();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->objectName(), QStringLiteral("settings"));
    EXPECT_EQ(first->size(), QSize(520, 440));
    app().openSettings();
    settings->trigger();
    EXPECT_EQ(app().settingsWindow(), first);
    int settingsWindows = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QStringLiteral("settings") && w->isVisible()) ++settingsWindows;
    EXPECT_EQ(settingsWindows, 1);
}

TEST_F(ScenesTest, WithoutATrayClosingTheLastWindowQuits) {
    // The offscreen platform has no system tray.
    app();
    EXPECT_EQ(app().tray(), nullptr);
    EXPECT_TRUE(QApplication::quitOnLastWindowClosed());
}

TEST_F(ScenesTest, TrayPanelAndMainWindowShowTheOneModel) {
    app().openMainWindow();
    TrayPanel panel(app().model(), app());
    AppModel& model = harness_.model();
    stage(model).setActiveRootURL(FileUrl::fromPath("/home/me/Music"));
    stage(model).setIsPatrolling(true);
    stage(model).setPatrollingRootURL(FileUrl::fromPath("/home/me/Music"));
    stage(model).setPatrolProgress(tessik::PatrolProgress{321, "Albums"});
    const QString expected = QStringLiteral("321 paths checked so far \u00B7 Albums");
    EXPECT_EQ(panel.findChild<WrappedLabel*>(QStringLiteral("tray.progress"))->text(), expected);
    // The main window's sidebar follows the same patrol.
    auto* patrolAll = app().mainWindow()->findChild<KobbinButton*>(QStringLiteral("sidebar.patrolAll"));
    ASSERT_NE(patrolAll, nullptr);
    EXPECT_FALSE(patrolAll->isEnabled());
    // The panel's own window commands reach this application.
    panel.show();
    app().mainWindow()->close();
    test::drainEvents();
    QTest::mouseClick(panel.findChild<KobbinButton*>(QStringLiteral("tray.openVarneth")), Qt::LeftButton);
    ASSERT_NE(app().mainWindow(), nullptr);
    EXPECT_TRUE(app().mainWindow()->isVisible());
}

TEST_F(ScenesTest, ThemeSettingsRepaintEveryWindowInTheNewLook) {
    app().openMainWindow();
    // At the default size, whatever the test screen's.
    app().mainWindow()->resize(MainWindow::kDefaultSize);
    test::drainEvents();
    ThemeController& theme = app().theme();
    QSignalSpy changed(&theme, &ThemeController::changed);
    EXPECT_EQ(theme.look(), (Look{AppPaletteTheme::woodland, Appearance::light}));

    harness_.preferences->setString(QStringLiteral("paletteTheme"), QStringLiteral("ember"));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(currentLook(), (Look{AppPaletteTheme::ember, Appearance::light}));
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), AppPalette::paper(AppPaletteTheme::ember).resolve(Appearance::light));

    harness_.preferences->setString(QStringLiteral("appTheme"), QStringLiteral("dark"));
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(currentLook().appearance, Appearance::dark);
    // The window follows in place; the application palette reaches its
    // widgets through posted events, before the next paint.
    test::drainEvents();
    const QImage picture = app().mainWindow()->grab().toImage();
    // Clear of the page's scroll bar, in its margin.
    EXPECT_EQ(picture.pixelColor(picture.width() - 30, picture.height() - 3).rgb(),
              AppPalette::paper(AppPaletteTheme::ember).resolve(Appearance::dark).rgb());

    // Writing the same value again, or an unrelated key, changes nothing.
    harness_.preferences->setString(QStringLiteral("appTheme"), QStringLiteral("dark"));
    harness_.preferences->setBool(QStringLiteral("hasSeenWalkthrough"), true);
    EXPECT_EQ(changed.count(), 2);

    // Unknown values fall back: woodland, and the system's appearance (light here).
    harness_.preferences->setString(QStringLiteral("paletteTheme"), QStringLiteral("Ember"));
    harness_.preferences->setString(QStringLiteral("appTheme"), QStringLiteral("sepia"));
    EXPECT_EQ(currentLook(), (Look{AppPaletteTheme::woodland, Appearance::light}));
    harness_.preferences->setValue(QStringLiteral("paletteTheme"), QJsonValue(3));
    EXPECT_EQ(currentLook().theme, AppPaletteTheme::woodland);
}

TEST_F(ScenesTest, SystemAppearanceIsFollowedUnlessTheSettingForcesOne) {
    Appearance system = Appearance::light;
    ThemeController theme(harness_.preferences, [&] { return system; });
    QSignalSpy changed(&theme, &ThemeController::changed);
    theme.install(*qApp);
    system = Appearance::dark;
    theme.systemAppearanceChanged();
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(currentLook().appearance, Appearance::dark);
    harness_.preferences->setString(QStringLiteral("appTheme"), QStringLiteral("light"));
    EXPECT_EQ(currentLook().appearance, Appearance::light);
    system = Appearance::light;
    theme.systemAppearanceChanged();
    EXPECT_EQ(changed.count(), 2) << "a forced appearance ignores the system's changes";
}

// The style sheet speaks of menus and tooltips only, and only they go through
// the style sheet engine: every other widget keeps the plain style, which is
// much cheaper to make and lay out. The menus follow a change of look.
TEST_F(ScenesTest, MenusAndTooltipsWearTheLooksStyleSheetAndNothingElseDoes) {
    ThemeController theme(harness_.preferences, [] { return Appearance::light; });
    theme.install(*qApp);
    QLabel label(QStringLiteral("Plain"));
    label.ensurePolished();
    EXPECT_FALSE(label.style()->inherits("QStyleSheetStyle"));

    QMenu menu;
    QAction* first = menu.addAction(QStringLiteral("First"));
    menu.addAction(QStringLiteral("Second"));
    menu.ensurePolished();
    EXPECT_TRUE(menu.style()->inherits("QStyleSheetStyle"));
    const auto selectedItemColour = [&] {
        menu.setActiveAction(first);
        const QRect item = menu.actionGeometry(first);
        // Inside the item's left padding, clear of its rounded corners and text.
        return menu.grab().toImage().pixelColor(item.left() + 6, item.center().y());
    };
    const auto menuColour = [&] {
        const QRect item = menu.actionGeometry(first);
        return menu.grab().toImage().pixelColor(item.left() - 2, item.center().y());
    };
    for (const char* paletteTheme : {"woodland", "ember"}) {
        harness_.preferences->setString(QStringLiteral("paletteTheme"), QString::fromLatin1(paletteTheme));
        SCOPED_TRACE(paletteTheme);
        EXPECT_EQ(selectedItemColour().rgb(), currentLook().color(PaletteColor::fernDark).rgb());
        EXPECT_EQ(menuColour().rgb(), currentLook().color(PaletteColor::cardSurface).rgb());
    }

    QToolTip::showText(QPoint(200, 200), QStringLiteral("A tip"));
    QWidget* tip = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->inherits("QTipLabel") && widget->isVisible()) tip = widget;
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(tip->grab().toImage().pixelColor(tip->width() / 2, 2).rgb(),
              currentLook().color(PaletteColor::cardSurface).rgb());

    // Installed again while that menu and tooltip exist (the render tool and
    // tests do): they take the new look, and nothing is left dangling.
    ThemeController again(harness_.preferences, [] { return Appearance::dark; });
    again.install(*qApp);
    EXPECT_EQ(currentLook().appearance, Appearance::dark);
    EXPECT_EQ(selectedItemColour().rgb(), currentLook().color(PaletteColor::fernDark).rgb());
    EXPECT_EQ(tip->grab().toImage().pixelColor(tip->width() / 2, 2).rgb(),
              currentLook().color(PaletteColor::cardSurface).rgb());
    QToolTip::hideText();
}


// The menu bar's overflow icon is read only when it is drawn, and then it is
// Fusion's own.
TEST_F(ScenesTest, MenuBarOverflowIconIsFusionsOnceDrawn) {
    ThemeController theme(harness_.preferences, [] { return Appearance::light; });
    theme.install(*qApp);
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    const auto picture = [](const QIcon& icon, QIcon::Mode mode) {
        return icon.pixmap(QSize(16, 16), mode).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    };
    for (const QStyle::StandardPixmap which :
         {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton}) {
        const QIcon icon = QApplication::style()->standardIcon(which);
        ASSERT_FALSE(icon.isNull()) << which;
        EXPECT_FALSE(picture(icon, QIcon::Normal).isNull()) << which;
        for (const QIcon::Mode mode : {QIcon::Normal, QIcon::Disabled})
            EXPECT_EQ(picture(icon, mode), picture(fusion->standardIcon(which), mode)) << which << " mode " << mode;
    }
}
