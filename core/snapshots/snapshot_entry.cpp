#include "snapshots/snapshot_entry.h"

#include <functional>
#include <string_view>

namespace tessik {

size_t SnapshotEntryHash::operator()(const SnapshotEntry& e) const noexcept {
    size_t h = std::hash<std::string>()(e.relativePath);
    auto mix = [&h](size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    mix(std::hash<int64_t>()(e.allocatedSize));
    // An absent date mixes a marker of its own, so it never hashes like a date.
    mix(e.modifiedAt ? std::hash<double>()(e.modifiedAt->timeIntervalSinceReferenceDate()) : 0x51);
    mix(e.modifiedAt.has_value());
    mix(std::hash<std::string_view>()(e.kind.rawValue()));
    mix(e.isDirectory);
    return h;
}

}  // namespace tessik
