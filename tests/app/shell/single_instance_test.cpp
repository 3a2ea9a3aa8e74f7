/*
 * Checks that the first SingleInstance to start becomes primary and that each later start on the
 * same paths returns handedOver and makes the first emit showRequested. Paths point into a
 * temporary folder, and several cases damage them on purpose: a dead instance's lock and socket
 * are left behind, a holder keeps the lock but never answers, or the lock path is blocked. A
 * second start blocks while it waits for an answer, so secondStart runs it on a worker thread
 * while the test thread keeps Qt events flowing. The last test checks only pathsFor.
 */
#include <gtest/gtest.h>

#include <QLocalSocket>
#include <QSignalSpy>

#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <future>
#include <vector>

#include "platform/single_instance.h"
#include "support/app/event_loop.h"
#include "support/odd_files.h"
#include "support/temp_dir.h"

using namespace varneth;
using tessik::test::TempDir;

namespace {

// Both paths sit in one temporary folder, so every SingleInstance built from the same TempDir
// competes for the same lock and server name.
SingleInstance::Paths pathsIn(const TempDir& dir) {
    return {QString::fromStdString(dir / "instance.lock"), QString::fromStdString(dir / "instance.socket")};
}

// Runs a second start on another thread (it blocks while it waits for an
// answer) and keeps this thread's event loop going for the first instance.
SingleInstance::Role secondStart(const SingleInstance::Paths& paths, int timeoutMs) {
    // The lambda captures paths by reference; role.get() below waits for the worker before this
    // function returns, so paths outlives it.
    auto role = std::async(std::launch::async, [&] { return SingleInstance(paths).start(timeoutMs); });
    // A zero wait only tests whether the future is ready, so each pass returns straight to event
    // processing.
    varneth::test::processEventsUntil(
        [&] { return role.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; }, 100000000);
    return role.get();
}

// A process that took the lock with flock and waits until told to end.
struct LockHolder {
    // pid stays -1 until fork and end() sets it back to -1, so a destructor after an explicit
    // end() does nothing.
    pid_t pid = -1;
    // Write end of the done pipe: the child blocks reading the other end, and closing this one
    // gives it end-of-file so it exits.
    int release = -1;

    explicit LockHolder(const std::string& lockFile) {
        // ready tells the parent the lock is held; done tells the child to exit.
        int ready[2], done[2];
        EXPECT_EQ(::pipe(ready), 0);
        EXPECT_EQ(::pipe(done), 0);
        pid = ::fork();
        if (pid == 0) {
            ::close(done[1]);
            ::close(ready[0]);
            // O_CREAT leaves the lock file on disk after the child exits.
            const int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT, 0600);
            ::flock(fd, LOCK_EX);
            char byte = 1;
            if (::write(ready[1], &byte, 1) != 1) _exit(1);
            // A read returning 0 on end-of-file is the normal way out; only a read error exits
            // with 1.
            if (::read(done[0], &byte, 1) < 0) _exit(1);
            _exit(0);  // no clean-up at all, as a crash would leave it
        }
        char byte;
        // The constructor blocks here until the child holds the flock, so callers always see the
        // lock taken.
        EXPECT_EQ(::read(ready[0], &byte, 1), 1);
        ::close(ready[0]), ::close(ready[1]), ::close(done[0]);
        release = done[1];
    }
    void end() {
        if (pid <= 0) return;
        ::close(release);
        int status = 0;
        ::waitpid(pid, &status, 0);
        pid = -1;
    }
    ~LockHolder() { end(); }
};

}  // namespace

TEST(SingleInstance, SecondStartAsksTheFirstToShowItsWindow) {
    TempDir dir;
    SingleInstance first(pathsIn(dir));
    ASSERT_EQ(first.start(), SingleInstance::Role::primary);
    QSignalSpy shown(&first, &SingleInstance::showRequested);

    EXPECT_EQ(secondStart(pathsIn(dir), 5000), SingleInstance::Role::handedOver);
    varneth::test::processEventsUntil([&] { return shown.count() > 0; });
    EXPECT_EQ(shown.count(), 1);

    // A second round shows the first instance keeps answering after its first handover.
    EXPECT_EQ(secondStart(pathsIn(dir), 5000), SingleInstance::Role::handedOver);
    varneth::test::processEventsUntil([&] { return shown.count() > 1; });
    EXPECT_EQ(shown.count(), 2);
}

TEST(SingleInstance, LeftoverLockAndSocketOfACrashedInstanceDoNotBlock) {
    TempDir dir;
    const SingleInstance::Paths paths = pathsIn(dir);
    {
        // The crashed instance: it held the lock and left both files behind.
        LockHolder crashed(dir / "instance.lock");
        // Binding creates a socket file at the server name, and closing it without unlinking
        // leaves a file nobody listens on.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // Copying at most sizeof - 1 bytes into the zero-initialised address keeps sun_path
        // terminated.
        std::strncpy(address.sun_path, paths.serverName.toLocal8Bit().constData(), sizeof(address.sun_path) - 1);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        ::close(fd);
        // Ending the holder here frees the lock before the next start, as if the process had
        // crashed.
        crashed.end();
    }
    SingleInstance next(paths);
    ASSERT_EQ(next.start(1000), SingleInstance::Role::primary);
    QSignalSpy shown(&next, &SingleInstance::showRequested);
    EXPECT_EQ(secondStart(paths, 5000), SingleInstance::Role::handedOver);
    varneth::test::processEventsUntil([&] { return shown.count() > 0; });
    EXPECT_EQ(shown.count(), 1);
}

