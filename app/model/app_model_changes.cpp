// What-changed rows and totals.

#include "model/app_model.h"
#include "model/delta_rows.h"
#include "model/detail/fields.h"
#include "review/live_removals.h"
#include "snapshots/scan_snapshot.h"
#include "snapshots/snapshot_delta.h"

namespace varneth {

namespace {

// Cap applied to the top-level rows before removed paths are dropped and live removals are
// appended, so the list returned can hold fewer or more than eight rows.
constexpr size_t shownChangedRows = 8;

}  // namespace

std::vector<tessik::SnapshotDelta> AppModel::visibleDeltas() const {
    std::vector<std::string> removedPaths;
    removedPaths.reserve(fields_->liveRemovedBytesByPath.size());
    for (const auto& [path, bytes] : fields_->liveRemovedBytesByPath) removedPaths.push_back(path);

    std::vector<tessik::SnapshotDelta> rows = topLevelDeltas(fields_->deltas);
    if (rows.size() > shownChangedRows) rows.resize(shownChangedRows);
    // Runs after the cut: if two of the first eight rows name removed paths, six remain and no
    // ninth row moves up, then each live removal is added back as its own row before sorting.
    rows = deltasExcludingPaths(rows, removedPaths);
    const tessik::LiveRemovals::Map removals(fields_->liveRemovedBytesByPath.begin(),
                                             fields_->liveRemovedBytesByPath.end());
    for (auto& removed : tessik::LiveRemovals::deltas(removals)) rows.push_back(std::move(removed));
    sortDeltaRows(rows);
    return rows;
}

}  // namespace varneth
