/*
 * Checks the LiveRemovals helpers for removals made since the last snapshot. remainingBytes
 * subtracts the removed byte counts from a total and clamps the result to [0, INT64_MAX]. deltas
 * turns the removals into SnapshotDelta rows in path order. filtered drops heavy items whose path
 * exactly matches a removed key.
 */
#include "review/live_removals.h"

#include <gtest/gtest.h>

namespace tessik {
namespace {

// Id and relative path are the same, so the path alone identifies the item.
HeavyItem heavy(const std::string& path, int64_t size) {
    HeavyItem item;
    item.id = path;
    item.relativePath = path;
    item.allocatedSize = size;
    return item;
}

std::vector<std::string> paths(const std::vector<HeavyItem>& items) {
    std::vector<std::string> out;
    for (const auto& i : items) out.push_back(i.relativePath);
    return out;
}

TEST(LiveRemovals, RemainingBytesFloorsAtZeroAndNeverWraps) {
    struct Case {
        int64_t total;
        LiveRemovals::Map removed;
        int64_t expected;
    };
    // Removals larger than the total floor at 0, and two INT64_MAX removals do not wrap. A removal
    // of INT64_MIN gives INT64_MAX rather than overflowing, and a negative total gives 0.
    const std::vector<Case> cases = {
        {1000, {{"a", 300}, {"b", 200}}, 500},
        {400, {{"a", 300}, {"b", 200}}, 0},
        {500, {{"a", 300}, {"b", 200}}, 0},
        {1000, {}, 1000},
        {0, {}, 0},
        {INT64_MAX, {{"a", INT64_MAX}, {"b", INT64_MAX}}, 0},
        {INT64_MAX, {{"a", 1}}, INT64_MAX - 1},
        {100, {{"a", INT64_MIN}}, INT64_MAX},
        {-5, {}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(LiveRemovals::remainingBytes(c.total, c.removed), c.expected) << c.total;
}

TEST(LiveRemovals, RemovedRowsCarryTheRemovedBytesAsTheirPreviousSize) {
    EXPECT_TRUE(LiveRemovals::deltas({}).empty());
    // Given "b/file" first, the rows still come out with "a" first. Each row is removed, with the
    // removed bytes as the old size and 0 as the new.
    const auto rows = LiveRemovals::deltas({{"b/file", 200}, {"a", 300}});
    ASSERT_EQ(rows.size(), 2u);
    const SnapshotDelta a{"a", SnapshotDelta::Change::removed, 300, 0};
    const SnapshotDelta b{"b/file", SnapshotDelta::Change::removed, 200, 0};
    EXPECT_EQ(rows[0], a);
    EXPECT_EQ(rows[1], b);
    // byteChange is new minus old, 0 - 300.
    EXPECT_EQ(rows[0].byteChange(), -300);
}

TEST(LiveRemovals, HeavyItemsLoseOnlyExactlyRemovedPaths) {
    const std::vector<HeavyItem> items = {heavy("a/b", 10), heavy("a", 30), heavy("c", 5), heavy("ab", 4)};
    EXPECT_EQ(LiveRemovals::filtered(items, {}), items);
    // Only the exact key is dropped: removing "a" keeps "a/b" and "ab". The key "zzz" matches
    // nothing and is ignored.
    EXPECT_EQ(paths(LiveRemovals::filtered(items, {{"a", 30}})), (std::vector<std::string>{"a/b", "c", "ab"}));
    EXPECT_EQ(paths(LiveRemovals::filtered(items, {{"c", 5}, {"zzz", 1}})), (std::vector<std::string>{"a/b", "a", "ab"}));
}

}  // namespace
}  // namespace tessik