TEST(SingleInstance, HolderThatNeverAnswersFailsAfterTheTimeoutAndALaterStartRunsOnceItIsGone) {
    TempDir dir;
    LockHolder silent(dir / "instance.lock");
    // The lock stays held and nobody answers on the socket, so the 100 ms start gives up as
    // failed.
    EXPECT_EQ(SingleInstance(pathsIn(dir)).start(100), SingleInstance::Role::failed);
    silent.end();
    EXPECT_EQ(SingleInstance(pathsIn(dir)).start(300), SingleInstance::Role::primary);
}

TEST(SingleInstance, ALockFileThatCannotBeMadeStillStarts) {
    TempDir dir;
    SingleInstance::Paths paths = pathsIn(dir);
    // The parent folder does not exist, so the lock file cannot be created.
    paths.lockFile = QString::fromStdString(dir / "missing-folder/instance.lock");
    EXPECT_EQ(SingleInstance(paths).start(300), SingleInstance::Role::primary);
}

// A folder or a link where the lock belongs, or a file where the data folder
// belongs: a second start still hands over to the first, with the stand-in
// lock beside the socket or, when that cannot be used either, by the socket alone.
TEST(SingleInstance, AnOddLockStillKeepsASecondStartOut) {
    struct Case {
        const char* name;
        std::function<std::string(const TempDir&)> makeLock;  // returns the lock path
        // When false, a folder is made at instance.socket.lock so that lock cannot be used either.
        bool standInUsable;
    };
    const std::vector<Case> cases = {
        {"folder", [](const TempDir& d) { return d.makeDir("instance.lock"); }, true},
        {"link", [](const TempDir& d) { return d.symlink(d / "elsewhere", "instance.lock"); }, true},
        {"no data folder", [](const TempDir& d) { return d.writeFile("data") + "/instance.lock"; }, true},
        {"folder, no stand-in", [](const TempDir& d) { return d.makeDir("instance.lock"); }, false},
        {"link, no stand-in", [](const TempDir& d) { return d.symlink(d / "elsewhere", "instance.lock"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        SingleInstance::Paths paths = pathsIn(dir);
        paths.lockFile = QString::fromStdString(c.makeLock(dir));
        if (!c.standInUsable) dir.makeDir("instance.socket.lock");
        SingleInstance first(paths);
        ASSERT_EQ(first.start(2000), SingleInstance::Role::primary);
        // In these cases unguarded() is true exactly when instance.socket.lock was blocked too.
        EXPECT_EQ(first.unguarded(), !c.standInUsable);
        QSignalSpy shown(&first, &SingleInstance::showRequested);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(secondStart(paths, 5000), SingleInstance::Role::handedOver);
        // Checked with no extra event processing after the three starts.
        EXPECT_EQ(shown.count(), 3);
    }
}

// Without any lock, a socket file whose instance died does not stop the next start.
TEST(SingleInstance, WithoutALockASocketNobodyListensOnIsReplaced) {
    TempDir dir;
    SingleInstance::Paths paths = pathsIn(dir);
    paths.lockFile = QString::fromStdString(dir.makeDir("instance.lock"));
    dir.makeDir("instance.socket.lock");
    ASSERT_TRUE(tessik::test::makeOddFile(dir / "instance.socket", tessik::test::OddFile::socket));
    SingleInstance first(paths);
    ASSERT_EQ(first.start(2000), SingleInstance::Role::primary);
    EXPECT_EQ(secondStart(paths, 5000), SingleInstance::Role::handedOver);
}

TEST(SingleInstance, OtherClientsAreAnsweredOnlyForAShowRequest) {
    TempDir dir;
    SingleInstance first(pathsIn(dir));
    ASSERT_EQ(first.start(), SingleInstance::Role::primary);
    QSignalSpy shown(&first, &SingleInstance::showRequested);
    auto reply = std::async(std::launch::async, [&] {
        QLocalSocket socket;
        socket.connectToServer(pathsIn(dir).serverName);
        // A marker string makes the equality check below fail if no connection was made.
        if (!socket.waitForConnected(5000)) return QByteArray("no connection");
        socket.write("quit everything\n");
        socket.waitForBytesWritten(5000);
        socket.waitForDisconnected(5000);
        return socket.readAll();
    });
    varneth::test::processEventsUntil(
        [&] { return reply.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready; }, 100000000);
    // An empty reply after waiting for the disconnect means the server sent nothing back for a
    // line that is not a show request.
    EXPECT_EQ(reply.get(), QByteArray());
    EXPECT_EQ(shown.count(), 0);
}

TEST(SingleInstance, PathsDependOnTheDataFolder) {
    const SingleInstance::Paths a = SingleInstance::pathsFor(QStringLiteral("/home/a/.local/share/Varneth"));
    const SingleInstance::Paths b = SingleInstance::pathsFor(QStringLiteral("/tmp/other-home/.local/share/Varneth"));
    EXPECT_EQ(a.lockFile, QStringLiteral("/home/a/.local/share/Varneth/instance.lock"));
    // Different data folders must give different server names.
    EXPECT_NE(a.serverName, b.serverName);
    EXPECT_LE(a.serverName.toLocal8Bit().size(), 100);
    // A 151-character folder checks that the server name stays within 100 bytes however deep the
    // folder is.
    const SingleInstance::Paths deep = SingleInstance::pathsFor(QString(150, QLatin1Char('d')).prepend(QLatin1Char('/')));
    EXPECT_LE(deep.serverName.toLocal8Bit().size(), 100);
}
