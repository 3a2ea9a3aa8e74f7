/*
 * Turns a map of removed relative paths and their byte sizes into three views: the bytes left of a
 * total, one "removed" delta row per path, and a list of heavy items without the removed ones.
 * Sums stop at the int64 limits instead of wrapping.
 */
#include "realms/live_removals.h"

namespace tessik {

namespace {

// On overflow the sign of b tells which way the sum ran off, so INT64_MAX plus 1 stays INT64_MAX.
int64_t saturatingAdd(int64_t a, int64_t b) {
    int64_t sum;
    if (__builtin_add_overflow(a, b, &sum)) return b > 0 ? INT64_MAX : INT64_MIN;
    return sum;
}

int64_t saturatingSubtract(int64_t a, int64_t b) {
    int64_t difference;
    // Subtracting a positive b can only overflow downward, so the result pins at INT64_MIN; a
    // negative b pins it at INT64_MAX.
    if (__builtin_sub_overflow(a, b, &difference)) return b > 0 ? INT64_MIN : INT64_MAX;
    return difference;
}

}  // namespace

int64_t LiveRemovals::remainingBytes(int64_t total, const Map& removed) {
    int64_t sum = 0;
    for (const auto& [path, bytes] : removed) sum = saturatingAdd(sum, bytes);
    const int64_t remaining = saturatingSubtract(total, sum);
    // Removals larger than the total, say 150 removed from 100, give 0 rather than a negative
    // count.
    return remaining < 0 ? 0 : remaining;
}

std::vector<SnapshotDelta> LiveRemovals::deltas(const Map& removed) {
    std::vector<SnapshotDelta> rows;
    rows.reserve(removed.size());
    for (const auto& [path, bytes] : removed) {
        SnapshotDelta delta;
        delta.relativePath = path;
        delta.change = SnapshotDelta::Change::removed;
        delta.previousBytes = bytes;
        delta.currentBytes = 0;
        rows.push_back(std::move(delta));
    }
    return rows;
}

std::vector<HeavyItem> LiveRemovals::filtered(const std::vector<HeavyItem>& items, const Map& removed) {
    if (removed.empty()) return items;
    std::vector<HeavyItem> kept;
    kept.reserve(items.size());
    for (const HeavyItem& item : items)
        if (!removed.count(item.relativePath)) kept.push_back(item);
    return kept;
}

}  // namespace tessik
