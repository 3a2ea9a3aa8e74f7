/*
 * Tests how the desktop's colour scheme is read. Pure checks cover how portal values and window
 * colours map to appearances; the rest runs PortalAppearance against a fake settings portal on a
 * private bus. The fixture exports the fake on its own thread, takes the portal's well-known name
 * and sends SettingChanged from the portal's connection. Each test builds the reader on a separate
 * connection, so its first read happens during construction and later changes arrive through the
 * event loop. Tests needing the bus skip when no dbus-daemon runs.
 */
#include <gtest/gtest.h>

#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QPalette>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>

#include "platform/appearance_portal.h"
#include "private_bus.h"
#include "support/app/event_loop.h"

using namespace varneth;

namespace {

// The desktop portal's settings interface, as much of it as we read. It lives
// on its own thread so the reader's blocking call can be answered.
class FakePortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    // Colour-scheme value the fake answers with; it is set from the test thread and read on the
    // portal's thread.
    std::atomic<uint> scheme{1};
    // False makes ReadOne fail with UnknownMethod, so the reader has to fall back to Read.
    std::atomic<bool> hasReadOne{true};

public Q_SLOTS:
    QDBusVariant ReadOne(const QString& nameSpace, const QString& key) {
        if (!hasReadOne) {
            // With sendErrorReply, QtDBus sends this error in place of the reply, and the empty
            // return value is ignored.
            sendErrorReply(QDBusError::UnknownMethod, QStringLiteral("no ReadOne in this version"));
            return {};
        }
        return answer(nameSpace, key);
    }
    // The older method wraps the value in one more variant.
    QDBusVariant Read(const QString& nameSpace, const QString& key) {
        return QDBusVariant(QVariant::fromValue(answer(nameSpace, key)));
    }
private:
    QDBusVariant answer(const QString& nameSpace, const QString& key) {
        // Only this one namespace and key pair is answered; any other request gets a NotFound
        // error.
        if (nameSpace != QStringLiteral("org.freedesktop.appearance") || key != QStringLiteral("color-scheme")) {
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("no such key"));
            return {};
        }
        // For example, scheme 1 goes out as a uint, which appearanceFromColorScheme maps to dark.
        return QDBusVariant(QVariant::fromValue(uint(scheme)));
    }
};

class PortalAppearanceTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!bus_.isRunning()) GTEST_SKIP() << "dbus-daemon is not installed";
    }
    void TearDown() override {
        if (portal_) {
            // deleteLater is queued to the portal's thread because the object lives there. quit
            // and wait then stop that thread before thread_ itself is destroyed.
            QMetaObject::invokeMethod(portal_, "deleteLater");
            thread_.quit();
            thread_.wait();
        }
    }

    void startPortal(uint scheme, bool hasReadOne = true) {
        portal_ = new FakePortal;
        portal_->scheme = scheme;
        portal_->hasReadOne = hasReadOne;
        // Each call opens a named connection on the private bus; this one is the portal's side.
        service_ = bus_.connect(QStringLiteral("portal"));
        // Registered before the move, so the helpers QtDBus hangs on it move along.
        ASSERT_TRUE(service_.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), portal_,
                                            QDBusConnection::ExportAllSlots));
        // Moving the object and starting the thread lets the portal answer while the reader blocks
        // on its call on the test thread.
        portal_->moveToThread(&thread_);
        thread_.start();
        // The well-known name is taken only after the object is exported and its thread runs.
        ASSERT_TRUE(service_.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
    }

    // The portal's change signal, sent from the portal's connection.
    void announce(const QString& nameSpace, const QString& key, uint value) {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                                         QStringLiteral("org.freedesktop.portal.Settings"),
                                                         QStringLiteral("SettingChanged"));
        // The value goes as a D-Bus variant, as the third argument of SettingChanged.
        signal << nameSpace << key << QVariant::fromValue(QDBusVariant(QVariant::fromValue(value)));
        ASSERT_TRUE(service_.send(signal));
    }

    test::PrivateBus bus_;
    // Unconnected until startPortal assigns a connection, so announce is only valid after
    // startPortal.
    QDBusConnection service_{QString()};
    QThread thread_;
    FakePortal* portal_ = nullptr;
};

}  // namespace

