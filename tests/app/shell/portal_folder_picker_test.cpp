/*
 * Tests PortalFolderPicker against a fake desktop portal on a private D-Bus bus, and its fallback
 * to another FolderPicker when no portal is registered. FakeFileChooser exports OpenFile, records
 * the title and options, returns a request path, and then emits a Response signal on that path
 * carrying the code and URIs the test set. pick starts a request, waits for its completion, then
 * waits a little longer so that a second completion would be counted. The fixture skips each test
 * when the private bus is not running.
 */
#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QTest>

#include "model/folder_picker.h"
#include "platform/portal_folder_picker.h"
#include "private_bus.h"

using namespace varneth;

namespace {

// The desktop portal's file chooser on a private bus: records each request
// and answers it as the test says.
class FakeFileChooser : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.FileChooser")
public:
    // The connection is kept to send the Response signal later.
    explicit FakeFileChooser(QDBusConnection bus) : bus_(std::move(bus)) {}

    // Response code and URIs sent back; the tests expect a folder only from code 0 with a local
    // file URI.
    uint response = 0;
    QStringList uris;
    QString title;
    QVariantMap options;
    int calls = 0;

public Q_SLOTS:
    QDBusObjectPath OpenFile(const QString&, const QString& dialogTitle, const QVariantMap& dialogOptions,
                             const QDBusMessage& message) {
        ++calls;
        title = dialogTitle;
        options = dialogOptions;
        // The path is the caller's unique name without its leading character, with dots turned
        // into underscores, then the handle_token option: sender :1.5 and token t1 give
        // .../request/1_5/t1, the path the picker has to listen on.
        QString sender = message.service().mid(1);
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        const QString path = QStringLiteral("/org/freedesktop/portal/desktop/request/") + sender + QLatin1Char('/') +
                             dialogOptions.value(QStringLiteral("handle_token")).toString();
        // The answer comes later, as the user picks.
        QMetaObject::invokeMethod(
            this,
            [this, path] {
                QDBusMessage signal = QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.portal.Request"),
                                                                 QStringLiteral("Response"));
                QVariantMap results;
                // uris is left out of the results when empty, which the no-uris case relies on.
                if (!uris.isEmpty()) results.insert(QStringLiteral("uris"), uris);
                signal << response << results;
                bus_.send(signal);
            },
            Qt::QueuedConnection);
        return QDBusObjectPath(path);
    }

private:
    QDBusConnection bus_;
};

// Stands in for Qt's dialog where there is no portal.
class RecordingPicker : public FolderPicker {
public:
    void pickFolder(const FolderPickerRequest& request, Completion done) override {
        requests.push_back(request);
        // Completes at once with the stored answer.
        done(answer);
    }
    std::vector<FolderPickerRequest> requests;
    std::optional<tessik::FileUrl> answer;
};

FolderPickerRequest realmRequest() {
    FolderPickerRequest request;
    request.message = QStringLiteral("Choose a disk or folder for Varneth to patrol.");
    request.prompt = QStringLiteral("Grant the Desktop");
    request.directoryURL = tessik::FileUrl::fromPath("/home/me/Desktop", true);
    return request;
}

struct Answer {
    int calls = 0;
    std::optional<tessik::FileUrl> folder;
};

Answer pick(FolderPicker& picker, const FolderPickerRequest& request) {
    // Shared so the completion can still write to it if it fires after this function returns.
    auto answer = std::make_shared<Answer>();
    picker.pickFolder(request, [answer](std::optional<tessik::FileUrl> folder) {
        ++answer->calls;
        answer->folder = std::move(folder);
    });
    (void)QTest::qWaitFor([&] { return answer->calls > 0; }, 5000);
    QTest::qWait(50);  // a second completion would show here
    return *answer;
}

class PortalFolderPickerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!bus_.isRunning()) GTEST_SKIP() << "dbus-daemon is not installed";
    }
    // Puts the portal on the bus.
    void startPortal() {
        // Registers at the picker's own path and service names; tests that skip this run with no
        // portal on the bus.
        ASSERT_TRUE(portalConnection_.registerObject(QString::fromLatin1(PortalFolderPicker::path), &chooser_,
                                                     QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(portalConnection_.registerService(QString::fromLatin1(PortalFolderPicker::service)));
    }

    test::PrivateBus bus_;
    // Members are initialised in declaration order, so the bus exists before this connection, and
    // the connection before the chooser copies it.
    QDBusConnection portalConnection_ = bus_.connect(QStringLiteral("portal"));
    FakeFileChooser chooser_{portalConnection_};
    std::shared_ptr<RecordingPicker> fallback_ = std::make_shared<RecordingPicker>();
};

TEST_F(PortalFolderPickerTest, ThePortalsChooserIsAskedForOneFolderAtTheStartFolder) {
    startPortal();
    PortalFolderPicker picker(bus_.connect(QStringLiteral("app")), fallback_);
    // The URI is percent-encoded; the picker is expected to return the decoded path, with a space.
    chooser_.uris = {QStringLiteral("file:///home/me/My%20Desktop")};
    const Answer answer = pick(picker, realmRequest());
    EXPECT_EQ(answer.calls, 1);
    ASSERT_TRUE(answer.folder);
    EXPECT_EQ(answer.folder->path(), "/home/me/My Desktop");
    EXPECT_TRUE(fallback_->requests.empty());
    EXPECT_EQ(chooser_.title, realmRequest().message);
    EXPECT_EQ(chooser_.options.value(QStringLiteral("directory")).toBool(), true);
    EXPECT_EQ(chooser_.options.value(QStringLiteral("multiple")).toBool(), false);
    EXPECT_EQ(chooser_.options.value(QStringLiteral("accept_label")).toString(), QStringLiteral("Grant the Desktop"));
    // current_folder goes out as bytes with a terminating NUL: 17 bytes for the 16-character path.
    EXPECT_EQ(chooser_.options.value(QStringLiteral("current_folder")).toByteArray(),
              QByteArray("/home/me/Desktop\0", 17));
}

TEST_F(PortalFolderPickerTest, ACancelOrAnAnswerWithoutALocalFolderChoosesNothing) {
    startPortal();
    PortalFolderPicker picker(bus_.connect(QStringLiteral("app")), fallback_);
    struct Case {
        const char* name;
        uint response;
        QStringList uris;
    };
    // Codes 1 and 2 give nothing even with a URI, and code 0 gives nothing without a URI or with a
    // non-file scheme; each case still completes exactly once.
    const Case cases[] = {
        {"cancelled", 1, {QStringLiteral("file:///home/me")}},
        {"ended otherwise", 2, {}},
        {"no uris", 0, {}},
        {"not a local file", 0, {QStringLiteral("sftp://host/home/me")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        chooser_.response = c.response;
        chooser_.uris = c.uris;
        const Answer answer = pick(picker, realmRequest());
        EXPECT_EQ(answer.calls, 1);
        EXPECT_FALSE(answer.folder);
    }
    EXPECT_TRUE(fallback_->requests.empty());
}

TEST_F(PortalFolderPickerTest, WithoutAPortalQtsDialogIsAskedTheSameRequest) {
    PortalFolderPicker picker(bus_.connect(QStringLiteral("app")), fallback_);
    fallback_->answer = tessik::FileUrl::fromPath("/home/me/Music");
    // Two rounds show that a second request also goes to the fallback.
    for (int round = 0; round < 2; ++round) {
        const Answer answer = pick(picker, realmRequest());
        EXPECT_EQ(answer.calls, 1);
        EXPECT_EQ(answer.folder, fallback_->answer);
    }
    ASSERT_EQ(fallback_->requests.size(), 2u);
    // The fallback gets a request equal to the one passed in.
    EXPECT_EQ(fallback_->requests[0], realmRequest());
    EXPECT_EQ(chooser_.calls, 0);
}

}  // namespace

#include "portal_folder_picker_test.moc"
