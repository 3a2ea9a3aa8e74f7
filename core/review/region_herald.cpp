/*
 * Picks, from one patrol's deltas, the new paths that are top-level folders in the snapshot. It
 * sorts them by size, largest first, keeps at most maximumDiscoveries of them, and phrases an
 * announcement for each one using a size string the caller has already formatted.
 */
#include "review/region_herald.h"

#include <algorithm>
#include <unordered_set>

namespace tessik::RegionHerald {

std::vector<DiscoveredRegion> discoveries(const std::vector<SnapshotDelta>& deltas, const ScanSnapshot& snapshot) {
    // Only top-level folders can be regions, so only those need indexing.
    std::unordered_set<std::string_view> topFolders;
    for (const auto& e : snapshot.entries)
        if (e.isDirectory && e.relativePath().find('/') == std::string::npos) topFolders.insert(e.relativePath());
    std::vector<DiscoveredRegion> regions;
    for (const auto& d : deltas)
        if (d.change == SnapshotDelta::Change::new_ && d.relativePath.find('/') == std::string::npos &&
            topFolders.count(d.relativePath))
            regions.push_back({d.relativePath, d.currentBytes});
    std::stable_sort(regions.begin(), regions.end(),
                     [](const DiscoveredRegion& a, const DiscoveredRegion& b) { return a.allocatedSize > b.allocatedSize; });
    if (regions.size() > maximumDiscoveries) regions.resize(maximumDiscoveries);
    return regions;
}

std::string announcement(const DiscoveredRegion& region, std::string_view size) {
    return "New region discovered, m'lord: " + region.relativePath + " (" + std::string(size) + ").";
}

}  // namespace tessik::RegionHerald
