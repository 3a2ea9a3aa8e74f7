#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "review/heavy_item.h"
#include "snapshots/snapshot_delta.h"

namespace tessik {

// Corrects a patrol's figures for the items moved to the Trash since it.
namespace LiveRemovals {

// Realm-relative path -> allocated bytes of each item moved to the Trash since
// the last adopted patrol or history load.
using Map = std::map<std::string, int64_t>;

// `total` less everything removed, never below 0. Sums saturate instead of wrapping.
int64_t remainingBytes(int64_t total, const Map& removed);
// One removed row per entry, in the map's order: previous bytes the removed
// bytes, current bytes 0.
std::vector<SnapshotDelta> deltas(const Map& removed);
// The items whose relative path is not a key of `removed` (exact match: an
// item inside a removed folder stays), in their order.
std::vector<HeavyItem> filtered(const std::vector<HeavyItem>& items, const Map& removed);

}  // namespace LiveRemovals
}  // namespace tessik
