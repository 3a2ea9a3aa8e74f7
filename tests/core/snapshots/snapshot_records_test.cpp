/*
 * Tests the snapshot record types: the raw names of ScanIssue::Reason, equality and hashing of
 * SnapshotEntry and ScanIssue, and ScanSnapshot equality. It also tests how entry paths are
 * stored. Entries inside a snapshot view path storage held by it, so the last test checks that
 * copies, moves and appends keep every path intact after the source is destroyed.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <unordered_set>

#include "snapshots/scan_issue.h"
#include "snapshots/scan_snapshot.h"
#include "snapshots/snapshot_entry.h"

namespace tessik {
namespace {

TEST(ScanIssueReason, RawValuesAreCaseNamesAndExact) {
    // Listed in allCases() order, and each name must map both ways.
    const char* names[] = {"permissionDenied", "unreadable", "disappeared", "differentFilesystem"};
    ASSERT_EQ(ScanIssue::Reason::allCases().size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        ScanIssue::Reason r = ScanIssue::Reason::allCases()[i];
        EXPECT_EQ(r.rawValue(), names[i]);
        EXPECT_EQ(ScanIssue::Reason::fromRawValue(names[i]), r);
    }
    // fromRawValue is exact: another case, another word, empty text and a trailing space all give
    // no value.
    for (const char* bad : {"PermissionDenied", "denied", "", "unreadable "})
        EXPECT_FALSE(ScanIssue::Reason::fromRawValue(bad).has_value()) << bad;
}

TEST(SnapshotRecords, EqualityAndHashingCoverEveryField) {
    const Date d(1000);
    const SnapshotEntry base{"a/b", 10, d, FileKind::image, false};
    // Each variant differs from base in exactly one field, so every field must take part both in
    // equality and in the hash-set lookup.
    const SnapshotEntry variants[] = {
        {"a/c", 10, d, FileKind::image, false},
        {"a/b", 11, d, FileKind::image, false},
        {"a/b", 10, Date(1001), FileKind::image, false},
        {"a/b", 10, std::nullopt, FileKind::image, false},
        {"a/b", 10, d, FileKind::video, false},
        {"a/b", 10, d, FileKind::image, true},
    };
    std::unordered_set<SnapshotEntry, SnapshotEntryHash> set{base};
    EXPECT_TRUE(set.count(SnapshotEntry{"a/b", 10, d, FileKind::image, false}));
    for (const auto& v : variants) {
        EXPECT_NE(v, base);
        EXPECT_FALSE(set.count(v));
    }
    // A present date and an absent one must also hash differently, not just compare unequal.
    EXPECT_NE(SnapshotEntryHash()(base), SnapshotEntryHash()(variants[3])) << "an absent date hashes apart";

    ScanIssue issue{"x", ScanIssue::Reason::unreadable};
    EXPECT_EQ(issue, (ScanIssue{"x", ScanIssue::Reason::unreadable}));
    EXPECT_NE(issue, (ScanIssue{"x", ScanIssue::Reason::disappeared}));
    EXPECT_NE(issue, (ScanIssue{"y", ScanIssue::Reason::unreadable}));
    EXPECT_EQ(ScanIssueHash()(issue), ScanIssueHash()(ScanIssue{"x", ScanIssue::Reason::unreadable}));
}

TEST(SnapshotRecords, SnapshotsDifferingOnlyInEntryOrderAreNotEqual) {
    ScanSnapshot a;
    a.id = Uuid::random();
    a.rootPath = "/r";
    a.entries = {{"a", 1, std::nullopt, FileKind::other, false}, {"b", 2, std::nullopt, FileKind::other, false}};
    a.isComplete = true;
    ScanSnapshot b = a;
    EXPECT_EQ(a, b);
    // Entries are compared as an ordered list, so swapping two of them makes the snapshots
    // unequal.
    std::swap(b.entries[0], b.entries[1]);
    EXPECT_NE(a, b);
    b = a;
    // The id takes part in equality too.
    b.id = Uuid::random();
    EXPECT_NE(a, b);
}

}  // namespace
}  // namespace tessik

namespace tessik {
namespace {

// Entries inside a snapshot view its path storage; every copy that leaves it
// or another snapshot must stand on its own.
TEST(SnapshotRecords, EntriesOutliveWhatTheyWereMadeFrom) {
    // Held on the heap so that reset() destroys the source snapshot before any check reads a copy.
    auto made = std::make_unique<ScanSnapshot>();
    {
        std::string path = "folder/" + std::string(100, 'x');
        made->entries.push_back({path, 1, Date(5), FileKind::other, false});
        // Overwriting the local string after push_back shows that the stored entry did not keep a
        // view of it.
        path.assign(path.size(), 'y');
        made->entries.emplace_back("b", 2, std::nullopt, FileKind::folder, true);
    }
    const std::string expected = "folder/" + std::string(100, 'x');
    // A loose entry copy, a snapshot copy and a move are all taken before the source is destroyed.
    // Each must still read the original path.
    SnapshotEntry loose = made->entries[0];
    ScanSnapshot copy = *made;
    ScanSnapshot moved = std::move(*made);
    made.reset();
    EXPECT_EQ(loose.relativePath(), expected);
    EXPECT_EQ(copy.entries[0].relativePath(), expected);
    EXPECT_EQ(moved.entries[0].relativePath(), expected);
    EXPECT_EQ(copy, moved);
    EXPECT_EQ(copy.entries[1].modifiedAt, std::nullopt);
    EXPECT_EQ(copy.entries[0].modifiedAt, Date(5));

    // A path set on a stored entry, and entries added past any block size.
    copy.entries[1].setRelativePath("c/d");
    // 5000 appends make the entries' storage grow, so the path set through setRelativePath and the
    // first entry's path must survive that growth.
    for (int i = 0; i < 5000; ++i) copy.entries.push_back({"p/" + std::to_string(i), i, Date(i), FileKind::other, false});
    EXPECT_EQ(copy.entries[1].relativePath(), "c/d");
    EXPECT_EQ(copy.entries[0].relativePath(), expected);
    EXPECT_EQ(copy.entries.back().relativePath(), "p/4999");
    ScanSnapshot again = copy;
    EXPECT_EQ(again, copy);
    // The entry's size is fixed at 32 bytes, so a field change that grows it fails here.
    EXPECT_EQ(sizeof(SnapshotEntry), 32u);
}

}  // namespace
}  // namespace tessik
