#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "snapshots/scan_snapshot.h"
#include "snapshots/snapshot_delta.h"

namespace tessik {

// A folder that appeared at the top of a realm since the previous patrol.
struct DiscoveredRegion {
    std::string relativePath;
    int64_t allocatedSize = 0;
    bool operator==(const DiscoveredRegion&) const = default;
};

namespace RegionHerald {

inline constexpr size_t maximumDiscoveries = 3;

// At most three new top-level folders of `snapshot`, largest first; equal
// sizes keep the order of the deltas.
std::vector<DiscoveredRegion> discoveries(const std::vector<SnapshotDelta>& deltas, const ScanSnapshot& snapshot);
std::string announcement(const DiscoveredRegion& region, std::string_view size);

}  // namespace RegionHerald
}  // namespace tessik
