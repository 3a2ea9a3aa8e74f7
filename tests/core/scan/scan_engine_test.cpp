/*
 * Tests ScanEngine, which adds up the sizes and file counts under a folder by walking it with a
 * listing function it is given, and caches each total by folder. The listing function changes from
 * test to test: it counts calls, refuses folders, throws errors, pauses or requests cancellation,
 * so each of these cases can be checked against real files from TempDir. Covered are hard links
 * and symlinks, the cache and its invalidation, restricted folders, errors, mounts, cancellation,
 * progress timing, agreement with SnapshotScanner on permission errors, and folders swapped during
 * or after a listing.
 */
#include "scan/scan_engine.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>
#include <fcntl.h>

#include "scan/metadata_reader.h"
#include "snapshots/snapshot_scanner.h"
#include "support/folder_swap.h"
#include "support/temp_dir.h"
#include "support/mount.h"

namespace tessik {
namespace {

using test::Mount;
using test::TempDir;

// Sizes read from lstat: allocated as st_blocks times 512 and logical as st_size, the units the
// engine's totals are compared in.
struct St {
    int64_t allocated, logical;
};

St sizes(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return {static_cast<int64_t>(st.st_blocks) * 512, static_cast<int64_t>(st.st_size)};
}

// The real listing, counting the folders it lists.
struct CountingReader {
    // The counter sits behind a shared_ptr, so every copy of the reader handed to ScanEngine
    // increments the count the test reads.
    std::shared_ptr<std::atomic<int>> calls = std::make_shared<std::atomic<int>>(0);
    std::vector<FileEntry> operator()(const FileUrl& folder) const {
        ++*calls;
        return MetadataReader::entries(folder);
    }
};

TEST(ScanEngine, TotalsCountHardLinkedFilesOnceAndSkipLinks) {
    TempDir outside;
    // A large file outside the walked folder, reached only through symlinks, which must add
    // nothing.
    outside.writeFile("huge/file.bin", std::string(200000, 'h'));
    TempDir dir;
    std::string a = dir.writeFile("a.txt", std::string(5000, 'a'));
    std::string shared = dir.writeFile("sub/shared.bin", std::string(30000, 's'));
    // shared.bin gets three more names, one of them in another folder, and its data must be
    // counted once.
    ASSERT_EQ(::link(shared.c_str(), (dir / "sub/second.bin").c_str()), 0);
    ASSERT_EQ(::link(shared.c_str(), (dir / "sub/third.bin").c_str()), 0);
    dir.makeDir("elsewhere");
    ASSERT_EQ(::link(shared.c_str(), (dir / "elsewhere/fourth.bin").c_str()), 0);
    // A sparse file of 10,000,000 logical bytes, which adds only its small allocation to the
    // allocated total.
    std::string sparse = dir.makeSparseFile("sub/deep/sparse.img", 10'000'000);
    dir.makeDir("empty");
    dir.symlink(outside / "huge", "link-to-folder");
    dir.symlink(outside / "huge/file.bin", "link-to-file");
    dir.symlink("missing", "dangling");

    ScanEngine engine(MetadataReader::entries);
    DirectoryStats stats = engine.aggregate(FileUrl::fromPath(dir.path()));
    St sa = sizes(a), ss = sizes(shared), sp = sizes(sparse);
    // Allocated and logical are the sums over a.txt, shared.bin counted once, and sparse.img. The
    // file count is six: all four names of shared.bin plus a.txt and sparse.img. There are no
    // restricted folders, and the three symlinks count for nothing.
    EXPECT_EQ(stats, (DirectoryStats{sa.allocated + ss.allocated + sp.allocated, sa.logical + ss.logical + sp.logical, 6, 0}));
    // An empty folder gives the default, all-zero stats.
    EXPECT_EQ(engine.aggregate(FileUrl::fromPath(dir / "empty")), DirectoryStats{});
}

TEST(ScanEngine, CachesByStandardizedFolderUntilForgotten) {
    TempDir dir;
    dir.writeFile("f/x.txt", "x");
    dir.makeDir("g");
    CountingReader reader;
    ScanEngine engine(reader);
    int reports = 0;
    auto progress = [&](const ScanProgress&) { ++reports; };

    DirectoryStats first = engine.aggregate(FileUrl::fromPath(dir / "f"), {}, progress);
    EXPECT_EQ(first.fileCount, 1);
    EXPECT_EQ(*reader.calls, 1);
    EXPECT_EQ(reports, 1) << "one small folder reports once";

    // g/../f standardizes to f, so it hits the cache: no new listing and no progress report.
    EXPECT_EQ(engine.aggregate(FileUrl::fromPath(dir / "g/../f"), {}, progress), first);
    EXPECT_EQ(*reader.calls, 1);
    EXPECT_EQ(reports, 1);

    // Invalidating a folder that was never cached changes nothing.
    engine.invalidate(FileUrl::fromPath(dir / "never-cached"));
    engine.aggregate(FileUrl::fromPath(dir / "f"));
    EXPECT_EQ(*reader.calls, 1);

    // Invalidation also standardizes its path, so g/../f drops f's total and the next call lists
    // again.
    engine.invalidate(FileUrl::fromPath(dir / "g/../f"));
    engine.aggregate(FileUrl::fromPath(dir / "f"));
    EXPECT_EQ(*reader.calls, 2);

    engine.aggregate(FileUrl::fromPath(dir / "g"));
    // With no argument, invalidate drops every cached total, so f and g are both listed again,
    // making five listings in all.
    engine.invalidate();
    engine.aggregate(FileUrl::fromPath(dir / "f"));
    engine.aggregate(FileUrl::fromPath(dir / "g"));
    EXPECT_EQ(*reader.calls, 5);

    // A cached total is returned even to a cancelled caller.
    std::stop_source stop;
    stop.request_stop();
    EXPECT_EQ(engine.aggregate(FileUrl::fromPath(dir / "f"), stop.get_token()), first);
}

TEST(ScanEngine, RefusedFoldersAreCountedOtherErrorsEndTheWalk) {
    TempDir dir;
    dir.writeFile("open/x.txt", std::string(4096, 'x'));
    dir.makeDir("locked");
    dir.makeDir("cocoa");
    dir.makeDir("wrapped");
    dir.makeDir("sandboxed");
    // Wraps a POSIX error as a shared underlying error, so errors can be nested.
    auto posix = [](int code) { return std::make_shared<const FsError>(FsError::posix(code)); };
    // Four folders are refused four ways: EACCES, EPERM, cocoaDomain code 257, and an error of
    // another domain whose chain of underlying errors ends in EACCES. Every other folder is listed
    // for real.
    auto refusing = [&](const FileUrl& folder) -> std::vector<FileEntry> {
        std::string name = folder.lastPathComponent();
        if (name == "locked") throw FsError::posix(EACCES, folder.path());
        if (name == "sandboxed") throw FsError::posix(EPERM, folder.path());
        if (name == "cocoa") throw FsError(FsError::cocoaDomain, 257, folder.path());
        if (name == "wrapped")
            throw FsError("Other", 9, folder.path(), std::make_shared<const FsError>(FsError(FsError::cocoaDomain, 1, "", posix(EACCES))));
        return MetadataReader::entries(folder);
    };
    ScanEngine engine(refusing);
    DirectoryStats stats = engine.aggregate(FileUrl::fromPath(dir.path()));
    // All four refusals count as restricted and the walk goes on, so the one real file, in open,
    // is still counted.
    EXPECT_EQ(stats.restrictedCount, 4);
    EXPECT_EQ(stats.fileCount, 1);
    EXPECT_EQ(stats.allocated, sizes(dir / "open/x.txt").allocated);

    // The starting folder itself refused: zeros but one restricted, cached.
    EXPECT_EQ(engine.aggregate(FileUrl::fromPath(dir / "locked")), (DirectoryStats{0, 0, 0, 1}));

    // ENOENT and EIO are not refusals: they end the walk and reach the caller.
    for (int code : {ENOENT, EIO}) {
        std::string bad = dir.makeDir("bad" + std::to_string(code));
        // This reader lists for real except for the folder bad, which throws the code under test.
        ScanEngine failing([&](const FileUrl& folder) -> std::vector<FileEntry> {
            if (folder.path() == bad) throw FsError::posix(code, folder.path());
            return MetadataReader::entries(folder);
        });
        try {
            failing.aggregate(FileUrl::fromPath(dir.path()));
            ADD_FAILURE() << "no error for " << code;
        } catch (const FsError& e) {
            EXPECT_TRUE(e.isPosix(code));
        }
        // Nothing was cached: a second try lists again and fails again.
        EXPECT_THROW(failing.aggregate(FileUrl::fromPath(dir.path())), FsError);
        ::rmdir(bad.c_str());
    }
}

TEST(ScanEngine, MissingStartingFolderThrowsPosixError) {
    TempDir dir;
    ScanEngine engine(MetadataReader::entries);
    try {
        engine.aggregate(FileUrl::fromPath(dir / "missing"));
        FAIL();
    } catch (const FsError& e) {
        EXPECT_TRUE(e.isPosix(ENOENT));
    }
    try {
        // deviceID reports a missing path with the same ENOENT error.
        ScanEngine::deviceID(dir / "missing");
        FAIL();
    } catch (const FsError& e) {
        EXPECT_TRUE(e.isPosix(ENOENT));
    }
    struct stat st {};
    ASSERT_EQ(::lstat(dir.path().c_str(), &st), 0);
    // For an existing path, deviceID matches lstat's st_dev.
    EXPECT_EQ(ScanEngine::deviceID(dir.path()), static_cast<uint64_t>(st.st_dev));
}


TEST(ScanEngine, StaysOnTheFolderVolume) {
    TempDir dir;
    dir.writeFile("here.txt", std::string(4096, 'h'));
    std::string mnt = dir.makeDir("mnt");
    // Mount records whether mounting worked, and the test is skipped where a tmpfs cannot be
    // mounted.
    Mount tmpfs("none", mnt, "tmpfs", 0);
    if (!tmpfs.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << tmpfs.why();
    std::string loop = dir.makeDir("loop");
    // A bind mount of the test folder onto a folder inside it would lead a walk that crossed
    // mounts back into the same tree.
    Mount bind(dir.path().c_str(), loop, nullptr, MS_BIND);
    {
        // there.txt lives on the tmpfs, and it must not be counted.
        int fd = ::open((mnt + "/there.txt").c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "abc", 3), 3);
        ::close(fd);
    }
    CountingReader reader;
    ScanEngine engine(reader);
    DirectoryStats stats = engine.aggregate(FileUrl::fromPath(dir.path()));
    EXPECT_EQ(stats.fileCount, 1);
    EXPECT_EQ(stats.allocated, sizes(dir / "here.txt").allocated);
    EXPECT_EQ(*reader.calls, 1) << "neither the tmpfs nor the bind mount is listed";
    if (!bind.mounted()) GTEST_SKIP() << "bind mount not available; tmpfs part checked";
}

TEST(ScanEngine, CancellationLeavesTheCacheUntouched) {
    TempDir dir;
    for (int i = 0; i < 5; ++i) dir.writeFile("d" + std::to_string(i) + "/x", "x");
    std::stop_source stop;
    int listed = 0;
    // The reader requests a stop while listing the second folder and still returns that folder's
    // entries.
    ScanEngine engine([&](const FileUrl& folder) {
        if (++listed == 2) stop.request_stop();
        return MetadataReader::entries(folder);
    });
    // The stop is seen before any further listing, so exactly two listings happen before Cancelled
    // is thrown.
    EXPECT_THROW(engine.aggregate(FileUrl::fromPath(dir.path()), stop.get_token()), Cancelled);
    EXPECT_EQ(listed, 2);
    // Five files, one in each of d0 to d4, show the second walk is complete.
    EXPECT_EQ(engine.aggregate(FileUrl::fromPath(dir.path())).fileCount, 5) << "walked again, not cached";
}

TEST(ScanEngine, ProgressFollowsTheFirstFolderThenAtMostEveryTenthOfASecond) {
    TempDir dir;
    for (int i = 0; i < 4; ++i) dir.writeFile("d" + std::to_string(i) + "/x", std::string(5000, 'x'));
    std::vector<ScanProgress> reports;
    std::vector<std::chrono::steady_clock::time_point> times;
    // Each listing sleeps 60 ms, so the five listings (the root and d0 to d3) take about 300 ms,
    // long enough for later reports to be spaced out.
    ScanEngine engine([](const FileUrl& folder) {
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        return MetadataReader::entries(folder);
    });
    DirectoryStats stats = engine.aggregate(FileUrl::fromPath(dir.path()), {}, [&](const ScanProgress& p) {
        reports.push_back(p);
        times.push_back(std::chrono::steady_clock::now());
    });
    // With five listings of 60 ms and reports at least 100 ms apart, two to five reports are
    // expected.
    ASSERT_GE(reports.size(), 2u);
    EXPECT_LE(reports.size(), 5u);
    EXPECT_EQ(reports.front(), (ScanProgress{0, 0})) << "after the starting folder, before any file";
    // Each later report comes at least 100 ms after the one before it.
    for (size_t i = 1; i < times.size(); ++i) EXPECT_GE(times[i] - times[i - 1], std::chrono::milliseconds(100));
    // Progress never reports more files than the final total.
    EXPECT_LE(reports.back().filesSeen, stats.fileCount);
}

TEST(ScanEngine, PermissionTestFollowsUnderlyingErrors) {
    auto under = [](FsError e) { return std::make_shared<const FsError>(std::move(e)); };
    EXPECT_TRUE(ScanEngine::isPermissionDenied(FsError::posix(EACCES)));
    EXPECT_TRUE(ScanEngine::isPermissionDenied(FsError(FsError::cocoaDomain, 257)));
    // A permission refusal is found anywhere in the chain of underlying errors, here two levels
    // down.
    EXPECT_TRUE(ScanEngine::isPermissionDenied(FsError("X", 1, "", under(FsError("Y", 2, "", under(FsError::posix(EACCES)))))));
    EXPECT_TRUE(ScanEngine::isPermissionDenied(FsError::posix(EPERM))) << "one classifier with the scanner";
    EXPECT_FALSE(ScanEngine::isPermissionDenied(FsError::posix(ENOENT)));
    // Of the cocoaDomain codes tried, 257 counts as a refusal and 13 does not.
    EXPECT_FALSE(ScanEngine::isPermissionDenied(FsError(FsError::cocoaDomain, 13)));
}

// The browse engine and the patrol's scanner tell a permission refusal alike:
// EACCES and EPERM (what a sandbox or an immutable file gives) both count as
// restricted, here or in any error underneath; nothing else does.
TEST(ScanEngine, PermissionRefusalsAreThoseOfThePatrolScanner) {
    auto under = [](FsError e) { return std::make_shared<const FsError>(std::move(e)); };
    // The table mixes refusals at the top or under one or two layers with errors that are not
    // refusals. An EIO whose underlying error is EPERM counts as a refusal.
    const FsError errors[] = {
        FsError::posix(EACCES),
        FsError::posix(EPERM),
        FsError(FsError::posixDomain, EIO, "", under(FsError::posix(EPERM))),
        FsError("Other", 1, "", under(FsError("Other", 2, "", under(FsError::posix(EPERM))))),
        FsError(FsError::cocoaDomain, 257),
        FsError::posix(ENOENT),
        FsError::posix(EIO),
        FsError::posix(EROFS),
        FsError::posix(ELOOP),
        FsError(FsError::cocoaDomain, 13),
    };
    for (const FsError& error : errors) {
        // issueReason is SnapshotScanner's classifier, and the engine must agree with it on every
        // row.
        const bool refused = SnapshotScanner::issueReason(error) == ScanIssue::Reason::permissionDenied;
        EXPECT_EQ(ScanEngine::isPermissionDenied(error), refused) << error.description();
    }
    EXPECT_TRUE(ScanEngine::isPermissionDenied(FsError::posix(EPERM)));
}

TEST(ScanEngine, AFolderSwappedDuringTheWalkCountsNothingFromOutside) {
    for (const auto& c : test::FolderSwap::cases()) {
        SCOPED_TRACE(c.name);
        test::FolderSwap swap(c.kind);
        // After each listing the reader tells FolderSwap which folder was just listed, letting it
        // swap folders at exactly that point of the walk.
        auto reader = [&](const auto& folder) {
            auto entries = MetadataReader::entries(folder);
            // The generic lambda takes whatever type the engine passes, and the cast reads it as a
            // FileUrl to get its path.
            swap.listed(static_cast<const FileUrl&>(folder).path());
            return entries;
        };
        ScanEngine engine(reader);
        const FileUrl realm = FileUrl::fromPath(swap.realm);
        // For parentForLink the walk completes, with three files and three logical bytes.
        if (c.kind == test::FolderSwap::parentForLink) {
            DirectoryStats stats = engine.aggregate(realm);
            EXPECT_EQ(stats.fileCount, 3);
            EXPECT_EQ(stats.logical, 3);
        } else {
            // A folder gone mid-walk loses the whole total, as any vanished folder does.
            try {
                engine.aggregate(realm);
                ADD_FAILURE() << "a total was given";
            } catch (const FsError& e) {
                EXPECT_TRUE(e.isPosix(ENOENT)) << e.what();
            }
        }
        // done confirms that the swap took place during the walk.
        ASSERT_TRUE(swap.done);
    }
}

// A total started from a listing: its folder must still be the one the
// listing showed, whether reached through the listed folder or by its path.
TEST(ScanEngine, AStartSwappedSinceItsListingCountsNothing) {
    for (const auto& c : test::FolderSwap::cases()) {
        if (c.kind == test::FolderSwap::parentForLink) continue;
        for (bool throughParent : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (throughParent ? ", through its parent" : ", by its path"));
            test::FolderSwap swap(c.kind);
            const FileUrl a = FileUrl::fromPath(swap.realm + "/a");
            const FileEntry seen = MetadataReader::entry(a);
            // The parent descriptor is shared so that Origin can hold it. It is -1 when the start
            // is reached by its path.
            auto parent = std::make_shared<const UniqueFd>(
                throughParent ? ::open(swap.realm.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1);
            // Origin pairs the optional parent with the device, mount and inode the listing showed
            // for a.
            const ScanEngine::Origin origin{parent, {seen.deviceID, seen.mountID, seen.inode}};
            ScanEngine engine(MetadataReader::entries);
            EXPECT_EQ(engine.aggregate(a, {}, {}, origin).fileCount, 2);
            // Without invalidate, the second call would return the cached total and never check
            // the swapped folder.
            engine.invalidate();
            swap.listed(swap.realm);
            ASSERT_TRUE(swap.done);
            try {
                // After the swap the start no longer matches the recorded identity, so the engine
                // must throw ENOENT instead of counting the folder now found there.
                DirectoryStats stats = engine.aggregate(a, {}, {}, origin);
                ADD_FAILURE() << "counted " << stats.fileCount << " files from elsewhere";
            } catch (const FsError& e) {
                EXPECT_TRUE(e.isPosix(ENOENT)) << e.what();
            }
        }
    }
}

}  // namespace
}  // namespace tessik
