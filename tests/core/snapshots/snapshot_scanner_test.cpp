/*
 * Tests SnapshotScanner, which walks a granted folder (a RealmRoot) with a listing function. It
 * produces a ScanSnapshot of every path below the folder, with allocated sizes, folder totals,
 * kinds and issues. The tests build real temporary trees and often inject a reader that sorts,
 * fails, delays, swaps folders or counts its calls. They check that any thread count gives the
 * single-thread result, and that links, other file systems and names that are not UTF-8 never take
 * the walk outside the realm. Cancellation, throttled progress and the mapping of errors to issue
 * reasons are checked too.
 */
#include "snapshots/snapshot_scanner.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "foundation/text.h"
#include "platform/folder_bookmark.h"
#include "platform/realm_root.h"
#include "scan/metadata_reader.h"
#include "support/folder_swap.h"
#include "support/temp_dir.h"
#include "support/mount.h"

namespace tessik {
namespace {

using test::Mount;
using test::TempDir;
using Reason = ScanIssue::Reason;

// Bytes on disk as lstat reports them. st_blocks counts 512-byte units, so a sparse file measures
// far below its length.
int64_t allocated(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return static_cast<int64_t>(st.st_blocks) * 512;
}

// Lookup by path for size and kind checks; a later entry with the same path replaces an earlier
// one, so order is checked through paths() instead.
std::map<std::string, SnapshotEntry> byPath(const ScanSnapshot& s) {
    std::map<std::string, SnapshotEntry> m;
    for (const auto& e : s.entries) m[std::string(e.relativePath())] = e;
    return m;
}

std::vector<std::string> paths(const ScanSnapshot& s) {
    std::vector<std::string> out;
    for (const auto& e : s.entries) out.emplace_back(e.relativePath());
    return out;
}

// The real listing, sorted by name, so walk order is known to the test.
std::vector<FileEntry> sortedListing(const FileUrl& folder) {
    auto entries = MetadataReader::entries(folder);
    // Sorted by full path in bytes, so the order in which the scanner takes items depends only on
    // the scanner.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.id.path() < b.id.path(); });
    return entries;
}

// Scans the path as an unheld realm with capture date 0, forwarding the reader and thread count
// unchanged.
ScanSnapshot scanWith(const std::string& root, SnapshotScanner::Reader reader = MetadataReader::entries,
                      unsigned threads = 0) {
    SnapshotScanner scanner(std::move(reader), threads);
    return scanner.scan(platform::RealmRoot::unheld(FileUrl::fromPath(root)), Date(0));
}


TEST(SnapshotScanner, RecordsEveryPathWithFolderTotalsInOrder) {
    TempDir dir;
    dir.writeFile("top.txt", std::string(5000, 'x'));
    dir.writeFile("a/b/c.txt", std::string(9000, 'x'));
    dir.writeFile("a/d.png", std::string(100, 'x'));
    dir.makeDir("empty");
    dir.writeFile("File 10.txt", "x");
    dir.writeFile("File 2.txt", "x");
    dir.writeFile("C.md", "x");
    dir.writeFile("b.md", "x");
    dir.writeFile("B.md", "x");  // the collator calls it equal to "b.md": bytes decide
    dir.makeSparseFile("sparse.bin", 50'000'000);

    // The root is given with ./a/.., and rootPath must come back as the plain folder path.
    ScanSnapshot s = scanWith(dir.path() + "/./a/..");
    EXPECT_EQ(s.rootPath, dir.path());
    EXPECT_TRUE(s.isComplete);
    EXPECT_TRUE(s.issues.empty());
    // a's subtree follows a directly, before B.md. Names compare as a file browser would, so File
    // 2 precedes File 10.
    EXPECT_EQ(paths(s), (std::vector<std::string>{"a", "a/b", "a/b/c.txt", "a/d.png", "B.md", "b.md", "C.md", "empty",
                                                  "File 2.txt", "File 10.txt", "sparse.bin", "top.txt"}));
    auto m = byPath(s);
    const int64_t c = allocated(dir / "a/b/c.txt"), d = allocated(dir / "a/d.png");
    EXPECT_EQ(m["a/b/c.txt"].allocatedSize, c);
    // A folder's total sums the allocated sizes of everything below it. a/b holds only c.txt, so
    // its total is c, and a holds c.txt plus d.png, so its total is c + d.
    EXPECT_EQ(m["a/b"].allocatedSize, c);
    EXPECT_EQ(m["a"].allocatedSize, c + d);
    // A folder's own blocks are not counted, so empty totals 0.
    EXPECT_EQ(m["empty"].allocatedSize, 0);
    EXPECT_TRUE(m["empty"].isDirectory);
    EXPECT_EQ(m["empty"].kind, FileKind::folder);
    EXPECT_EQ(m["a/d.png"].kind, FileKind::image);
    EXPECT_FALSE(m["a/d.png"].isDirectory);
    EXPECT_EQ(m["sparse.bin"].allocatedSize, allocated(dir / "sparse.bin"));
    // sparse.bin is 50 MB long, but its allocated size must stay under 1 MB.
    EXPECT_LT(m["sparse.bin"].allocatedSize, 1'000'000);
    struct stat st {};
    ::lstat((dir / "top.txt").c_str(), &st);
    ASSERT_TRUE(m["top.txt"].modifiedAt.has_value());
    // modifiedAt keeps nanoseconds: seconds plus nanoseconds times 1e-9, held as a double.
    EXPECT_EQ(m["top.txt"].modifiedAt->unixTime(), double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) * 1e-9);

