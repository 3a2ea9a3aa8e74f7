/*
 * Exercises SnapshotDeltaEngine::deltas, which compares two scan snapshots of one root and lists
 * changes per path. Small helpers build entries and complete snapshots. The tests pin down the
 * order of results and how scan issues hide paths whose sizes cannot be trusted. They also cover
 * the refusals for mismatched roots or incomplete snapshots, tolerance of duplicate paths, and the
 * raw names of the change kinds.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "snapshots/snapshot_delta.h"

using namespace tessik;
using Change = SnapshotDelta::Change;

namespace {

// Both helpers leave the date absent, so entries differ only by path, size, kind and the directory
// flag.
SnapshotEntry file(const std::string& path, int64_t size) { return {path, size, std::nullopt, FileKind::other, false}; }
SnapshotEntry folder(const std::string& path, int64_t size) { return {path, size, std::nullopt, FileKind::folder, true}; }

// Each snapshot gets a fresh random id and is marked complete so the engine accepts it; the root
// defaults to /r unless a case needs another.
ScanSnapshot snap(std::vector<SnapshotEntry> entries, std::vector<ScanIssue> issues = {}, std::string root = "/r") {
    ScanSnapshot s;
    s.id = Uuid::random();
    s.rootPath = std::move(root);
    s.entries = std::move(entries);
    s.issues = std::move(issues);
    s.isComplete = true;
    return s;
}

// Returns the kind carried by the thrown exception. If deltas returns normally, the test is
// failed, and rootMismatch is returned only to satisfy the return type.
SnapshotDeltaError errorOf(const ScanSnapshot& a, const ScanSnapshot& b) {
    try {
        SnapshotDeltaEngine::deltas(a, b);
    } catch (const SnapshotDeltaException& e) {
        return e.error();
    }
    ADD_FAILURE() << "no error";
    return SnapshotDeltaError::rootMismatch;
}

}  // namespace

TEST(SnapshotDeltas, EqualSnapshotsGiveNothing) {
    auto s = snap({file("a", 1), folder("d", 5), file("d/x", 5)});
    EXPECT_TRUE(SnapshotDeltaEngine::deltas(s, s).empty());
}

// Worked order: growth comes first, largest change first. That gives plus (+50), grew (+20), then
// d and d/f (+10 each, tie broken by path), then new (+5). Losses follow, largest first: gone
// (-100) before minus (-50). same is unchanged, and zero-gone and zero-new appear or vanish at
// size 0, so none of the three yields a delta.
TEST(SnapshotDeltas, GrowthFirstThenLargestChangeThenPath) {
    auto before = snap({file("grew", 10), file("gone", 100), folder("d", 10), file("d/f", 10), file("same", 3),
                        file("zero-gone", 0), file("minus", 50)});
    auto after = snap({file("grew", 30), file("new", 5), folder("d", 20), file("d/f", 20), file("same", 3),
                       file("zero-new", 0), file("plus", 50)});
    auto d = SnapshotDeltaEngine::deltas(before, after);
    std::vector<SnapshotDelta> expected = {
        {"plus", Change::new_, 0, 50},   {"grew", Change::grown, 10, 30}, {"d", Change::grown, 10, 20},
        {"d/f", Change::grown, 10, 20},  {"new", Change::new_, 0, 5},     {"gone", Change::removed, 100, 0},
        {"minus", Change::removed, 50, 0},
    };
    EXPECT_EQ(d, expected);
}

TEST(SnapshotDeltas, PathTiesUseTheFileBrowserOrder) {
    // Paths tie here, so the file-browser comparison decides: case is ignored and digit runs
    // compare as numbers, giving file1, File2, file10, whereas plain byte order would put File2
    // first.
    auto d = SnapshotDeltaEngine::deltas(snap({}), snap({file("file10", 1), file("File2", 1), file("file1", 1)}));
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d[0].relativePath, "file1");
    EXPECT_EQ(d[1].relativePath, "File2");
    EXPECT_EQ(d[2].relativePath, "file10");
}

TEST(SnapshotDeltas, IssuesSuppressThePlaceItsContentsAndItsFolders) {
    // Each case lists what one unreadable issue must hide: the issue path, everything below it and
    // every folder above it. Library2 merely shares a prefix with Library, and Users/me/other is a
    // sibling, so both must still show.
    struct Case { std::string issue; std::vector<std::string> suppressed; } cases[] = {
        {"Library", {"Library", "Library/Caches", "Library/Caches/x"}},
        {"Users/me/private", {"Users", "Users/me", "Users/me/private", "Users/me/private/f"}},
    };
    std::vector<SnapshotEntry> before = {folder("Library", 1), folder("Library/Caches", 1), file("Library/Caches/x", 1),
                                         file("Library2", 1), folder("Users", 1), folder("Users/me", 1),
                                         folder("Users/me/private", 1), file("Users/me/private/f", 1),
                                         file("Users/me/other", 1)};
    std::vector<SnapshotEntry> after = before;
    // Every entry grows from 1 to 2, so an entry left alone always yields a delta, and its absence
    // from the result means it was suppressed.
    for (auto& e : after) e.allocatedSize = 2;
    for (auto& c : cases)
        for (bool inEarlier : {true, false}) {
            std::vector<ScanIssue> issues = {{c.issue, ScanIssue::Reason::unreadable}};
            auto d = SnapshotDeltaEngine::deltas(snap(before, inEarlier ? issues : std::vector<ScanIssue>{}),
                                                 snap(after, inEarlier ? std::vector<ScanIssue>{} : issues));
            std::set<std::string, std::less<>> seen;
            for (auto& x : d) seen.insert(x.relativePath);
            for (auto& e : before) {
                bool suppressed = std::find(c.suppressed.begin(), c.suppressed.end(), e.relativePath()) != c.suppressed.end();
                EXPECT_EQ(seen.count(e.relativePath()) == 0, suppressed) << c.issue << " / " << e.relativePath();
            }
        }
    // A file named like an issue's ancestor is not a folder holding it.
    auto d = SnapshotDeltaEngine::deltas(snap({file("Users", 1)}, {{"Users/me/private", ScanIssue::Reason::unreadable}}),
                                         snap({file("Users", 9)}));
    // The only entry, Users, is a file that grows from 1 to 9, and it still yields its delta.
    EXPECT_EQ(d.size(), 1u);
}

TEST(SnapshotDeltas, Refusals) {
    auto a = snap({}), b = snap({}, {}, "/other");
    auto incomplete = snap({});
    incomplete.isComplete = false;
    auto incompleteOther = snap({}, {}, "/other");
    incompleteOther.isComplete = false;
    EXPECT_EQ(errorOf(a, b), SnapshotDeltaError::rootMismatch);
    EXPECT_EQ(errorOf(incomplete, a), SnapshotDeltaError::incompleteSnapshot);
    EXPECT_EQ(errorOf(a, incomplete), SnapshotDeltaError::incompleteSnapshot);
    // Both snapshots are incomplete and their roots differ, yet incompleteness is what gets
    // reported.
    EXPECT_EQ(errorOf(incomplete, incompleteOther), SnapshotDeltaError::incompleteSnapshot);
    // /r/ against /r counts as a mismatch, because roots are compared as given with no trailing
    // slash removed.
    EXPECT_EQ(errorOf(snap({}, {}, "/r/"), a), SnapshotDeltaError::rootMismatch);
}

TEST(SnapshotDeltas, DuplicatePathsInAHandEditedFileDoNotCrash) {
    // Duplicates must not crash and yield one delta for a. It reads 1 to 3, so the earlier
    // snapshot's first a (size 1, not 7) is the one compared.
    auto d = SnapshotDeltaEngine::deltas(snap({file("a", 1), file("a", 7)}), snap({file("a", 3), file("a", 3)}));
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0], (SnapshotDelta{"a", Change::grown, 1, 3}));
}

TEST(SnapshotDeltas, ChangeRawValues) {
    for (auto [c, raw] : {std::pair{Change::new_, "new"}, {Change::grown, "grown"}, {Change::shrunk, "shrunk"},
                          {Change::removed, "removed"}}) {
        // Raw values are the stored names, and fromRawValue must turn each one back into its case.
        EXPECT_EQ(Change(c).rawValue(), raw);
        EXPECT_EQ(Change::fromRawValue(raw), Change(c));
    }
    // Matching is exact, so a capitalised name gives an empty result.
    EXPECT_FALSE(Change::fromRawValue("New"));
}
