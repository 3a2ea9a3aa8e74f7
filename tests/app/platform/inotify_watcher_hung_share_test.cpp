#include <gtest/gtest.h>

#include <dirent.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "foundation/file_url.h"
#include "platform/folder_bookmark.h"
#include "platform/inotify_realm_watcher_factory.h"
#include "support/app/fake_platform.h"
#include "support/fuse_share.h"
#include "support/manual_queues.h"
#include "support/mount.h"
#include "support/temp_dir.h"

namespace varneth::test {
namespace {

using tessik::test::FuseShare;

// The GUI thread's part until `done`, with a generous deadline: the event
// loop's own events and what the watchers post to `gui`.
bool runUntil(tessik::test::ManualOwner& gui, const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 10'000) {
        QCoreApplication::processEvents();
        gui.runUntil(done, std::chrono::milliseconds(5));
    }
    return done();
}

std::optional<tessik::platform::GrantedIdentity> grantedIdentity(const std::string& folder) {
    using namespace tessik::platform;
    return FolderBookmark::identity(FolderBookmark::make(tessik::FileUrl::fromPath(folder, true)));
}

// Threads of this process waiting for a FUSE server's answer.
int threadsWaitingOnFuse() {
    int waiting = 0;
    DIR* tasks = ::opendir("/proc/self/task");
    if (!tasks) return 0;
    while (const dirent* task = ::readdir(tasks)) {
        if (task->d_name[0] == '.') continue;
        std::ifstream wchan(std::string("/proc/self/task/") + task->d_name + "/wchan");
        std::string where;
        std::getline(wchan, where);
        if (where.find("fuse") != std::string::npos || where == "request_wait_answer") ++waiting;
    }
    ::closedir(tasks);
    return waiting;
}

// One watcher of a realm on a frozen share is kept and one dropped; see below.
void watchThroughAFreeze(bool startedAfterTheFreeze) {
    tessik::test::TempDir dir;
    FuseShare share(dir / "image", dir.makeDir("share"));
    ASSERT_TRUE(share.mounted()) << share.why();
    dir.makeDir("share/realm/a");
    const std::string sharedRealm = dir / "share/realm";
    dir.makeDir("local/b");
    const std::string elsewhere = dir.makeDir("elsewhere");
    const auto sharedGrant = grantedIdentity(sharedRealm);
    const auto localGrant = grantedIdentity(dir / "local");

    // The test's thread is the GUI thread.
    auto gui = std::make_shared<tessik::test::ManualOwner>();
    const std::thread::id guiThread = std::this_thread::get_id();
    InotifyRealmWatcherFactory factory({}, std::make_shared<RecordingSystemLog>(), gui);
    int keptSettled = 0, doomedSettled = 0, localSettled = 0;
    auto kept = factory.makeWatcher(sharedRealm, sharedGrant, 0.05, [&] { ++keptSettled; });
    auto doomed = factory.makeWatcher(sharedRealm, sharedGrant, 0.05, [&] { ++doomedSettled; });
    std::optional<tessik::test::Mount> mount;
    std::optional<tessik::test::ShareWatchdog> watchdog;
    if (startedAfterTheFreeze) {
        share.stop();
        watchdog.emplace(share, std::chrono::seconds(10));
        kept->start();
        doomed->start();
    } else {
        kept->start();
        doomed->start();
        ASSERT_TRUE(runUntil(*gui, [&] { return kept->isWatching() && doomed->isWatching(); }));
        share.stop();
        watchdog.emplace(share, std::chrono::seconds(10));
        // The mount table changed: each watcher looks at the realm's folder again.
        mount.emplace("none", elsewhere, "tmpfs", 0);
        ASSERT_TRUE(mount->mounted()) << mount->why();
    }
    const bool bothInside = runUntil(*gui, [] { return threadsWaitingOnFuse() >= 2; });

    EXPECT_TRUE(doomed->isRunning());
    EXPECT_TRUE(kept->isRunning());
    EXPECT_EQ(doomed->isWatching(), !startedAfterTheFreeze);
    doomed->stop();
    EXPECT_FALSE(doomed->isRunning());
    EXPECT_FALSE(doomed->isWatching());
    doomed.reset();

    auto local = factory.makeWatcher(dir / "local", localGrant, 0.05, [&] {
        EXPECT_EQ(std::this_thread::get_id(), guiThread);
        ++localSettled;
    });
    local->start();
    EXPECT_TRUE(runUntil(*gui, [&] { return local->isWatching(); }));
    dir.writeFile("local/b/new.txt", "x");
    EXPECT_TRUE(runUntil(*gui, [&] { return localSettled > 0; }));
    local.reset();

    EXPECT_FALSE(watchdog->end()) << "the GUI thread waited for the frozen share";
    EXPECT_TRUE(bothInside) << "the watchers never reached into the share";
    share.resume();

    EXPECT_TRUE(runUntil(*gui, [&] { return kept->isWatching(); }));
    const int before = keptSettled;
    dir.writeFile("share/realm/a/new.txt", "x");
    EXPECT_TRUE(runUntil(*gui, [&] { return keptSettled > before; }));
    EXPECT_EQ(doomedSettled, 0);
}

// A realm on a share whose server stopped answering (an NFS, SMB or sshfs
// server gone away) holds up its own watchers only: meanwhile the window asks
// about them, stops and drops one, and watches another realm; once the share
// answers again, the watcher kept watches it again.
TEST(InotifyRealmWatcherFactory, ARealmOnAShareThatStoppedAnsweringNeverHoldsUpTheGuiThread) {
    if (auto why = FuseShare::unavailable()) GTEST_SKIP() << *why;
    for (const bool startedAfterTheFreeze : {false, true}) {
        SCOPED_TRACE(startedAfterTheFreeze ? "started once the share froze"
                                           : "watching before, woken by a mount elsewhere");
        watchThroughAFreeze(startedAfterTheFreeze);
    }
}

}  // namespace
}  // namespace varneth::test