    ScanSnapshot again = scanWith(dir.path());
    EXPECT_EQ(again.entries, s.entries);
    EXPECT_EQ(again.issues, s.issues);
    // A second scan of the same tree gives identical entries and issues but a new snapshot id.
    EXPECT_NE(again.id, s.id);
}

TEST(SnapshotScanner, ParallelWalkGivesTheResultOfOneThread) {
    TempDir dir;
    for (int i = 0; i < 40; ++i) {
        std::string folder = "f" + std::to_string(i % 7) + "/g" + std::to_string(i % 5) + "/h" + std::to_string(i);
        dir.writeFile(folder + "/file.txt", std::string(100 * i, 'y'));
        dir.writeFile(folder + "/more " + std::to_string(i) + ".jpg", "z");
        // Hard links spread across folders, plus a folder whose name is not UTF-8, bring link
        // accounting and issues into play.
        ASSERT_EQ(::link((dir / (folder + "/file.txt")).c_str(), (dir / ("f" + std::to_string(i % 3) + "/link" + std::to_string(i))).c_str()), 0);
    }
    dir.writeFile("bad\xff/inside.txt", std::string(7000, 'q'));
    ScanSnapshot one = scanWith(dir.path(), MetadataReader::entries, 1);
    for (unsigned threads : {2u, 8u}) {
        for (int round = 0; round < 3; ++round) {
            ScanSnapshot many = scanWith(dir.path(), MetadataReader::entries, threads);
            // Two and eight threads must match the one-thread entries and issues exactly, in each
            // of three rounds.
            EXPECT_EQ(many.entries, one.entries) << threads;
            EXPECT_EQ(many.issues, one.issues) << threads;
        }
    }
}

TEST(SnapshotScanner, EntriesFollowTheWholePathOrderWhateverTheNames) {
    struct Case {
        const char* name;
        std::vector<std::string> files;
    };
    // The file names in each case are chosen to test the name comparison; the case names say what
    // each one probes.
    const std::vector<Case> cases = {
        {"items among the blocks below subfolders",
         {"a/x.txt", "a b.txt", "a-b.txt", "a.txt", "a_b/y.txt", "ab.txt", "a0.txt", "a/b/c.txt", "a b/z.txt"}},
        {"subfolders whose names tie", {"Photos/a.jpg", "photos/b.jpg", "photos.txt", "PHOTOS 2/c.jpg", "p.txt"}},
        {"numbers", {"v2/x.txt", "v10/y.txt", "v1.txt", "v2.txt", "v10.txt", "v9/v10/v2.txt"}},
        {"a name weighed like a slash", {"a\xef\xbc\x8f" "b.txt", "a/b.txt", "a.txt", "a/a\xef\xbc\x8f" "c.txt"}},
        {"accents and case", {"\xc3\xa9/x.txt", "e.txt", "E/y.txt", "f.txt", "\xc3\xaa.txt", "e/z.txt"}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        std::set<std::string> expected;
        for (const auto& file : c.files) {
            dir.writeFile(file, "x");
            // For a/b/c.txt this adds a and then a/b; the file itself is added on the next line.
            for (size_t slash = file.find('/'); slash != std::string::npos; slash = file.find('/', slash + 1))
                expected.insert(file.substr(0, slash));
            expected.insert(file);
        }
        std::vector<std::string> one;
        for (unsigned threads : {1u, 8u}) {
            SCOPED_TRACE(std::string(c.name) + ", threads " + std::to_string(threads));
            ScanSnapshot s = scanWith(dir.path(), MetadataReader::entries, threads);
            const std::vector<std::string> got = paths(s);
            EXPECT_EQ(std::set<std::string>(got.begin(), got.end()), expected);
            EXPECT_EQ(got.size(), expected.size());
            for (size_t i = 1; i < got.size(); ++i)
                EXPECT_LT(Text::localizedStandardCompare(got[i - 1], got[i]), 0) << got[i - 1] << " | " << got[i];
            if (threads == 1) one = got;
            else EXPECT_EQ(got, one);
        }
    }
}

TEST(SnapshotScanner, HardLinksCarryTheirBytesOnTheFirstLinkInWalkOrder) {
    TempDir dir;
    std::string original = dir.writeFile("x/file.bin", std::string(20000, 'h'));
    dir.makeDir("y");
    ASSERT_EQ(::link(original.c_str(), (dir / "y/again.bin").c_str()), 0);
    ASSERT_EQ(::link(original.c_str(), (dir / "y/third.bin").c_str()), 0);
    dir.writeFile("y/own.txt", "o");
    const int64_t size = allocated(original), own = allocated(dir / "y/own.txt");

    // With a sorted listing, "y" is found last and so listed first; its
    // first link ("again.bin") carries the bytes.
    for (unsigned threads : {1u, 4u}) {
        auto m = byPath(scanWith(dir.path(), sortedListing, threads));
        EXPECT_EQ(m["y/again.bin"].allocatedSize, size);
        // Later links carry 0, so x, whose only item is a later link, totals 0.
        EXPECT_EQ(m["y/third.bin"].allocatedSize, 0);
        EXPECT_EQ(m["x/file.bin"].allocatedSize, 0);
        // y totals the one counted link plus own.txt.
        EXPECT_EQ(m["y"].allocatedSize, size + own);
        EXPECT_EQ(m["x"].allocatedSize, 0);
    }
}

TEST(SnapshotScanner, NeverFollowsLinksBelowTheRoot) {
    TempDir outside;
    outside.writeFile("big/file.bin", std::string(100000, 'b'));
    TempDir dir;
    dir.symlink(outside / "big", "to-folder");
    dir.symlink(outside / "big/file.bin", "to-file");
    dir.symlink("/usr", "to-system");
    dir.symlink("nowhere", "dangling");
    int64_t reportedCount = -1;
    SnapshotScanner scanner;
    ScanSnapshot s = scanner.scan(platform::RealmRoot::unheld(FileUrl::fromPath(dir.path())), Date(0), {},
                                  [&](int64_t count, const std::string&) { reportedCount = count; });
    EXPECT_TRUE(s.entries.empty());
    EXPECT_TRUE(s.issues.empty());
    // Links below the root are neither recorded nor followed, and not even counted: progress
    // reports 0 items.
    EXPECT_EQ(reportedCount, 0);

    // A root that is itself a link is followed (the user granted that folder).
    TempDir linkHolder;
    std::string rootLink = linkHolder.symlink(outside.path(), "realm");
    auto m = byPath(scanWith(rootLink));
    EXPECT_EQ(s.rootPath, dir.path());
    // The linked root's contents appear, and only these two: big and big/file.bin.
    EXPECT_EQ(m.size(), 2u);
    EXPECT_EQ(m["big"].allocatedSize, allocated(outside / "big/file.bin"));
}

TEST(SnapshotScanner, EmptyRootGivesNoEntriesAndOneReport) {
    TempDir dir;
    std::vector<std::pair<int64_t, std::string>> reports;
    SnapshotScanner scanner;
    ScanSnapshot s = scanner.scan(platform::RealmRoot::unheld(FileUrl::fromPath(dir.path())), Date(77), {},
                                  [&](int64_t n, const std::string& p) { reports.emplace_back(n, p); });
    EXPECT_TRUE(s.entries.empty());
    EXPECT_TRUE(s.issues.empty());
    EXPECT_TRUE(s.isComplete);
    EXPECT_EQ(s.capturedAt, Date(77));
    // An empty realm still gets one progress report, with count 0 and the empty path standing for
    // the root.
    EXPECT_EQ(reports, (std::vector<std::pair<int64_t, std::string>>{{0, ""}}));
}

TEST(SnapshotScanner, DeepNestingNeedsNoDeepStack) {
    TempDir dir;
    std::string rel;
    for (int i = 0; i < 1500; ++i) rel += (i ? "/d" : "d");
    dir.writeFile(rel + "/leaf.txt", std::string(3000, 'l'));
    ScanSnapshot s = scanWith(dir.path());
    // 1500 nested folders plus the leaf give 1501 entries. Each folder's total equals the leaf's
    // size, since the leaf is the only file.
    ASSERT_EQ(s.entries.size(), 1501u);
    const int64_t leaf = allocated(dir / (rel + "/leaf.txt"));
    for (const auto& e : s.entries) EXPECT_EQ(e.allocatedSize, leaf) << e.relativePath().size();
}

TEST(SnapshotScanner, UnicodeNamesAreKeptByteForByte) {
    TempDir dir;
    dir.writeFile("caf\xc3\xa9.txt", "1");    // precomposed
    dir.writeFile("cafe\xcc\x81.txt", "22");  // decomposed: another file on Linux
    dir.writeFile("\xc3\x9c" "bung/\xe6\x97\xa5\xe6\x9c\xac.md", "3");
    ScanSnapshot s = scanWith(dir.path());
    auto m = byPath(s);
    // Four entries: both files at the root, the folder, and the file inside it.
    EXPECT_EQ(s.entries.size(), 4u);
    EXPECT_TRUE(m.count("caf\xc3\xa9.txt"));
    EXPECT_TRUE(m.count("cafe\xcc\x81.txt"));
    EXPECT_TRUE(m.count("\xc3\x9c" "bung/\xe6\x97\xa5\xe6\x9c\xac.md"));
    EXPECT_TRUE(s.issues.empty());
}

TEST(SnapshotScanner, NamesThatAreNotUtf8CountButAreNotRecorded) {
    TempDir dir;
    dir.writeFile("sub/good.txt", std::string(100, 'g'));
    dir.writeFile("sub/bad\xff.txt", std::string(9000, 'b'));
    dir.writeFile("sub/worse\xfe/deep/inner.txt", std::string(20000, 'i'));
    dir.writeFile("root\xff.bin", std::string(100, 'r'));
    ScanSnapshot s = scanWith(dir.path());
    auto m = byPath(s);
    // Names that are not UTF-8 are not recorded, and neither is anything below them.
    EXPECT_EQ(paths(s), (std::vector<std::string>{"sub", "sub/good.txt"}));
    // Their bytes still count toward sub's total, including the file two levels below the bad
    // folder name.
    EXPECT_EQ(m["sub"].allocatedSize, allocated(dir / "sub/good.txt") + allocated(dir / "sub/bad\xff.txt") +
                                          allocated(dir / "sub/worse\xfe/deep/inner.txt"));
    // The bad name at the root becomes an issue with its bad byte replaced. The bad names inside
    // sub are reported once, as an issue on sub.
    EXPECT_EQ(s.issues, (std::vector<ScanIssue>{{"root\xef\xbf\xbd.bin", Reason::unreadable}, {"sub", Reason::unreadable}}));
}

TEST(SnapshotScanner, OtherFileSystemsAreIssuesAndNeverEntered) {
    TempDir dir;
    dir.writeFile("keep.txt", "k");
    std::string mnt = dir.makeDir("mnt");
    Mount tmpfs("none", mnt, "tmpfs", 0);
    // Mounting needs privileges the test run may lack, so the test is skipped rather than failed.
    if (!tmpfs.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << tmpfs.why();
    TempDir scratch;
    (void)scratch;
    ASSERT_EQ(::mkdir((mnt + "/hidden").c_str(), 0755), 0);

    // A bind mount of the realm's own parent inside it: same device, another
    // mount, so the walk cannot loop through it.
    std::string loop = dir.makeDir("loop");
    Mount bind(dir.path().c_str(), loop, nullptr, MS_BIND);
    if (!bind.mounted()) GTEST_SKIP() << "cannot bind-mount here: " << bind.why();

    ScanSnapshot s = scanWith(dir.path());
    EXPECT_EQ(paths(s), (std::vector<std::string>{"keep.txt"}));
    // Both mount points are reported as differentFilesystem and neither is entered, so hidden and
    // everything under loop are absent.
    EXPECT_EQ(s.issues, (std::vector<ScanIssue>{{"loop", Reason::differentFilesystem}, {"mnt", Reason::differentFilesystem}}));
}

TEST(SnapshotScanner, ItemsWhoseStatFailedAreDifferentFileSystemIssues) {
    TempDir dir;
    dir.writeFile("ok.txt", "1");
    dir.writeFile("lost.txt", "2");
    auto reader = [](const FileUrl& folder) {
        auto entries = MetadataReader::entries(folder);
        for (auto& e : entries)
            if (e.id.lastPathComponent() == "lost.txt") e.deviceID = 0;
        return entries;
    };
    ScanSnapshot s = scanWith(dir.path(), reader);
    EXPECT_EQ(paths(s), (std::vector<std::string>{"ok.txt"}));
    EXPECT_EQ(s.issues, (std::vector<ScanIssue>{{"lost.txt", Reason::differentFilesystem}}));
}

TEST(SnapshotScanner, UnlistableFoldersBecomeIssues) {
    TempDir dir;
    dir.writeFile("denied/inside.txt", std::string(5000, 'd'));
    dir.writeFile("forbidden/x.txt", "x");
    dir.writeFile("gone/x.txt", "x");
    dir.writeFile("odd/x.txt", "x");
    dir.writeFile("fine/x.txt", "x");
    // Fails by folder name: EACCES, EPERM, a folder removed before listing, and ENOTDIR. fine
    // lists normally.
    auto reader = [&](const FileUrl& folder) -> std::vector<FileEntry> {
        std::string name = folder.lastPathComponent();
        if (name == "denied") throw FsError::posix(EACCES, folder.path());
        if (name == "forbidden") throw FsError::posix(EPERM, folder.path());
        if (name == "gone") {
            test::removeTree(folder.path());  // vanishes between being found and being listed
            return MetadataReader::entries(folder);
        }
        if (name == "odd") throw FsError::posix(ENOTDIR, folder.path());
        return MetadataReader::entries(folder);
    };
    std::vector<std::string> reported;
    SnapshotScanner scanner(reader, 1);
    ScanSnapshot s = scanner.scan(platform::RealmRoot::unheld(FileUrl::fromPath(dir.path())), Date(0), {},
                                  [&](int64_t, const std::string& p) { reported.push_back(p); });
    auto m = byPath(s);
    // Folders that cannot be listed are still recorded, as directories of size 0.
    EXPECT_EQ(paths(s), (std::vector<std::string>{"denied", "fine", "fine/x.txt", "forbidden", "gone", "odd"}));
    EXPECT_EQ(m["denied"].allocatedSize, 0);
    EXPECT_TRUE(m["denied"].isDirectory);
    // Each unlistable folder gets an issue whose reason follows its failure.
    EXPECT_EQ(s.issues, (std::vector<ScanIssue>{{"denied", Reason::permissionDenied},
                                                {"forbidden", Reason::permissionDenied},
                                                {"gone", Reason::disappeared},
                                                {"odd", Reason::unreadable}}));
    // Progress is reported only for the root and for folders that were listed; failed folders get
    // no report.
    for (const auto& p : reported) EXPECT_TRUE(p == "" || p == "fine") << p;
}

TEST(SnapshotScanner, AFolderSwappedDuringTheWalkRecordsNothingFromOutside) {
    for (const auto& c : test::FolderSwap::cases()) {
        for (unsigned threads : {1u, 8u}) {
            SCOPED_TRACE(std::string(c.name) + ", threads " + std::to_string(threads));
            test::FolderSwap swap(c.kind);
            // Lists as the application does, then lets the swap happen.
            auto reader = [&](const auto& folder) {
                auto entries = MetadataReader::entries(folder);
                swap.listed(static_cast<const FileUrl&>(folder).path());
                return entries;
            };
            ScanSnapshot s = scanWith(swap.realm, reader, threads);
            // The swap must actually have happened during the walk, or the case would prove
            // nothing.
            ASSERT_TRUE(swap.done);
            if (c.kind == test::FolderSwap::parentForLink) {
                // Listed before the swap: the rest is read from the folder itself, wherever it went.
                EXPECT_EQ(paths(s), (std::vector<std::string>{"a", "a/b", "a/b/real.txt", "a/own.txt", "keep.txt"}));
                EXPECT_TRUE(s.issues.empty());
            } else {
                // What the walk was shown is gone.
                EXPECT_EQ(paths(s), (std::vector<std::string>{"a", "keep.txt"}));
                EXPECT_EQ(s.issues, (std::vector<ScanIssue>{{"a", Reason::disappeared}}));
                EXPECT_EQ(byPath(s)["a"].allocatedSize, 0);
            }
        }
    }
}

// The realm's folder, held when the patrol checked it, and then its path given
// to something else: the walk lists the granted folder, never what stands at
// the path now (a link to outside or to "/", a file, another folder).
TEST(SnapshotScanner, AHeldRootIsWalkedWhateverStandsAtItsPathAfterwards) {
    for (const auto& c : test::RootSwap::cases()) {
        for (unsigned threads : {1u, 8u}) {
            SCOPED_TRACE(std::string(c.name) + ", threads " + std::to_string(threads));
            test::FolderSwap realm(test::FolderSwap::forLink);
            const FileUrl url = FileUrl::fromPath(realm.realm, true);
            // The granted identity comes from a bookmark made before the swap, and hold pairs the
            // path with it.
            const auto granted = platform::FolderBookmark::identity(platform::FolderBookmark::make(url));
            const platform::RealmRoot held = platform::RealmRoot::hold(url, granted);
            // After this the path holds something else. The scan must still list the original
            // folder and report the original path as rootPath.
            test::RootSwap::swap(realm.realm, c.kind, realm.outside);
            SnapshotScanner scanner(MetadataReader::entries, threads);
            ScanSnapshot s = scanner.scan(held, Date(0));
            EXPECT_EQ(s.rootPath, realm.realm);
            EXPECT_EQ(paths(s), (std::vector<std::string>{"a", "a/b", "a/b/real.txt", "a/own.txt", "keep.txt"}));
            EXPECT_TRUE(s.issues.empty());
        }
    }
}

TEST(SnapshotScanner, AnUnreadableRootEndsTheWalk) {
    TempDir dir;
    auto refuse = [](const FileUrl& folder) -> std::vector<FileEntry> { throw FsError::posix(EACCES, folder.path()); };
    try {
        // Failing to list the root is not an issue but an error: the reader's EACCES is thrown
        // through as an FsError.
        scanWith(dir.path(), refuse);
        FAIL() << "no error";
    } catch (const FsError& e) {
        EXPECT_TRUE(e.isPosix(EACCES));
    }
    try {
        // A missing root throws ENOENT.
        scanWith(dir / "missing");
        FAIL() << "no error";
    } catch (const FsError& e) {
        EXPECT_TRUE(e.isPosix(ENOENT));
    }
    std::string file = dir.writeFile("plain.txt", "p");
    // A root that is a plain file also throws rather than giving an empty snapshot.
    EXPECT_THROW(scanWith(file), FsError);
}

TEST(SnapshotScanner, CancellationMidwayLeavesNoSnapshot) {
    TempDir dir;
    for (int i = 0; i < 30; ++i) dir.writeFile("d" + std::to_string(i) + "/e/f.txt", "f");
    for (unsigned threads : {1u, 8u}) {
        std::stop_source stop;
        std::atomic<int> listed{0};
        auto reader = [&](const FileUrl& folder) {
            // The fifth listing requests a stop, and the scan must throw Cancelled rather than
            // return a partial snapshot.
            if (++listed == 5) stop.request_stop();
            return MetadataReader::entries(folder);
        };
        SnapshotScanner scanner(reader, threads);
        EXPECT_THROW(
            scanner.scan(platform::RealmRoot::unheld(FileUrl::fromPath(dir.path())), Date(0), stop.get_token()),
            Cancelled);
        // Fewer than 14 listings in all, far short of the tree's 61 folders, so the walk stops
        // soon after the request on any thread count.
        EXPECT_LT(listed.load(), 5 + 8 + 1) << "the walk stops soon after";
    }
    std::stop_source early;
    // A token stopped before the scan cancels it before any result is made.
    early.request_stop();
    SnapshotScanner scanner;
    EXPECT_THROW(scanner.scan(platform::RealmRoot::unheld(FileUrl::fromPath(dir.path())), Date(0), early.get_token()),
                 Cancelled);
}

TEST(SnapshotScanner, ProgressIsThrottledAndFollowsTheWalk) {
    TempDir dir;
    for (const char* f : {"a/1", "a/2", "b/1", "c/1/x", "c/2", "d"}) dir.writeFile(std::string(f) + "/file", "x");
    auto slow = [](const FileUrl& folder) {
        // Each listing takes 110 ms, longer than the 100 ms gap kept between progress reports, so
        // on one thread every folder gets a report.
        std::this_thread::sleep_for(std::chrono::milliseconds(110));
        return sortedListing(folder);
    };
    using Report = std::pair<int64_t, std::string>;
    auto run = [&](unsigned threads, std::vector<std::chrono::steady_clock::time_point>* times) {
        std::vector<Report> reports;
        SnapshotScanner scanner(slow, threads);
        scanner.scan(platform::RealmRoot::unheld(FileUrl::fromPath(dir.path())), Date(0), {},
                     [&](int64_t n, const std::string& p) {
                         reports.emplace_back(n, p);
                         if (times) times->push_back(std::chrono::steady_clock::now());
                     });
        return reports;
    };
    // One thread and slow folders: every folder is reported, in walk order.
    std::vector<std::chrono::steady_clock::time_point> times;
    std::vector<Report> serial = run(1, &times);
    // Each report carries a running item count and the folder just listed. The root finds a, b, c
    // and d (4); d adds its file (5); c adds 1 and 2 (7); and so on. Each sorted listing is taken
    // from its last name to its first.
    EXPECT_EQ(serial, (std::vector<Report>{{4, ""}, {5, "d"}, {7, "c"}, {8, "c/2"}, {9, "c/1"}, {10, "c/1/x"},
                                           {11, "b"}, {12, "b/1"}, {14, "a"}, {15, "a/2"}, {16, "a/1"}}));
    // Successive reports are at least 100 ms apart.
    for (size_t i = 1; i < times.size(); ++i) EXPECT_GE(times[i] - times[i - 1], std::chrono::milliseconds(100));

    // Many threads: fewer reports, but each one is a report the walk on one thread makes.
    times.clear();
    std::vector<Report> parallel = run(8, &times);
    ASSERT_FALSE(parallel.empty());
    // The root's report is always the first one made.
    EXPECT_EQ(parallel.front(), (Report{4, ""}));
    // The counts still rise in serial order, and each parallel report matches one of the serial
    // run's reports exactly.
    EXPECT_TRUE(std::includes(serial.begin(), serial.end(), parallel.begin(), parallel.end(),
                              [](const Report& a, const Report& b) { return a.first < b.first; }));
    for (const auto& r : parallel) EXPECT_NE(std::find(serial.begin(), serial.end(), r), serial.end()) << r.second;
    for (size_t i = 1; i < times.size(); ++i) EXPECT_GE(times[i] - times[i - 1], std::chrono::milliseconds(100));
}

TEST(SnapshotScanner, IssueReasonsFollowUnderlyingErrors) {
    // Builds an underlying FsError with a POSIX code, to chain beneath another error.
    auto posix = [](int code) { return std::make_shared<const FsError>(FsError::posix(code)); };
    struct Case {
        FsError error;
        Reason reason;
    } cases[] = {
        {FsError::posix(EACCES), Reason::permissionDenied},
        {FsError::posix(EPERM), Reason::permissionDenied},
        {FsError::posix(ENOENT), Reason::disappeared},
        {FsError::posix(ENOTDIR), Reason::unreadable},
        {FsError(FsError::cocoaDomain, 257), Reason::permissionDenied},
        {FsError(FsError::cocoaDomain, 4), Reason::disappeared},
        {FsError(FsError::cocoaDomain, 260, "", posix(ENOENT)), Reason::disappeared},
        {FsError(FsError::posixDomain, EIO, "", posix(EACCES)), Reason::permissionDenied},
        {FsError("Other", 1, "", std::make_shared<const FsError>(FsError("Other", 2, "", posix(EPERM)))),
         Reason::permissionDenied},
        {FsError("Other", 13), Reason::unreadable},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SnapshotScanner::issueReason(c.error), c.reason) << c.error.domain() << " " << c.error.code();
}

TEST(SnapshotScanner, AddSizeGoesToProperAncestorsOnly) {
    std::unordered_map<std::string, int64_t> totals;
    SnapshotScanner::addSize(5, "a/b/c.txt", totals);
    SnapshotScanner::addSize(7, "top.txt", totals);
    SnapshotScanner::addSize(1, "a//b/d", totals);
    // addSize credits only proper ancestors. c.txt's 5 goes to a and a/b, and top.txt has none.
    // a//b/d adds 1 to a and a/b, so the doubled slash makes no extra key.
    EXPECT_EQ(totals, (std::unordered_map<std::string, int64_t>{{"a", 6}, {"a/b", 6}}));
}

}  // namespace
}  // namespace tessik