TEST(ColorScheme, PortalValuesMapToAppearances) {
    EXPECT_EQ(appearanceFromColorScheme(QVariant::fromValue(uint(1))), Appearance::dark);
    EXPECT_EQ(appearanceFromColorScheme(QVariant::fromValue(uint(2))), Appearance::light);
    // 0 reads as light. An unknown 3, the string "1" and an empty QVariant all give nullopt, so
    // only uint values 0 to 2 count.
    EXPECT_EQ(appearanceFromColorScheme(QVariant::fromValue(uint(0))), Appearance::light);
    EXPECT_EQ(appearanceFromColorScheme(QVariant::fromValue(uint(3))), std::nullopt);
    EXPECT_EQ(appearanceFromColorScheme(QVariant::fromValue(QStringLiteral("1"))), std::nullopt);
    EXPECT_EQ(appearanceFromColorScheme(QVariant()), std::nullopt);
    // Two nested variants, the shape Read returns, are unwrapped down to the uint, here 1 for
    // dark.
    const QVariant nested = QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(uint(1)))));
    EXPECT_EQ(appearanceFromColorScheme(nested), Appearance::dark);
}

TEST(ColorScheme, FallbackFollowsTheWindowColoursLightness) {
    // A dark window colour such as (30, 30, 30) reads as dark, and (239, 239, 239) as light.
    EXPECT_EQ(appearanceFromWindowColor(QColor(30, 30, 30)), Appearance::dark);
    EXPECT_EQ(appearanceFromWindowColor(QColor(239, 239, 239)), Appearance::light);
}

TEST(PortalAppearanceNoBus, WithoutASessionBusThePaletteDecides) {
    // The socket path does not exist, so the connection fails; the reader must still build and
    // fall back to the palette.
    const QDBusConnection none = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                                               QStringLiteral("no-bus"));
    ASSERT_FALSE(none.isConnected());
    PortalAppearance appearance(none);
    EXPECT_FALSE(appearance.hasPortalValue());
    EXPECT_EQ(appearance.current(),
              appearanceFromWindowColor(QGuiApplication::palette().color(QPalette::Active, QPalette::Window)));
    // Drops the named failed connection so the name does not linger.
    QDBusConnection::disconnectFromBus(QStringLiteral("no-bus"));
}

TEST_F(PortalAppearanceTest, WithoutAPortalThePaletteDecides) {
    PortalAppearance appearance(bus_.connect(QStringLiteral("reader")));
    // No portal name is on the bus; draining events lets any late answer arrive before the check.
    test::drainEvents();
    EXPECT_FALSE(appearance.hasPortalValue());
    EXPECT_EQ(appearance.current(),
              appearanceFromWindowColor(QGuiApplication::palette().color(QPalette::Active, QPalette::Window)));
}

TEST_F(PortalAppearanceTest, ReadsThePortalAtOnceAndFollowsItsChanges) {
    startPortal(1);
    PortalAppearance appearance(bus_.connect(QStringLiteral("reader")));
    // No waiting is needed, because the constructor's blocking read has already answered.
    EXPECT_TRUE(appearance.hasPortalValue());
    EXPECT_EQ(appearance.current(), Appearance::dark);

    QSignalSpy changed(&appearance, &PortalAppearance::changed);
    // Other settings and values we do not know change nothing.
    announce(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("accent-color"), 2);
    announce(QStringLiteral("org.gnome.desktop.interface"), QStringLiteral("color-scheme"), 2);
    announce(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 9);
    // All four signals come from one connection and arrive in order. So once a change is seen, the
    // other key, the other namespace and the unknown value 9 were already handled, and a count of
    // 1 shows that none of them emitted.
    announce(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return changed.count() > 0; }, 10000));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(appearance.current(), Appearance::light);

    // Going back to 1 emits a second change and restores dark.
    announce(QStringLiteral("org.freedesktop.appearance"), QStringLiteral("color-scheme"), 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return changed.count() > 1; }, 10000));
    EXPECT_EQ(appearance.current(), Appearance::dark);
}

TEST_F(PortalAppearanceTest, OlderPortalsAreReadThroughRead) {
    // ReadOne answers UnknownMethod, so dark can only come through Read's doubly wrapped value.
    startPortal(1, /*hasReadOne=*/false);
    PortalAppearance appearance(bus_.connect(QStringLiteral("reader")));
    EXPECT_TRUE(appearance.hasPortalValue());
    EXPECT_EQ(appearance.current(), Appearance::dark);
}

#include "appearance_portal_test.moc"
