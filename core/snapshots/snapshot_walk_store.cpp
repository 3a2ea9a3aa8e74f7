/*
 * Hands a listing thread's stored entries and path bytes over to a SnapshotEntries. moveEntriesTo
 * appends the entries chunk by chunk and frees each block as it goes. movePathsTo trims a mostly
 * empty last path chunk, repoints the entries in out that view it, and hands every chunk over.
 * Entries must therefore reach out before their paths are moved.
 */
#include "snapshots/snapshot_walk_store.h"

#include <cstring>
#include <utility>

namespace tessik {

void SnapshotWalkStore::moveEntriesTo(SnapshotEntries& out) {
    for (EntryChunk& chunk : entries_) {
        auto* entries = reinterpret_cast<SnapshotEntry*>(chunk.block.data());
        for (size_t i = 0; i < chunk.used; ++i) out.appendViewing(entries[i]);
        chunk.block.reset();
    }
    entries_.clear();
}

void SnapshotWalkStore::movePathsTo(SnapshotEntries& out) {
    if (paths_.empty()) return;
    PathChunk& last = paths_.back();
    if (last.used == 0) {
        paths_.pop_back();
    } else if (last.capacity - last.used >= 4096) {
        auto exact = std::make_unique_for_overwrite<char[]>(last.used);
        std::memcpy(exact.get(), last.bytes.get(), last.used);
        const char* from = last.bytes.get();
        for (SnapshotEntry& entry : out) {
            const std::string_view path = entry.relativePath();
            if (path.data() >= from && path.data() < from + last.used)
                SnapshotEntries::setViewedPath(entry, exact.get() + (path.data() - from),
                                               static_cast<uint32_t>(path.size()));
        }
        // Every view into the old bytes was repointed above, so the chunk can be replaced and
        // freed here.
        last = {std::move(exact), last.used, last.used};
    }
    for (PathChunk& chunk : paths_) out.adoptPathBytes(std::move(chunk.bytes), chunk.capacity, chunk.used);
    paths_.clear();
}

}  // namespace tessik
