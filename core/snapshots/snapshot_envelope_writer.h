#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "snapshots/scan_snapshot.h"
#include "snapshots/snapshot_store.h"

// The store file as the store writes it: the envelope, and each new snapshot
// streamed out in bounded pieces with the places the index keeps of it.
namespace tessik::SnapshotEnvelopeWriter {

inline constexpr std::string_view opening = R"({"schemaVersion":1,"snapshots":[)";
inline constexpr std::string_view separator = ",";
inline constexpr std::string_view closing = "]}";

// Writes the snapshot object through `put`, the first byte going to `at` in
// the file; returns its place there. Throws json::EncodeError for a record
// the store would refuse to read back.
SnapshotStore::IndexedSnapshot writeSnapshot(const ScanSnapshot& snapshot, uint64_t at,
                                             const std::function<void(std::string_view)>& put);

}  // namespace tessik::SnapshotEnvelopeWriter
