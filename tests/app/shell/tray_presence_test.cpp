/*
 * Tests how the application reacts when a tray host appears and disappears on a private D-Bus
 * session bus. TrayHost registers or drops the StatusNotifier watcher name. TrayPresence watches
 * for that name, or asks a fallback callback, and emits availableChanged. VarnethApp, given the
 * presence through its options, adds or removes its tray icon, switches quit-on-last-window-closed
 * and rewords the settings caption. The fixture skips when no dbus-daemon runs, and it saves and
 * restores the application-wide palette, style sheet, look and quit setting.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusConnectionInterface>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

#include "model/app_model.h"
#include "platform/tray_presence.h"
#include "private_bus.h"
#include "shell/tray_icon.h"
#include "shell/varneth_app.h"
#include "shell/windows.h"
#include "support/app/event_loop.h"
#include "support/app/model_harness.h"
#include "ui/animations.h"
#include "ui/theme_controller.h"

using namespace varneth;

namespace {

// A tray host's StatusNotifier watcher on a private session bus, which can
// come and go as a panel that restarts does.
class TrayHost {
public:
    // Each host has its own named connection, so registering and dropping the watcher service
    // looks like a restarting panel to any observer.
    explicit TrayHost(test::PrivateBus& bus, const QString& name) : connection_(bus.connect(name)) {}
    bool start() { return connection_.registerService(QString::fromLatin1(TrayPresence::watcherService)); }
    bool stop() { return connection_.unregisterService(QString::fromLatin1(TrayPresence::watcherService)); }

private:
    QDBusConnection connection_;
};

// Spins the event loop for up to 5000 ms until the condition holds, because bus name changes
// arrive asynchronously.
bool waitFor(const std::function<bool()>& condition) { return QTest::qWaitFor(condition, 5000); }

class TrayComesAndGoes : public ::testing::Test {
protected:
    void SetUp() override {
        if (!bus_.isRunning()) GTEST_SKIP() << "dbus-daemon is not installed";
        Animations::setEnabled(false);
        palette_ = QApplication::palette();
        styleSheet_ = qApp->styleSheet();
        look_ = currentLook();
        quitOnClose_ = QApplication::quitOnLastWindowClosed();
    }
    void TearDown() override {
        // The app is destroyed before the presence it points to. Pending events are then drained
        // so deferred work finishes before the global settings are restored.
        app_.reset();
        presence_.reset();
        test::drainEvents();
        qApp->setStyleSheet(styleSheet_);
        QApplication::setPalette(palette_);
        setCurrentLook(look_);
        QApplication::setQuitOnLastWindowClosed(quitOnClose_);
        Animations::setEnabled(true);
    }

    // The application over a presence that sees only the private bus.
    VarnethApp& app() {
        if (!app_) {
            // Built lazily, so a test can start the host before the app exists. The fallback
            // always returns false, so only the watcher decides whether a tray is available.
            presence_ = std::make_unique<TrayPresence>(bus_.connect(QStringLiteral("varneth")), [] { return false; }, 0);
            VarnethApp::Options options;
            options.trayPresence = presence_.get();
            app_ = std::make_unique<VarnethApp>(*qApp, harness_.preferences, harness_.model(), nullptr, options);
        }
        return *app_;
    }

    QString launchCaption() const {
        auto* caption = app_->settingsWindow()->findChild<QLabel*>(QStringLiteral("settings.launchCaption"));
        // Returns an empty string when the caption label is absent.
        return caption ? caption->text() : QString();
    }

    test::PrivateBus bus_;
    // Declared after bus_, so member order makes the bus exist before the host connects to it.
    TrayHost host_{bus_, QStringLiteral("trayHost")};
    test::ModelHarness harness_;
    std::unique_ptr<TrayPresence> presence_;
    std::unique_ptr<VarnethApp> app_;
    QPalette palette_;
    QString styleSheet_;
    Look look_;
    bool quitOnClose_ = true;
};

// The spy sees three changes (up, down, up), and the second carries false. The second presence
// only notices its callback turning true when recheck is called, because no bus event prompts it.
TEST_F(TrayComesAndGoes, ThePresenceFollowsTheWatcherThroughARestart) {
    TrayPresence presence(bus_.connect(QStringLiteral("observer")), [] { return false; }, 0);
    EXPECT_FALSE(presence.available());
    QSignalSpy spy(&presence, &TrayPresence::availableChanged);
    ASSERT_TRUE(host_.start());
    ASSERT_TRUE(waitFor([&] { return presence.available(); }));
    ASSERT_TRUE(host_.stop());
    ASSERT_TRUE(waitFor([&] { return !presence.available(); }));
    ASSERT_TRUE(host_.start());
    ASSERT_TRUE(waitFor([&] { return presence.available(); }));
    ASSERT_EQ(spy.count(), 3);
    EXPECT_EQ(spy.at(1).at(0).toBool(), false);
    // A tray Qt finds without a watcher (an XEmbed tray) counts too.
    host_.stop();
    ASSERT_TRUE(waitFor([&] { return !presence.available(); }));
    bool xembed = false;
    TrayPresence other(bus_.connect(QStringLiteral("observer2")), [&] { return xembed; }, 0);
    EXPECT_FALSE(other.available());
    xembed = true;
    other.recheck();
    EXPECT_TRUE(other.available());
}

TEST_F(TrayComesAndGoes, WhenTheTrayHostEndsClosingTheWindowQuitsAndWhenItReturnsSoDoesTheIcon) {
    ASSERT_TRUE(host_.start());
    app().showAtStart(false);
    ASSERT_NE(app().tray(), nullptr);
    EXPECT_FALSE(QApplication::quitOnLastWindowClosed());
    EXPECT_TRUE(app().hasTray());
    app().openSettings();
    EXPECT_EQ(launchCaption(), QStringLiteral("The Kobbin in the tray keeps watch without the window open."));

    ASSERT_TRUE(host_.stop());
    // Losing the watcher removes the icon and makes closing the last window quit the app.
    ASSERT_TRUE(waitFor([&] { return app().tray() == nullptr; }));
    EXPECT_TRUE(QApplication::quitOnLastWindowClosed());
    EXPECT_FALSE(app().hasTray());
    // The settings no longer promise what this desktop cannot do.
    EXPECT_EQ(launchCaption(), QStringLiteral("This desktop shows no tray icons, so Varneth opens its window at "
                                              "login and closing the window quits it."));

    ASSERT_TRUE(host_.start());
    ASSERT_TRUE(waitFor([&] { return app().tray() != nullptr; }));
    EXPECT_FALSE(QApplication::quitOnLastWindowClosed());
}

TEST_F(TrayComesAndGoes, AWindowComesBackWhenTheTrayGoesWhileNoneIsShown) {
    ASSERT_TRUE(host_.start());
    app().showAtStart(true);
    // Started at login with a tray: only the tray icon.
    EXPECT_EQ(app().mainWindow(), nullptr);
    ASSERT_NE(app().tray(), nullptr);
    ASSERT_TRUE(host_.stop());
    // Nothing would be left to reach Varneth by.
    ASSERT_TRUE(waitFor([&] { return app().mainWindow() && app().mainWindow()->isVisible(); }));
}

// No host is started here, so the presence never becomes available.
TEST_F(TrayComesAndGoes, AStartAtLoginWithoutATrayOpensTheMainWindow) {
    app().showAtStart(true);
    EXPECT_EQ(app().tray(), nullptr);
    ASSERT_NE(app().mainWindow(), nullptr);
    EXPECT_TRUE(app().mainWindow()->isVisible());
    EXPECT_TRUE(QApplication::quitOnLastWindowClosed());
}

}  // namespace
