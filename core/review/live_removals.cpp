/*
 * Corrects a patrol's figures for trashed items using the path-to-bytes map: a remaining total,
 * one removed delta row per path, and the heavy list without removed paths. The functions are
 * independent and read the map in key order.
 */
#include "review/live_removals.h"

#include "foundation/saturating.h"

namespace tessik {

int64_t LiveRemovals::remainingBytes(int64_t total, const Map& removed) {
    int64_t sum = 0;
    for (const auto& [path, bytes] : removed) sum = saturatingAdd(sum, bytes);
    const int64_t remaining = saturatingSubtract(total, sum);
    // Removals larger than the total would still leave a negative difference, so the result is
    // clamped to 0.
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
    // With nothing removed, the input comes back as a copy without a scan.
    if (removed.empty()) return items;
    std::vector<HeavyItem> kept;
    kept.reserve(items.size());
    for (const HeavyItem& item : items)
        if (!removed.count(item.relativePath)) kept.push_back(item);
    return kept;
}

}  // namespace tessik
