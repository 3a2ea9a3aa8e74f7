#include <gtest/gtest.h>

#include <QDBusConnection>
#include <QStringList>
#include <QTest>
#include <QUrl>

#include <memory>
#include <string>
#include <vector>

#include "foundation/file_url.h"
#include "platform/dbus_revealer.h"
#include "private_bus.h"

using namespace varneth;

namespace {

// A file manager on a private bus that keeps what it was asked to show.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    std::vector<QStringList> shown;

public Q_SLOTS:
    void ShowItems(const QStringList& uris, const QString&) { shown.push_back(uris); }
};

// What one reveal did: the folders opened instead, and the failures told.
struct Outcome {
    std::vector<QUrl> foldersOpened;
    int failures = 0;
};

class DBusRevealerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!bus_.isRunning()) GTEST_SKIP() << "dbus-daemon is not installed";
    }
    void startFileManager() {
        ASSERT_TRUE(managerConnection_.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager_,
                                                      QDBusConnection::ExportAllSlots));
        ASSERT_TRUE(managerConnection_.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    }
    // Reveals `items` on `bus` with a folder handler that starts or not, and
    // waits for the desktop's answer.
    Outcome reveal(const QDBusConnection& bus, const std::vector<tessik::FileUrl>& items, bool handlerStarts) {
        auto outcome = std::make_shared<Outcome>();
        DBusRevealer revealer(bus, [outcome, handlerStarts](const QUrl& folder) {
            outcome->foldersOpened.push_back(folder);
            return handlerStarts;
        });
        revealer.reveal(items, [outcome] { ++outcome->failures; });
        (void)QTest::qWaitFor([&] { return !outcome->foldersOpened.empty() || !manager_.shown.empty(); }, 5000);
        QTest::qWait(50);  // a second answer would show here
        return *outcome;
    }

    test::PrivateBus bus_;
    QDBusConnection managerConnection_ = bus_.connect(QStringLiteral("manager"));
    FakeFileManager manager_;
};

const std::vector<tessik::FileUrl> kItems{tessik::FileUrl::fromPath("/home/me/Videos/holiday 1.mov"),
                                          tessik::FileUrl::fromPath("/home/me/Videos/Trips", true)};

TEST_F(DBusRevealerTest, TheFileManagerShowsTheItemsSelected) {
    startFileManager();
    const Outcome outcome = reveal(bus_.connect(QStringLiteral("app")), kItems, false);
    ASSERT_EQ(manager_.shown.size(), 1u);
    EXPECT_EQ(manager_.shown[0], QStringList({QStringLiteral("file:///home/me/Videos/holiday%201.mov"),
                                              QStringLiteral("file:///home/me/Videos/Trips")}));
    EXPECT_TRUE(outcome.foldersOpened.empty());
    EXPECT_EQ(outcome.failures, 0);
}

// Without a file manager the first item's folder is opened instead; only when
// that cannot start either is the reveal told that nothing showed.
TEST_F(DBusRevealerTest, WithoutAFileManagerTheFolderOpensOrTheFailureIsTold) {
    struct Case {
        const char* name;
        bool connected;
        bool handlerStarts;
        int failures;
    };
    const Case cases[] = {
        {"no file manager, a folder handler", true, true, 0},
        {"no file manager, no folder handler", true, false, 1},
        {"no session bus, a folder handler", false, true, 0},
        {"no session bus, no folder handler", false, false, 1},
    };
    for (const Case& c : cases) {
        const QDBusConnection bus = c.connected ? bus_.connect(QString::fromLatin1(c.name))
                                                : QDBusConnection(QStringLiteral("never connected"));
        const Outcome outcome = reveal(bus, kItems, c.handlerStarts);
        ASSERT_EQ(outcome.foldersOpened.size(), 1u) << c.name;
        EXPECT_EQ(outcome.foldersOpened[0], QUrl::fromLocalFile(QStringLiteral("/home/me/Videos"))) << c.name;
        EXPECT_EQ(outcome.failures, c.failures) << c.name;
    }
    EXPECT_TRUE(manager_.shown.empty());
}

}  // namespace

#include "dbus_revealer_test.moc"
