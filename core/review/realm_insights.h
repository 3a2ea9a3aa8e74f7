#pragma once

#include <cstdint>
#include <vector>

#include "foundation/date.h"
#include "review/heavy_item.h"
#include "snapshots/scan_snapshot.h"

namespace tessik {

namespace RealmInsights {

inline constexpr int64_t heavyItemLimit = 20;

// The `limit` heaviest entries of `snapshot`, files and folders together,
// largest first (equal sizes in file-browser path order); once a folder is
// listed nothing inside it is. Byte changes are against `previous` when given.
std::vector<HeavyItem> heavyItems(const ScanSnapshot& snapshot, const ScanSnapshot* previous, int64_t limit);

// Whole days elapsed from `from` to `to` in the user's calendar and time zone:
// 23 hours count as 0, and the count is negative when `from` is later.
int64_t wholeDaysBetween(Date from, Date to);

}  // namespace RealmInsights
}  // namespace tessik
