#pragma once

#include <memory>
#include <vector>

#include "review/review_finding.h"
#include "snapshots/scan_snapshot.h"
#include "snapshots/snapshot_delta.h"

namespace tessik {

// Everything the screens need about one finished patrol. Snapshots are shared
// and never changed: `snapshot` is the walk's result as returned (its capture
// date keeps its fraction of a second, unlike the stored copy) and is never
// null; `priorSnapshot` is the newest stored one before this patrol, null for
// a realm's first patrol.
struct PatrolResult {
    std::shared_ptr<const ScanSnapshot> snapshot;
    std::shared_ptr<const ScanSnapshot> priorSnapshot;
    std::vector<SnapshotDelta> deltas;    // empty without a prior snapshot
    std::vector<ReviewFinding> findings;  // in the review engine's order
};

}  // namespace tessik
