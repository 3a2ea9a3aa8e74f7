// What-changed rows and totals.

#include <algorithm>
#include <unordered_set>

#include "foundation/saturating.h"
#include "model/app_model.h"
#include "review/live_removals.h"
#include "snapshots/scan_snapshot.h"

namespace varneth {

namespace {

constexpr size_t shownChangedRows = 8;

bool isTopLevel(std::string_view relativePath) { return relativePath.find('/') == std::string::npos; }

int64_t change(const tessik::SnapshotDelta& delta) {
    return tessik::saturatingSubtract(delta.currentBytes, delta.previousBytes);
}

}  // namespace

std::vector<tessik::SnapshotDelta> AppModel::visibleDeltas() const {
    std::vector<std::string> removedPaths;
    removedPaths.reserve(liveRemovedBytesByPath_.size());
    for (const auto& [path, bytes] : liveRemovedBytesByPath_) removedPaths.push_back(path);

    std::vector<tessik::SnapshotDelta> rows = topLevelDeltas(deltas_);
    if (rows.size() > shownChangedRows) rows.resize(shownChangedRows);
    rows = deltasExcludingPaths(rows, removedPaths);
    const tessik::LiveRemovals::Map removals(liveRemovedBytesByPath_.begin(), liveRemovedBytesByPath_.end());
    for (auto& removed : tessik::LiveRemovals::deltas(removals)) rows.push_back(std::move(removed));
    sortDeltaRows(rows);
    return rows;
}

int64_t AppModel::netTopLevelByteChange() const {
    int64_t total = 0;
    for (const auto& delta : deltas_)
        if (isTopLevel(delta.relativePath)) total = tessik::saturatingAdd(total, change(delta));
    return total;
}

int64_t AppModel::realmTotalBytes() const {
    if (!latestSnapshot_) return 0;
    int64_t total = 0;
    for (size_t index : topLevelEntries(*latestSnapshot_))
        total = tessik::saturatingAdd(total, latestSnapshot_->entries[index].allocatedSize);
    return total;
}

std::vector<tessik::SnapshotDelta> AppModel::topLevelDeltas(const std::vector<tessik::SnapshotDelta>& deltas) {
    std::vector<tessik::SnapshotDelta> rows;
    for (const auto& delta : deltas)
        if (isTopLevel(delta.relativePath)) rows.push_back(delta);
    return rows;
}

std::vector<size_t> AppModel::topLevelEntries(const tessik::ScanSnapshot& snapshot) {
    std::vector<size_t> indices;
    for (size_t i = 0; i < snapshot.entries.size(); ++i)
        if (isTopLevel(snapshot.entries[i].relativePath())) indices.push_back(i);
    return indices;
}

std::vector<tessik::SnapshotDelta> AppModel::deltasExcludingPaths(const std::vector<tessik::SnapshotDelta>& deltas,
                                                                  const std::vector<std::string>& excludedPaths) {
    const std::unordered_set<std::string> excluded(excludedPaths.begin(), excludedPaths.end());
    std::vector<tessik::SnapshotDelta> rows;
    for (const auto& delta : deltas)
        if (!excluded.count(delta.relativePath)) rows.push_back(delta);
    return rows;
}

void AppModel::sortDeltaRows(std::vector<tessik::SnapshotDelta>& rows) {
    // Growth first, the larger change first, then the file browser's order of
    // names; ties keep their order.
    tessik::SnapshotDeltaEngine::sortDeltas(rows);
}

}  // namespace varneth
