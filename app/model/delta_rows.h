#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace tessik {
struct ScanSnapshot;
struct SnapshotDelta;
}  // namespace tessik

namespace varneth {

// The rows the screens show of a patrol and of what changed since the one
// before: pure functions of what they are given.

// The changes of items directly in the realm's folder, in their order.
std::vector<tessik::SnapshotDelta> topLevelDeltas(const std::vector<tessik::SnapshotDelta>& deltas);
// The snapshot's items directly in the realm's folder, as indices into its entries.
std::vector<size_t> topLevelEntries(const tessik::ScanSnapshot& snapshot);
// The changes whose path below the realm is none of `excludedPaths`, in their order.
std::vector<tessik::SnapshotDelta> deltasExcludingPaths(const std::vector<tessik::SnapshotDelta>& deltas,
                                                        const std::vector<std::string>& excludedPaths);
// Growth first, the larger change first, then the file browser's order of
// names; ties keep their order.
void sortDeltaRows(std::vector<tessik::SnapshotDelta>& rows);

}  // namespace varneth
