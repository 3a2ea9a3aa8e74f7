/*
 * Filters and orders the deltas and entries the screens list, without changing what they are
 * given. A path is directly in the realm's folder when it has no slash. The exclusion list becomes
 * a hash set, so each delta costs one lookup.
 */
#include "model/delta_rows.h"

#include <string_view>
#include <unordered_set>

#include "snapshots/scan_snapshot.h"
#include "snapshots/snapshot_delta.h"

namespace varneth {

namespace {

// "Photos" counts as top level and "Photos/a.jpg" does not. An empty path has no slash and counts
// as top level.
bool isTopLevel(std::string_view relativePath) { return relativePath.find('/') == std::string::npos; }

}  // namespace

std::vector<tessik::SnapshotDelta> topLevelDeltas(const std::vector<tessik::SnapshotDelta>& deltas) {
    std::vector<tessik::SnapshotDelta> rows;
    for (const auto& delta : deltas)
        if (isTopLevel(delta.relativePath)) rows.push_back(delta);
    return rows;
}

// Returns positions in snapshot.entries in ascending order rather than copies, so callers read the
// entries in place.
std::vector<size_t> topLevelEntries(const tessik::ScanSnapshot& snapshot) {
    std::vector<size_t> indices;
    for (size_t i = 0; i < snapshot.entries.size(); ++i)
        if (isTopLevel(snapshot.entries[i].relativePath())) indices.push_back(i);
    return indices;
}

std::vector<tessik::SnapshotDelta> deltasExcludingPaths(const std::vector<tessik::SnapshotDelta>& deltas,
                                                        const std::vector<std::string>& excludedPaths) {
    // Matching is exact: excluding "a" keeps "a/b", and duplicate paths merge in the set.
    const std::unordered_set<std::string> excluded(excludedPaths.begin(), excludedPaths.end());
    std::vector<tessik::SnapshotDelta> rows;
    for (const auto& delta : deltas)
        if (!excluded.count(delta.relativePath)) rows.push_back(delta);
    return rows;
}

void sortDeltaRows(std::vector<tessik::SnapshotDelta>& rows) {
    // Growth first, the larger change first, then the file browser's order of
    // names; ties keep their order.
    tessik::SnapshotDeltaEngine::sortDeltas(rows);
}

}  // namespace varneth
