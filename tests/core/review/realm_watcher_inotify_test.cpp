#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "foundation/file_url.h"
#include "platform/folder_bookmark.h"
#include "platform/inotify_tree_watcher.h"
#include "review/realm_watcher.h"
#include "scan/metadata_reader.h"
#include "support/full_descriptor_table.h"
#include "support/temp_dir.h"
#include "watch_poll_loop.h"

namespace tessik {
namespace {

using Clock = std::chrono::steady_clock;
using test::TempDir;

constexpr double quiet = 0.5;

double secondsBetween(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// A realm watched for real: inotify events and timerfd timers dispatched by a poll() loop.
class RealmWatcherOnDisk : public ::testing::Test {
protected:
    std::unique_ptr<RealmWatcher> makeWatcher(const std::string& path,
                                              std::optional<platform::GrantedIdentity> granted = std::nullopt) {
        auto env = RealmWatcherEnvironment::system(
            loop, {}, [this](const std::string& line) { logLines.push_back(line); }, std::move(granted));
        return std::make_unique<RealmWatcher>(path, quiet, [this] { calls.push_back(Clock::now()); }, std::move(env));
    }

    // Runs the loop until `count` callbacks came, then a further two quiet
    // periods so a surplus callback would show.
    void settle(size_t count, double timeout = 10) {
        loop.runUntil([&] { return calls.size() >= count; }, timeout);
        loop.runFor(2 * quiet);
    }

    TempDir realm;
    test::PollLoop loop;
    std::vector<Clock::time_point> calls;
    std::vector<std::string> logLines;
};

TEST_F(RealmWatcherOnDisk, AFileTwoFoldersDownGivesOneCallbackAQuietPeriodAfterTheLastChange) {
    realm.makeDir("a/b");
    auto watcher = makeWatcher(realm.path());
    watcher->start();
    ASSERT_TRUE(watcher->isRunning());
    Clock::time_point lastChange;
    // A burst of writes closer together than the quiet period.
    for (int i = 0; i < 4; ++i) {
        realm.writeFile("a/b/file" + std::to_string(i) + ".txt", "contents");
        lastChange = Clock::now();
        loop.runFor(quiet / 3);
    }
    settle(1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_GE(secondsBetween(lastChange, calls[0]), quiet);
    EXPECT_TRUE(logLines.empty());
}

TEST_F(RealmWatcherOnDisk, FoldersMadeAfterStartAreWatched) {
    auto watcher = makeWatcher(realm.path());
    watcher->start();
    realm.makeDir("new/deeper");
    settle(1);
    ASSERT_EQ(calls.size(), 1u);
    realm.writeFile("new/deeper/file.txt", "x");
    settle(2);
    EXPECT_EQ(calls.size(), 2u);
}

TEST_F(RealmWatcherOnDisk, WhatAPatrolDoesIsNoChange) {
    realm.writeFile("docs/a.txt", "alpha");
    realm.writeFile("docs/deep/b.txt", "beta");
    realm.writeFile("c.bin", std::string(100000, 'c'));
    auto watcher = makeWatcher(realm.path());
    watcher->start();
    loop.runFor(quiet / 3);

    std::vector<std::string> folders{realm.path()};
    for (size_t i = 0; i < folders.size(); ++i) {
        for (const auto& entry : MetadataReader::entries(FileUrl::fromPath(folders[i], true))) {
            if (entry.isDirectory) {
                folders.push_back(entry.id.path());
                continue;
            }
            std::ifstream in(entry.id.path(), std::ios::binary);
            std::string contents((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            EXPECT_FALSE(contents.empty());
        }
    }
    EXPECT_EQ(folders.size(), 3u);
    loop.runFor(3 * quiet);
    EXPECT_TRUE(calls.empty());
}

TEST_F(RealmWatcherOnDisk, StopWithAPendingTimerGivesNoCallback) {
    auto watcher = makeWatcher(realm.path());
    watcher->start();
    EXPECT_EQ(loop.registrations(), 1u);
    realm.writeFile("file.txt", "x");
    // The change was read and the timer is pending: the loop watches both.
    ASSERT_TRUE(loop.runUntil([&] { return loop.registrations() == 2; }, 5));
    watcher->stop();
    EXPECT_EQ(loop.registrations(), 0u);
    loop.runFor(3 * quiet);
    EXPECT_TRUE(calls.empty());
}

TEST_F(RealmWatcherOnDisk, TheOwnerMayDropTheWatcherFromItsCallback) {
    std::unique_ptr<RealmWatcher> watcher;
    int settled = 0;
    watcher = std::make_unique<RealmWatcher>(
        realm.path(), quiet,
        [&] {
            ++settled;
            watcher.reset();
        },
        RealmWatcherEnvironment::system(loop, {}, {}));
    watcher->start();
    realm.writeFile("file.txt", "x");
    loop.runUntil([&] { return settled > 0; }, 10);
    EXPECT_EQ(settled, 1);
    EXPECT_EQ(watcher, nullptr);
    EXPECT_EQ(loop.registrations(), 0u);
}

// A realm restored from a backup or cloned again is still guarded: the path is
// watched, not the folder that stood there at the start.
TEST_F(RealmWatcherOnDisk, ARealmFolderReplacedAtItsPathKeepsBringingCallbacks) {
    struct Case {
        const char* what;
        bool movedAway;
    } cases[] = {{"removed and made again", false}, {"moved away, another moved in", true}};
    for (auto c : cases) {
        SCOPED_TRACE(c.what);
        calls.clear();
        std::string dir = realm.makeDir(c.movedAway ? "moved" : "removed");
        std::string root = dir + "/realm";
        realm.makeDir(std::string(c.movedAway ? "moved" : "removed") + "/realm/old");
        auto watcher = makeWatcher(root);
        watcher->start();
        if (c.movedAway) {
            ASSERT_EQ(::rename(root.c_str(), (dir + "/gone").c_str()), 0);
            ASSERT_EQ(::mkdir((dir + "/other").c_str(), 0755), 0);
            ASSERT_EQ(::rename((dir + "/other").c_str(), root.c_str()), 0);
        } else {
            test::removeTree(root);
            ASSERT_EQ(::mkdir(root.c_str(), 0755), 0);
        }
        ASSERT_EQ(::mkdir((root + "/sub").c_str(), 0755), 0);
        std::ofstream(root + "/sub/file.txt") << "x";
        settle(1);
        EXPECT_EQ(calls.size(), 1u);
        EXPECT_TRUE(watcher->isRunning());

        std::ofstream(root + "/sub/second.txt") << "x";
        settle(2);
        EXPECT_EQ(calls.size(), 2u);
        if (c.movedAway) {
            // The folder that went elsewhere is no longer the realm.
            std::ofstream(dir + "/gone/old/elsewhere.txt") << "x";
            loop.runFor(3 * quiet);
            EXPECT_EQ(calls.size(), 2u);
        }
        EXPECT_TRUE(logLines.empty());
    }
}

// A realm not there at the start (its drive not plugged in yet) is waited
// for: the watcher runs, tells when the realm comes and goes, and guards it
// while it is there. Its absence is no fault worth a log line.
TEST_F(RealmWatcherOnDisk, AMissingRealmIsWaitedForAndItsComingAndGoingTold) {
    const std::string root = realm / "missing";
    auto watcher = makeWatcher(root);
    int told = 0;
    watcher->setOnPresenceChanged([&] { ++told; });
    watcher->start();
    EXPECT_TRUE(watcher->isRunning());
    EXPECT_FALSE(watcher->isWatching());

    realm.makeDir("missing");
    ASSERT_TRUE(loop.runUntil([&] { return told == 1; }, 10));
    EXPECT_TRUE(watcher->isWatching());
    realm.writeFile("missing/file.txt", "x");
    settle(1);
    EXPECT_GE(calls.size(), 1u);

    test::removeTree(root);
    ASSERT_TRUE(loop.runUntil([&] { return told == 2; }, 10));
    EXPECT_FALSE(watcher->isWatching());
    EXPECT_TRUE(watcher->isRunning());
    EXPECT_TRUE(logLines.empty());
}

// Changes that arrive while the process has no descriptor left still bring
// their callback, and the realm stays guarded once descriptors are back.
TEST_F(RealmWatcherOnDisk, ChangesWhileNoDescriptorIsLeftStillCallBack) {
    if (!test::FullDescriptorTable::possible()) GTEST_SKIP() << "the descriptor table is never filled under sanitizers";
    realm.makeDir("a");
    // As Stand Guard watches a realm: only its granted folder.
    auto watcher = makeWatcher(realm.path(), platform::FolderBookmark::identity(platform::FolderBookmark::make(
                                                 FileUrl::fromPath(realm.path(), true))));
    watcher->start();
    ASSERT_TRUE(watcher->isWatching());
    loop.runUntilIdle();

    bool full = false, calledBack = false;
    {
        test::FullDescriptorTable table;
        full = table.full();
        realm.makeDir("a/new");
        calledBack = loop.runUntil([&] { return calls.size() >= 1; }, 10);
    }
    ASSERT_TRUE(full);
    EXPECT_TRUE(calledBack);
    ASSERT_TRUE(loop.runUntil([&] { return watcher->isWatching(); }, 10));
    const size_t before = calls.size();
    realm.writeFile("a/new/file.txt", "x");
    settle(before + 1);
    EXPECT_EQ(calls.size(), before + 1);
}

TEST_F(RealmWatcherOnDisk, TenThousandFolders) {
    std::ifstream limitFile("/proc/sys/fs/inotify/max_user_watches");
    long limit = 0;
    limitFile >> limit;
    if (limit < 25000)
        GTEST_SKIP() << "fs.inotify.max_user_watches is " << limit << "; this test needs room for 10,101 watches";
    for (int i = 0; i < 100; ++i)
        for (int j = 0; j < 100; ++j) realm.makeDir("d" + std::to_string(i) + "/e" + std::to_string(j));

    platform::InotifyTreeWatcher::Options options;
    options.log = [this](const std::string& line) { logLines.push_back(line); };
    platform::InotifyTreeWatcher tree(realm.path(), options);
    pollfd p{tree.fd(), POLLIN, 0};
    while (::poll(&p, 1, 0) == 1) EXPECT_FALSE(tree.processEvents());
    EXPECT_EQ(tree.watchCount(), 10101u);
    EXPECT_FALSE(tree.reachedWatchLimit());

    auto watcher = makeWatcher(realm.path());
    watcher->start();
    // A tree this size is walked a slice at a time from the loop.
    loop.runUntilIdle();
    realm.writeFile("d99/e99/last.txt", "x");
    settle(1);
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_TRUE(logLines.empty());
}

}  // namespace
}  // namespace tessik
