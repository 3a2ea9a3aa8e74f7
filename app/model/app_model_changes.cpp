// What-changed rows and totals.

#include <algorithm>
#include <unordered_set>

#include "model/app_model.h"
#include "model/detail/fields.h"
#include "review/live_removals.h"
#include "snapshots/scan_snapshot.h"
#include "snapshots/snapshot_delta.h"

namespace varneth {

namespace {

constexpr size_t shownChangedRows = 8;

bool isTopLevel(std::string_view relativePath) { return relativePath.find('/') == std::string::npos; }

}  // namespace

std::vector<tessik::SnapshotDelta> AppModel::visibleDeltas() const {
    std::vector<std::string> removedPaths;
    removedPaths.reserve(fields_->liveRemovedBytesByPath.size());
    for (const auto& [path, bytes] : fields_->liveRemovedBytesByPath) removedPaths.push_back(path);

    std::vector<tessik::SnapshotDelta> rows = topLevelDeltas(fields_->deltas);
    if (rows.size() > shownChangedRows) rows.resize(shownChangedRows);
    rows = deltasExcludingPaths(rows, removedPaths);
    const tessik::LiveRemovals::Map removals(fields_->liveRemovedBytesByPath.begin(),
                                             fields_->liveRemovedBytesByPath.end());
    for (auto& removed : tessik::LiveRemovals::deltas(removals)) rows.push_back(std::move(removed));
    sortDeltaRows(rows);
    return rows;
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
