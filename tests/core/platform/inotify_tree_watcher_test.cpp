#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "foundation/errors.h"
#include "platform/folder_bookmark.h"
#include "platform/inotify_tree_watcher.h"
#include "support/folder_swap.h"
#include "support/full_descriptor_table.h"
#include "support/mount.h"
#include "support/temp_dir.h"
#include "support/unprivileged_child.h"

namespace tessik::platform {
namespace {

using test::TempDir;

// The kernel queues events during the system call that causes them, so
// whatever is readable right after an action is everything it produced.
bool drain(InotifyTreeWatcher& watcher) {
    bool changed = false;
    pollfd p{watcher.fd(), POLLIN, 0};
    while (::poll(&p, 1, 0) == 1) changed |= watcher.processEvents();
    return changed;
}

long procValue(const char* path) {
    std::ifstream in(path);
    long value = -1;
    in >> value;
    return value;
}

void rename(const std::string& from, const std::string& to) { ASSERT_EQ(::rename(from.c_str(), to.c_str()), 0) << from; }

// With the grant's record, the realm is that folder, not whatever stands at
// its path: a folder put in its place (or a link to one) is never watched nor
// listed, and the granted folder back at the path is watched again.
TEST(InotifyTreeWatcher, WithItsGrantOnlyTheGrantedFolderIsWatchedAtThePath) {
    for (auto kind : {test::RootSwap::linkToFolder, test::RootSwap::otherFolder}) {
        SCOPED_TRACE(kind == test::RootSwap::linkToFolder ? "a link" : "another folder");
        TempDir base;
        const std::string realm = base.makeDir("realm");
        const std::string outside = base.makeDir("outside");
        base.makeDir("realm/a");
        base.makeDir("outside/x/y");
        InotifyTreeWatcher::Options options;
        options.granted = FolderBookmark::identity(FolderBookmark::make(FileUrl::fromPath(realm, true)));
        InotifyTreeWatcher watcher(realm, options);
        EXPECT_FALSE(drain(watcher));
        EXPECT_EQ(watcher.watchCount(), 2u);

        test::RootSwap::swap(realm, kind, outside);
        EXPECT_TRUE(drain(watcher));
        EXPECT_FALSE(watcher.isWatchingRoot());
        EXPECT_EQ(watcher.watchCount(), 0u);
        base.writeFile("realm/x/y/new.txt", "x");
        EXPECT_FALSE(drain(watcher));
        // A watcher started now watches nothing of what stands there, and waits.
        InotifyTreeWatcher again(realm, options);
        EXPECT_FALSE(again.isWatchingRoot());
        EXPECT_EQ(again.watchCount(), 0u);
        EXPECT_FALSE(drain(again));

        // The granted folder comes back.
        rename(realm, base / "gone");
        rename(realm + ".swapped", realm);
        EXPECT_TRUE(drain(watcher));
        EXPECT_TRUE(watcher.isWatchingRoot());
        EXPECT_EQ(watcher.watchCount(), 2u);
        base.writeFile("realm/a/later.txt", "x");
        EXPECT_TRUE(drain(watcher));
        EXPECT_TRUE(drain(again));
        EXPECT_TRUE(again.isWatchingRoot());
        EXPECT_EQ(again.watchCount(), 2u);
    }
}

TEST(InotifyTreeWatcher, WatchesEveryFolderAndReportsContentChanges) {
    TempDir realm;
    realm.makeDir("a/b/c");
    realm.makeDir("d");
    std::string file = realm.writeFile("a/b/c/file.txt", "x");
    InotifyTreeWatcher watcher(realm.path(), {});
    EXPECT_FALSE(drain(watcher));
    EXPECT_EQ(watcher.watchCount(), 5u);

    struct Case {
        const char* what;
        std::function<void()> action;
    } cases[] = {
        {"create", [&] { realm.writeFile("d/new.txt"); }},
        {"write and close", [&] { realm.writeFile("a/b/c/file.txt", "longer"); }},
        {"attributes", [&] { ASSERT_EQ(::chmod(file.c_str(), 0600), 0); }},
        {"rename", [&] { rename(realm / "d/new.txt", realm / "d/renamed.txt"); }},
        {"delete", [&] { ASSERT_EQ(::unlink((realm / "d/renamed.txt").c_str()), 0); }},
        {"folder's own attributes", [&] { ASSERT_EQ(::chmod((realm / "a/b").c_str(), 0700), 0); }},
    };
    for (auto& c : cases) {
        c.action();
        EXPECT_TRUE(drain(watcher)) << c.what;
    }
}

TEST(InotifyTreeWatcher, ALargeTreeIsWalkedASliceAtATimeWithoutReportingIt) {
    TempDir realm;
    for (const char* dir : {"a/a1", "a/a2", "b/b1", "b/b2"}) realm.makeDir(dir);
    InotifyTreeWatcher::Options options;
    options.foldersPerSlice = 2;
    InotifyTreeWatcher watcher(realm.path(), options);
    EXPECT_EQ(watcher.watchCount(), 2u);
    EXPECT_GT(watcher.pendingFolders(), 0u);
    size_t calls = 0;
    pollfd p{watcher.fd(), POLLIN, 0};
    while (::poll(&p, 1, 0) == 1) {
        size_t before = watcher.watchCount();
        EXPECT_FALSE(watcher.processEvents());
        EXPECT_LE(watcher.watchCount(), before + 2);
        ++calls;
    }
    EXPECT_EQ(calls, 3u);
    EXPECT_EQ(watcher.watchCount(), 7u);
    EXPECT_EQ(watcher.pendingFolders(), 0u);
    realm.writeFile("b/b2/file.txt");
    EXPECT_TRUE(drain(watcher));
}

TEST(InotifyTreeWatcher, NewFoldersAreWatchedAndGoneOnesDropped) {
    TempDir realm, outside;
    InotifyTreeWatcher watcher(realm.path(), {});
    EXPECT_FALSE(drain(watcher));
    ASSERT_EQ(watcher.watchCount(), 1u);

    // Made and filled before the watcher reads a single event.
    realm.writeFile("n1/n2/n3/early.txt");
    EXPECT_TRUE(drain(watcher));
    EXPECT_EQ(watcher.watchCount(), 4u);
    realm.writeFile("n1/n2/n3/later.txt");
    EXPECT_TRUE(drain(watcher));

    // Moved within the realm: still watched under its new name.
    rename(realm / "n1/n2", realm / "m2");
    EXPECT_TRUE(drain(watcher));
    EXPECT_EQ(watcher.watchCount(), 4u);
    realm.writeFile("m2/n3/again.txt");
    EXPECT_TRUE(drain(watcher));

    // Moved out of the realm: no longer watched, nothing reported from there.
    rename(realm / "m2", outside / "m2");
    EXPECT_TRUE(drain(watcher));
    EXPECT_EQ(watcher.watchCount(), 2u);
    outside.writeFile("m2/n3/elsewhere.txt");
    EXPECT_FALSE(drain(watcher));

    // Moved in from outside: its whole tree is watched.
    rename(outside / "m2", realm / "back");
    EXPECT_TRUE(drain(watcher));
    EXPECT_EQ(watcher.watchCount(), 4u);

    test::removeTree(realm / "back");
    test::removeTree(realm / "n1");
    EXPECT_TRUE(drain(watcher));
    EXPECT_EQ(watcher.watchCount(), 1u);
}

TEST(InotifyTreeWatcher, IgnoredPrefixesAreNeitherWatchedNorReported) {
    TempDir realm;
    realm.makeDir(".local/share/Varneth");
    realm.makeDir(".local/share/Trash/files");
    InotifyTreeWatcher watcher(realm.path(), {{realm / ".local/share/Varneth", realm / ".local/share/Trash"}, {}, {}, 512, {}});
    EXPECT_FALSE(drain(watcher));
    EXPECT_EQ(watcher.watchCount(), 3u);  // the realm, .local, .local/share

    realm.writeFile(".local/share/Varneth/snapshots.json", "{}");
    realm.writeFile(".local/share/Trash/files/old.txt");
    EXPECT_FALSE(drain(watcher));
    test::removeTree(realm / ".local/share/Trash");
    EXPECT_FALSE(drain(watcher));
    realm.makeDir(".local/share/Trash/info");
    EXPECT_FALSE(drain(watcher));
    EXPECT_EQ(watcher.watchCount(), 3u);
    // Only whole components match.
    realm.writeFile(".local/share/Varneth2");
    EXPECT_TRUE(drain(watcher));
}

TEST(InotifyTreeWatcher, LinksAreNotFollowedBelowTheRoot) {
    TempDir realm, outside;
    outside.makeDir("sub");
    realm.symlink(outside.path(), "link");
    InotifyTreeWatcher watcher(realm.path(), {});
    EXPECT_FALSE(drain(watcher));
    EXPECT_EQ(watcher.watchCount(), 1u);
    outside.writeFile("sub/file.txt");
    EXPECT_FALSE(drain(watcher));

    // A root that is itself a link is followed: the user granted that folder.
    InotifyTreeWatcher viaLink(realm / "link", {});
    EXPECT_FALSE(drain(viaLink));
    EXPECT_EQ(viaLink.watchCount(), 2u);
    outside.writeFile("sub/other.txt");
    EXPECT_TRUE(drain(viaLink));
}

void makeFolder(const std::string& path) { ASSERT_EQ(::mkdir(path.c_str(), 0755), 0) << path; }

// Processes what comes, waiting up to `seconds` for each wake-up, until
// `done` holds; for what a retry brings, which no action of the test wakes.
bool processUntil(InotifyTreeWatcher& watcher, const std::function<bool()>& done, double seconds = 10) {
    for (int waited = 0; !done() && waited < seconds * 10;) {
        pollfd p{watcher.fd(), POLLIN, 0};
        if (::poll(&p, 1, 100) == 1)
            watcher.processEvents();
        else
            ++waited;
    }
    return done();
}

// A root not there at the start (its drive not mounted yet, a file at its
// name) is waited for as one that went away.
TEST(InotifyTreeWatcher, ARootNotThereAtTheStartIsWatchedOnceItComes) {
    struct Case {
        const char* what;
        const char* root;  // below the test folder
        std::function<void(TempDir&)> before, putThere;
    } cases[] = {
        {"nothing at its name", "realm", [](TempDir&) {}, [](TempDir& base) { makeFolder(base / "realm"); }},
        {"its parents missing", "p/q/realm", [](TempDir&) {}, [](TempDir& base) { base.makeDir("p/q/realm"); }},
        {"a file at its name", "realm", [](TempDir& base) { base.writeFile("realm"); },
         [](TempDir& base) {
             ASSERT_EQ(::unlink((base / "realm").c_str()), 0);
             makeFolder(base / "realm");
         }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir base;
        c.before(base);
        const std::string root = base / c.root;
        InotifyTreeWatcher watcher(root, {});
        EXPECT_FALSE(watcher.isWatchingRoot());
        EXPECT_EQ(watcher.watchCount(), 0u);
        EXPECT_FALSE(drain(watcher));

        c.putThere(base);
        EXPECT_TRUE(drain(watcher));
        EXPECT_TRUE(watcher.isWatchingRoot());
        EXPECT_EQ(watcher.watchCount(), 1u);
        base.writeFile(std::string(c.root) + "/new.txt");
        EXPECT_TRUE(drain(watcher));
    }
}

// Only inotify itself failing stops a start.
TEST(InotifyTreeWatcher, AStartWithoutADescriptorLeftThrows) {
    if (!test::FullDescriptorTable::possible()) GTEST_SKIP() << "the descriptor table is never filled under sanitizers";
    TempDir realm;
    bool full = false;
    std::optional<FsError> thrown;
    {
        test::FullDescriptorTable table;
        full = table.full();
        try {
            InotifyTreeWatcher watcher(realm.path(), {});
        } catch (const FsError& error) {
            thrown = error;
        }
    }
    ASSERT_TRUE(full);
    ASSERT_TRUE(thrown);
    EXPECT_TRUE(thrown->isPosix(EMFILE)) << thrown->description();
    EXPECT_EQ(thrown->path(), realm.path());
}

// A moment with no descriptor left while changes arrive is no other folder
// at the root's path: what is watched stays watched, the changes are
// reported, and what could not be opened meanwhile is watched once
// descriptors are to be had again.
TEST(InotifyTreeWatcher, NoDescriptorLeftForAMomentDropsNothing) {
    if (!test::FullDescriptorTable::possible()) GTEST_SKIP() << "the descriptor table is never filled under sanitizers";
    TempDir base;
    const std::string realm = base.makeDir("realm/a/b");
    InotifyTreeWatcher::Options options;
    options.granted = FolderBookmark::identity(FolderBookmark::make(FileUrl::fromPath(base / "realm", true)));
    options.retryDelay = 0.05;
    InotifyTreeWatcher watcher(base / "realm", options);
    EXPECT_FALSE(drain(watcher));
    ASSERT_EQ(watcher.watchCount(), 3u);

    bool full = false, changed = false, watching = true;
    size_t watchedMeanwhile = 0;
    {
        test::FullDescriptorTable table;
        full = table.full();
        makeFolder(base / "realm/a/new");
        changed = drain(watcher);
        watchedMeanwhile = watcher.watchCount();
        watching = watcher.isWatchingRoot();
    }
    ASSERT_TRUE(full);
    EXPECT_TRUE(changed);
    EXPECT_EQ(watchedMeanwhile, 3u) << "what was watched was dropped";
    // It could not be opened, so it is not told to be there.
    EXPECT_FALSE(watching);

    EXPECT_TRUE(processUntil(watcher, [&] { return watcher.isWatchingRoot() && watcher.watchCount() == 4; }))
        << "watches: " << watcher.watchCount();
    base.writeFile("realm/a/new/file.txt");
    EXPECT_TRUE(drain(watcher));
    base.writeFile("realm/a/b/file.txt");
    EXPECT_TRUE(drain(watcher));
}

// The timerfds this process holds open.
std::vector<int> timerFds() {
    std::vector<int> fds;
    for (int fd = 0; fd < 1024; ++fd) {
        char target[64] = {};
        const std::string link = "/proc/self/fd/" + std::to_string(fd);
        const ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
        if (n > 0 && std::string(target, size_t(n)) == "anon_inode:[timerfd]") fds.push_back(fd);
    }
    return fds;
}

// What the kernel tells of a timerfd: the time left before it fires, and
// whether it fired unread.
struct TimerState {
    double secondsLeft = 0;
    long unreadTicks = 0;
};

TimerState timerState(int fd) {
    std::ifstream in("/proc/self/fdinfo/" + std::to_string(fd));
    TimerState state;
    std::string line;
    while (std::getline(in, line)) {
        long sec = 0, nsec = 0;
        if (std::sscanf(line.c_str(), "it_value: (%ld, %ld)", &sec, &nsec) == 2)
            state.secondsLeft = double(sec) + double(nsec) / 1e9;
        std::sscanf(line.c_str(), "ticks: %ld", &state.unreadTicks);
    }
    return state;
}

// Brief shortages over a watcher's life, each met by the walk of a new folder
// and over once descriptors are back: each is retried after the first delay,
// not after one doubled by every shortage before it (64 times as long after
// six). The retry timer is read from the kernel, so nothing is timed.
TEST(InotifyTreeWatcher, EachBriefShortageIsRetriedAfterTheFirstDelay) {
    if (!test::FullDescriptorTable::possible()) GTEST_SKIP() << "the descriptor table is never filled under sanitizers";
    TempDir realm;
    InotifyTreeWatcher::Options options;
    options.retryDelay = 0.05;
    const std::vector<int> before = timerFds();
    InotifyTreeWatcher watcher(realm.path(), options);
    std::vector<int> made = timerFds();
    std::erase_if(made, [&](int fd) { return std::find(before.begin(), before.end(), fd) != before.end(); });
    ASSERT_EQ(made.size(), 1u) << "the watcher's retry timer was not found";
    const int retryTimer = made[0];
    EXPECT_FALSE(drain(watcher));

    for (size_t shortage = 1; shortage <= 7; ++shortage) {
        SCOPED_TRACE("shortage " + std::to_string(shortage));
        bool full = false;
        TimerState retry;
        {
            // One descriptor left: the root opens, the new folder below it does not.
            test::FullDescriptorTable table(1);
            full = table.full();
            makeFolder(realm / ("new" + std::to_string(shortage)));
            watcher.processEvents();
            retry = timerState(retryTimer);
        }
        ASSERT_TRUE(full);
        ASSERT_EQ(watcher.watchCount(), shortage) << "the new folder was watched without a shortage";
        EXPECT_TRUE(retry.secondsLeft > 0 || retry.unreadTicks > 0) << "no retry was set";
        EXPECT_LE(retry.secondsLeft, options.retryDelay);
        ASSERT_TRUE(processUntil(watcher, [&] { return watcher.watchCount() == shortage + 1; }))
            << "watches: " << watcher.watchCount();
    }
}

// A realm's folder made unreadable for a while and readable again is watched
// again at once, whether that happened while it was watched or before the
// start: nothing else needs to change beside it, and no retry is waited for.
// Root passes permissions, so the watcher runs in a child without that power.
TEST(InotifyTreeWatcher, ARootUnreadableForAWhileIsWatchedAgainOnceReadable) {
    for (bool atStart : {false, true}) {
        SCOPED_TRACE(atStart ? "unreadable at the start" : "unreadable while watched");
        TempDir base;
        const std::string realm = base.makeDir("realm");
        base.makeDir("realm/a");
        InotifyTreeWatcher::Options options;
        options.granted = FolderBookmark::identity(FolderBookmark::make(FileUrl::fromPath(realm, true)));
        options.retryDelay = 3600;
        const int failedStep = test::runWithoutFileOverride([&] {
            std::optional<InotifyTreeWatcher> watcher;
            if (!atStart) {
                watcher.emplace(realm, options);
                if (drain(*watcher) || !watcher->isWatchingRoot()) return 1;
            }
            if (::chmod(realm.c_str(), 0) != 0) return 2;
            if (UniqueFd(::open(realm.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))) return test::cannotDrop;
            if (atStart)
                watcher.emplace(realm, options);
            else if (!drain(*watcher))
                return 3;
            if (watcher->isWatchingRoot()) return 4;
            if (::chmod(realm.c_str(), 0755) != 0) return 5;
            drain(*watcher);
            if (!watcher->isWatchingRoot()) return 6;
            if (watcher->watchCount() != 2) return 7;
            if (::mkdir((realm + "/a/new").c_str(), 0755) != 0) return 8;
            if (!drain(*watcher)) return 9;
            return 0;
        });
        ::chmod(realm.c_str(), 0755);
        if (failedStep == test::cannotDrop) GTEST_SKIP() << "cannot run a child bound by file permissions here";
        EXPECT_EQ(failedStep, 0) << "failed at step " << failedStep;
    }
}

TEST(InotifyTreeWatcher, TheWatchLimitIsLoggedOnce) {
    TempDir realm;
    for (const char* dir : {"a/a1", "a/a2", "b/b1", "b/b2"}) realm.makeDir(dir);
    std::vector<std::string> lines;
    int granted = 0;
    InotifyTreeWatcher::Options options;
    options.log = [&](const std::string& line) { lines.push_back(line); };
    options.addWatch = [&](int fd, const char* path, uint32_t mask) {
        // The root is added twice (at once, then when walked): it costs one watch.
        if (++granted > 4) {
            errno = ENOSPC;
            return -1;
        }
        return ::inotify_add_watch(fd, path, mask);
    };
    InotifyTreeWatcher watcher(realm.path(), options);
    EXPECT_FALSE(drain(watcher));
    EXPECT_TRUE(watcher.reachedWatchLimit());
    EXPECT_EQ(watcher.watchCount(), 3u);
    realm.makeDir("c/c1");
    EXPECT_TRUE(drain(watcher));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("Tessik: ", 0), 0u);
    EXPECT_NE(lines[0].find(realm.path()), std::string::npos);
}

// The realm is a path: whatever folder stands there is watched, and the folder
// that used to stand there no longer is.
TEST(InotifyTreeWatcher, TheRootsPathIsFollowedWhenItsFolderGoesAndComesBack) {
    struct Case {
        const char* what;
        const char* root;       // below the test folder
        const char* oldFolder;  // where the old root's "old/deeper" went, if anywhere
        // Takes the folder away, then puts a folder with a subfolder "sub" at the root's path.
        std::function<void(TempDir&, const std::string& root)> takeAway, putBack;
    } cases[] = {
        {"removed and made again", "realm", nullptr,
         [](TempDir&, const std::string& root) { test::removeTree(root); },
         [](TempDir&, const std::string& root) {
             makeFolder(root);
             makeFolder(root + "/sub");
         }},
        {"moved away, another moved in", "realm", "gone/old/deeper",
         [](TempDir& base, const std::string& root) { rename(root, base / "gone"); },
         [](TempDir& base, const std::string& root) {
             base.makeDir("other/sub");
             rename(base / "other", root);
         }},
        {"its parents removed and made again one by one", "p/q/realm", nullptr,
         [](TempDir& base, const std::string&) { test::removeTree(base / "p"); },
         [](TempDir& base, const std::string& root) {
             makeFolder(base / "p");
             makeFolder(base / "p/q");
             makeFolder(root);
             makeFolder(root + "/sub");
         }},
        {"a parent moved away and back", "p/realm", "gone/p/realm/old/deeper",
         [](TempDir& base, const std::string&) {
             base.makeDir("gone");
             rename(base / "p", base / "gone/p");
         },
         [](TempDir& base, const std::string&) {
             rename(base / "gone/p", base / "p");
             base.makeDir("p/realm/sub");
         }},
        {"a file at its name first", "realm", nullptr,
         [](TempDir& base, const std::string& root) {
             test::removeTree(root);
             base.writeFile("realm");
         },
         [](TempDir&, const std::string& root) {
             ASSERT_EQ(::unlink(root.c_str()), 0);
             makeFolder(root);
             makeFolder(root + "/sub");
         }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir base;
        std::string root = base.makeDir(std::string(c.root) + "/old/deeper");
        root = base / c.root;
        InotifyTreeWatcher watcher(root, {});
        EXPECT_FALSE(drain(watcher));
        ASSERT_EQ(watcher.watchCount(), 3u);

        c.takeAway(base, root);
        EXPECT_TRUE(drain(watcher));
        EXPECT_FALSE(watcher.isWatchingRoot());
        EXPECT_EQ(watcher.watchCount(), 0u);
        if (c.oldFolder) {
            base.writeFile(std::string(c.oldFolder) + "/file.txt");
            EXPECT_FALSE(drain(watcher));
        }

        c.putBack(base, root);
        EXPECT_TRUE(drain(watcher));
        EXPECT_TRUE(watcher.isWatchingRoot());
        EXPECT_FALSE(drain(watcher));
        base.writeFile(std::string(c.root) + "/sub/new.txt");
        EXPECT_TRUE(drain(watcher));
        bool oldCameBack = ::access((root + "/old/deeper").c_str(), F_OK) == 0;
        EXPECT_EQ(watcher.watchCount(), oldCameBack ? 4u : 2u);
    }
}

TEST(InotifyTreeWatcher, AVolumeUnmountedAndMountedAgainAtOrAboveTheRootIsFollowed) {
    for (bool rootIsMountPoint : {true, false}) {
        SCOPED_TRACE(rootIsMountPoint ? "the root is the mount point" : "the root lies on the volume");
        TempDir base;
        std::string point = base.makeDir("mnt");
        std::optional<test::Mount> volume;
        volume.emplace("none", point, "tmpfs", 0);
        if (!volume->mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << volume->why();
        std::string root = rootIsMountPoint ? point : base.makeDir("mnt/realm");
        InotifyTreeWatcher watcher(root, {});
        EXPECT_FALSE(drain(watcher));

        volume.reset();
        EXPECT_TRUE(drain(watcher));
        // Someone else's mount elsewhere is no change.
        {
            TempDir elsewhere;
            test::Mount other("none", elsewhere.path(), "tmpfs", 0);
            EXPECT_FALSE(drain(watcher));
        }
        EXPECT_FALSE(drain(watcher));

        volume.emplace("none", point, "tmpfs", 0);
        ASSERT_TRUE(volume->mounted());
        if (!rootIsMountPoint) {
            // The new volume has no such folder until it is made.
            EXPECT_FALSE(drain(watcher));
            base.makeDir("mnt/realm");
        }
        EXPECT_TRUE(drain(watcher));
        EXPECT_TRUE(watcher.isWatchingRoot());
        base.writeFile(rootIsMountPoint ? "mnt/file.txt" : "mnt/realm/file.txt");
        EXPECT_TRUE(drain(watcher));
    }
}

// Stand Guard watches a realm for as long as the application runs, so the
// watcher must never keep the realm's volume busy: a plain unmount (no
// detaching, as a desktop's eject does) succeeds while the realm is watched,
// the watcher waits, and the same folder mounted back is watched again. The
// volume is a tmpfs bound at the mount point, so the folder that comes back
// is the one granted.
TEST(InotifyTreeWatcher, AWatchedRealmsVolumeCanBeEjectedAndIsWatchedAgainWhenMountedBack) {
    for (bool rootIsMountPoint : {true, false}) {
        SCOPED_TRACE(rootIsMountPoint ? "the realm is the mount point" : "the realm lies on the volume");
        TempDir base;
        const std::string disk = base.makeDir("disk");
        const std::string point = base.makeDir("mnt");
        test::Mount store("none", disk, "tmpfs", 0);
        if (!store.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << store.why();
        base.makeDir("disk/realm/a/b");
        std::optional<test::Mount> volume;
        volume.emplace(disk.c_str(), point, nullptr, MS_BIND);
        if (!volume->mounted()) GTEST_SKIP() << "cannot bind-mount here: " << volume->why();
        const std::string root = rootIsMountPoint ? point : point + "/realm";
        InotifyTreeWatcher::Options options;
        options.granted = FolderBookmark::identity(FolderBookmark::make(FileUrl::fromPath(root, true)));
        InotifyTreeWatcher watcher(root, options);
        EXPECT_FALSE(drain(watcher));
        ASSERT_TRUE(watcher.isWatchingRoot());

        ASSERT_TRUE(volume->eject()) << "the watched volume could not be unmounted: " << volume->why();
        EXPECT_TRUE(drain(watcher));
        EXPECT_FALSE(watcher.isWatchingRoot());
        EXPECT_EQ(watcher.watchCount(), 0u);
        // The folder lives on where the volume is still mounted; nothing of it is watched now.
        base.writeFile("disk/realm/a/meanwhile.txt");
        EXPECT_FALSE(drain(watcher));

        volume.emplace(disk.c_str(), point, nullptr, MS_BIND);
        ASSERT_TRUE(volume->mounted()) << volume->why();
        EXPECT_TRUE(drain(watcher));
        EXPECT_TRUE(watcher.isWatchingRoot());
        EXPECT_EQ(watcher.watchCount(), rootIsMountPoint ? 4u : 3u);
        base.writeFile("mnt/realm/a/b/new.txt");
        EXPECT_TRUE(drain(watcher));
        // And again, once the tree is watched from the loop.
        EXPECT_TRUE(volume->eject()) << "the watched volume could not be unmounted again: " << volume->why();
    }
}

// Started at login before the realm's drive is plugged in: the realm is
// watched once the drive is mounted. The drive is a tmpfs mounted once and
// bound at the mount point, so the folder that comes is the one granted.
TEST(InotifyTreeWatcher, ARealmWhoseDriveIsMountedAfterTheStartIsWatchedThen) {
    for (bool rootIsMountPoint : {true, false}) {
        SCOPED_TRACE(rootIsMountPoint ? "the realm is the mount point" : "the realm lies on the volume");
        TempDir base;
        const std::string disk = base.makeDir("disk");
        const std::string point = base.makeDir("mnt");
        test::Mount store("none", disk, "tmpfs", 0);
        if (!store.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << store.why();
        base.makeDir("disk/realm/a");
        std::optional<test::Mount> volume;
        volume.emplace(disk.c_str(), point, nullptr, MS_BIND);
        if (!volume->mounted()) GTEST_SKIP() << "cannot bind-mount here: " << volume->why();
        const std::string root = rootIsMountPoint ? point : point + "/realm";
        InotifyTreeWatcher::Options options;
        options.granted = FolderBookmark::identity(FolderBookmark::make(FileUrl::fromPath(root, true)));
        ASSERT_TRUE(volume->eject()) << volume->why();

        InotifyTreeWatcher watcher(root, options);
        EXPECT_FALSE(watcher.isWatchingRoot());
        EXPECT_EQ(watcher.watchCount(), 0u);
        EXPECT_FALSE(drain(watcher));

        volume.emplace(disk.c_str(), point, nullptr, MS_BIND);
        ASSERT_TRUE(volume->mounted()) << volume->why();
        EXPECT_TRUE(drain(watcher));
        EXPECT_TRUE(watcher.isWatchingRoot());
        EXPECT_EQ(watcher.watchCount(), rootIsMountPoint ? 3u : 2u);
        base.writeFile("mnt/realm/a/new.txt");
        EXPECT_TRUE(drain(watcher));
        EXPECT_TRUE(volume->eject()) << "the watched volume could not be unmounted: " << volume->why();
    }
}

TEST(InotifyTreeWatcher, AnOverflowedQueueCountsAsAChangeAndWatchesWhatWasMissed) {
    long maxEvents = procValue("/proc/sys/fs/inotify/max_queued_events");
    if (maxEvents <= 0 || maxEvents > 100000)
        GTEST_SKIP() << "fs.inotify.max_queued_events is " << maxEvents << "; too large to overflow quickly";
    TempDir realm;
    InotifyTreeWatcher watcher(realm.path(), {});
    EXPECT_FALSE(drain(watcher));
    // Each file gives two events (create, close after writing): enough to fill the queue.
    for (long i = 0; i < maxEvents / 2 + 100; ++i) {
        int fd = ::open((realm / ("f" + std::to_string(i))).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    // Its creation is lost with the overflow.
    realm.makeDir("late");
    EXPECT_TRUE(drain(watcher));
    EXPECT_EQ(watcher.watchCount(), 2u);
    realm.writeFile("late/file.txt");
    EXPECT_TRUE(drain(watcher));
}

}  // namespace
}  // namespace tessik::platform
