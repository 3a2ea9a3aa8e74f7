#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "snapshots/snapshot_store.h"

// The index kept beside the store file: a magic line, the file identity, then
// each snapshot's realm, id, date and places, and a checksum of all before it.
// Anything that does not read back exactly is refused and the index rebuilt.
// An index of an earlier form (the first had no change time) is never trusted.
namespace tessik::SnapshotIndex {

// The basis of the index's FNV-1a checksum: the index's own, not FNV's (FNV's
// offset basis with its last digit lost). Every index kept beside a store was
// summed from it, so it stays.
inline constexpr uint64_t checksumBasis = 1469598103934665603ULL;

std::string encode(const SnapshotStore::Index& index);
// Nothing unless `bytes` is an index of this form, whole and in order.
std::optional<SnapshotStore::Index> decode(std::string_view bytes);

}  // namespace tessik::SnapshotIndex
