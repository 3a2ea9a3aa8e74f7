#pragma once

#include <memory>
#include <vector>

#include "review/heavy_item.h"
#include "review/review_finding.h"
#include "snapshots/scan_snapshot.h"
#include "snapshots/snapshot_delta.h"

namespace tessik {

// What the store knows of one realm: its two newest snapshots (shared with the
// store's copy, never changed; null when absent), the changes between them,
// and the findings and heaviest items of the newest. Default-constructed it is
// the empty history of a realm never patrolled or whose store cannot be read.
struct RealmHistory {
    std::shared_ptr<const ScanSnapshot> previousSnapshot;
    std::shared_ptr<const ScanSnapshot> latestSnapshot;
    std::vector<SnapshotDelta> deltas;
    std::vector<ReviewFinding> findings;
    std::vector<HeavyItem> heavyItems;
};

}  // namespace tessik
