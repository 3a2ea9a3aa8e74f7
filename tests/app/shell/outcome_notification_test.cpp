/*
 * Checks where the outcome of a Desktop tidy started from the tray is told: as a desktop
 * notification over a private D-Bus when no window is shown, or as the page's banner when one is.
 * FakeNotifications is exported on its own connection under the standard notifications name and
 * path; it records each Notify call and answers a press by sending ActionInvoked with that
 * notification's id and action key. The fixture builds the app lazily, giving it a DesktopNotifier
 * on a second connection to the same bus. A test that wants the service present therefore calls
 * startNotifications before app(). SetUp saves the palette, style sheet and look, and TearDown
 * restores them once the app and notifier are gone.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QTest>

#include "../model/file_action_fixture.h"
#include "actions/stash_operation.h"
#include "actions/stash_service.h"
#include "foundation/file_url.h"
#include "model/app_model.h"
#include "model/app_model_stager.h"
#include "model/file_actions.h"
#include "platform/desktop_notifier.h"
#include "private_bus.h"
#include "shell/outcome_notice.h"
#include "shell/sweep_view.h"
#include "shell/tray_panel.h"
#include "shell/varneth_app.h"
#include "shell/windows.h"
#include "ui/animations.h"
#include "ui/patrol_section.h"
#include "ui/theme_controller.h"

using namespace varneth;

namespace {

// A notification service on a private bus: keeps what it was sent and presses
// buttons as a user would.
class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    // Keeps the service's own connection, so that press sends ActionInvoked from the same bus name
    // that the Notify calls reached.
    explicit FakeNotifications(QDBusConnection bus) : bus_(std::move(bus)) {}

    struct Sent {
        uint id;
        QString summary;
        QString body;
        QStringList actions;
    };
    // One entry per Notify call, in the order they arrive; the tests wait on its size because the
    // calls come asynchronously over the bus.
    std::vector<Sent> sent;

    void press(uint id, const QString& key) {
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                         QStringLiteral("org.freedesktop.Notifications"),
                                                         QStringLiteral("ActionInvoked"));
        signal << id << key;
        bus_.send(signal);
    }

public Q_SLOTS:
    // The unused parameters are the app name, icon, hints and timeout. A nonzero replacesId keeps
    // that id; otherwise ids count up from 1, so the first notification gets 1. Every call is
    // recorded, replacements included.
    uint Notify(const QString&, uint replacesId, const QString&, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap&, int) {
        const uint id = replacesId != 0 ? replacesId : ++lastId_;
        sent.push_back({id, summary, body, actions});
        return id;
    }

private:
    QDBusConnection bus_;
    uint lastId_ = 0;
};

class OutcomeWhereTheUserIs : public test::FileActionTest {
protected:
    void SetUp() override {
        // Skips the test when the private bus daemon is not running.
        if (!bus_.isRunning()) GTEST_SKIP() << "dbus-daemon is not installed";
        Animations::setEnabled(false);
        // Saved before any app exists, so that TearDown can put back whatever palette, style sheet
        // or look the app changed.
        palette_ = QApplication::palette();
        styleSheet_ = qApp->styleSheet();
        look_ = currentLook();
        harness.dir.makeDir("home/Desktop");
        // Grants the whole home folder so the Desktop inside it can be tidied, then publishes the
        // grants to the model.
        stage(model()).grantStore()->grant(tessik::FileUrl::fromPath(home, true));
        harness.publishGrants();
        write("Desktop/invoice.pdf");
        write("Desktop/notes.txt");
    }
    void TearDown() override {
        // The app receives the notifier only as a raw pointer through Options, so the app is
        // destroyed first. Draining events then lets deferred deletions run before the look is
        // restored.
        app_.reset();
        notifier_.reset();
        test::drainEvents();
        qApp->setStyleSheet(styleSheet_);
        QApplication::setPalette(palette_);
        setCurrentLook(look_);
        Animations::setEnabled(true);
    }

    void startNotifications() {
        // Registers the object path before claiming the name, so any client that finds the name
        // can already reach the path.
        ASSERT_TRUE(serviceConnection_.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service_,
                                                      QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(serviceConnection_.registerService(QStringLiteral("org.freedesktop.Notifications")));
    }

    VarnethApp& app() {
        if (!app_) {
            // Uses a connection separate from the service's, so the app's calls cross the bus like
            // a real client's. useTray false keeps a tray icon out of the tests.
            notifier_ = std::make_unique<DesktopNotifier>(bus_.connect(QStringLiteral("varneth")));
            VarnethApp::Options options;
            options.useTray = false;
            options.notifier = notifier_.get();
            app_ = std::make_unique<VarnethApp>(*qApp, harness.preferences, model(), nullptr, options);
        }
        return *app_;
    }

    // "Tidy my Desktop" from the tray, the stash run to its end.
    void tidyFromTheTray() {
        TrayCommands commands(model(), app());
        commands.tidyDesktop();
        harness.settle();
        test::drainEvents();
    }

    bool onDesktop(const char* name) const { return test::exists(path(std::string("Desktop/") + name)); }

    test::PrivateBus bus_;
    // Declared after bus_ and before service_: members are built in declaration order, and each
    // one needs the member before it.
    QDBusConnection serviceConnection_ = bus_.connect(QStringLiteral("notifications"));
    FakeNotifications service_{serviceConnection_};
    std::unique_ptr<DesktopNotifier> notifier_;
    std::unique_ptr<VarnethApp> app_;
    QPalette palette_;
    QString styleSheet_;
    Look look_;
};

TEST_F(OutcomeWhereTheUserIs, ATrayTidyWithNoWindowIsNotifiedAndPutBackThroughTheNotification) {
    startNotifications();
    app();
    tidyFromTheTray();
    ASSERT_FALSE(onDesktop("invoice.pdf"));
    // The notification arrives asynchronously, so the test waits up to five seconds for it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !service_.sent.empty(); }, 5000));
    ASSERT_EQ(service_.sent.size(), 1u);
    EXPECT_EQ(service_.sent[0].summary, QStringLiteral("Varneth"));
    EXPECT_EQ(service_.sent[0].body, *model().lastActionMessage());
    // The actions list alternates key and label, so this is exactly one button, keyed put-back.
    EXPECT_EQ(service_.sent[0].actions, (QStringList{QStringLiteral("put-back"), QStringLiteral("Put everything back")}));

    service_.press(service_.sent[0].id, QStringLiteral("put-back"));
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // Settles inside the wait so that the put-back work started by the signal gets to run.
            harness.settle();
            return onDesktop("invoice.pdf") && onDesktop("notes.txt");
        },
        5000));
    EXPECT_FALSE(model().lastStashOperation());
    // The put-back's own outcome is said too, without a button.
    ASSERT_TRUE(QTest::qWaitFor([&] { return service_.sent.size() == 2; }, 5000));
    EXPECT_EQ(service_.sent[1].body, QStringLiteral("Put everything back."));
    EXPECT_TRUE(service_.sent[1].actions.isEmpty());
}

TEST_F(OutcomeWhereTheUserIs, APutBackPressedAfterItsTidyIsGoneSaysSoAndChangesNothing) {
    startNotifications();
    app();
    tidyFromTheTray();
    ASSERT_TRUE(QTest::qWaitFor([&] { return service_.sent.size() == 1; }, 5000));
    // Put back from elsewhere; then a new tidy moves the files again.
    model().fileActions().undoLastStash();
    harness.settle();
    ASSERT_TRUE(onDesktop("invoice.pdf"));
    write("Desktop/later.txt");
    model().fileActions().tidyDesktop();
    harness.settle();
    const auto record = model().lastStashOperation();
    ASSERT_TRUE(record);

    // Presses the first notification's button, although its tidy was already put back and a newer
    // tidy has replaced it.
    service_.press(service_.sent[0].id, QStringLiteral("put-back"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return service_.sent.size() == 2; }, 5000));
    EXPECT_EQ(service_.sent[1].body, OutcomeNotices::putBackGone());
    harness.settle();
    EXPECT_FALSE(onDesktop("later.txt"));
    EXPECT_FALSE(onDesktop("invoice.pdf"));
    ASSERT_TRUE(model().lastStashOperation());
    // The newer tidy's record is left as it was.
    EXPECT_EQ(model().lastStashOperation()->moved, record->moved);
}

TEST_F(OutcomeWhereTheUserIs, WithAWindowShownTheBannerOnItsPageSaysItAndNoNotificationIsSent) {
    startNotifications();
    app().openMainWindow();
    auto* sweep = app().mainWindow()->findChild<SweepView*>();
    ASSERT_NE(sweep, nullptr);
    ASSERT_EQ(sweep->currentPageKind(), PageKind::territories);
    tidyFromTheTray();
    auto* banner = sweep->findChild<StatusBannerView*>(QStringLiteral("banner.lastAction"));
    ASSERT_NE(banner, nullptr);
    EXPECT_TRUE(banner->isVisible());
    EXPECT_EQ(banner->message(), *model().lastActionMessage());
    // Gives any notification time to arrive before checking that none did.
    QTest::qWait(200);
    EXPECT_TRUE(service_.sent.empty());
}

TEST_F(OutcomeWhereTheUserIs, WithoutANotificationServiceTheBannerAloneSaysIt) {
    // startNotifications is not called here, so nothing owns the notifications name on the bus.
    app();
    tidyFromTheTray();
    QTest::qWait(200);
    EXPECT_FALSE(onDesktop("invoice.pdf"));
    app().openMainWindow();
    auto* banner = app().mainWindow()->findChild<StatusBannerView*>(QStringLiteral("banner.lastAction"));
    ASSERT_NE(banner, nullptr);
    EXPECT_TRUE(banner->isVisible());
}

}  // namespace

#include "outcome_notification_test.moc"
