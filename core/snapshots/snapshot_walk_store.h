#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/mapped_block.h"
#include "snapshots/snapshot_entry.h"

namespace tessik {

// What one listing thread keeps: the snapshot's paths, written once where they
// stay, and the entries of the folders it listed, back to back in the order
// it listed them. Both live outside the heap, so a walk's peak is what it
// holds, not what the heap kept after it.
class SnapshotWalkStore {
public:
    // `bytes` in one piece of path storage.
    char* pathBytes(size_t bytes) {
        if (paths_.empty() || paths_.back().capacity - paths_.back().used < bytes) {
            const size_t capacity = std::max(pathChunk, bytes);
            paths_.push_back({std::make_unique_for_overwrite<char[]>(capacity), capacity, 0});
        }
        PathChunk& chunk = paths_.back();
        char* at = chunk.bytes.get() + chunk.used;
        chunk.used += bytes;
        return at;
    }

    // Room for `count` entries in one piece; record() them from the start,
    // then commit() how many were written.
    SnapshotEntry* reserveEntries(size_t count) {
        if (entries_.empty() || entries_.back().capacity - entries_.back().used < count) {
            const size_t capacity = std::max(entryChunk, count);
            entries_.push_back({MappedBlock(std::max<size_t>(capacity, 1) * sizeof(SnapshotEntry)), capacity, 0});
        }
        EntryChunk& chunk = entries_.back();
        return reinterpret_cast<SnapshotEntry*>(chunk.block.data()) + chunk.used;
    }
    // The index among this store's entries of the first one committed.
    uint32_t commit(size_t written) {
        const uint32_t first = committed_;
        if (written) {
            entries_.back().used += written;
            committed_ += static_cast<uint32_t>(written);
        }
        return first;
    }
    uint32_t committed() const { return committed_; }

    // Moves every entry, in order, to the end of `out`, giving each piece of
    // their storage back as soon as it is copied.
    void moveEntriesTo(SnapshotEntries& out);

    // Hands the paths to `out`; the last piece, partly filled, is first copied
    // to one of its exact size and the entries viewing it are pointed there.
    void movePathsTo(SnapshotEntries& out);

private:
    static constexpr size_t pathChunk = size_t(1) << 18;
    static constexpr size_t entryChunk = (size_t(1) << 20) / sizeof(SnapshotEntry);

    struct PathChunk {
        std::unique_ptr<char[]> bytes;
        size_t capacity;
        size_t used;
    };
    struct EntryChunk {
        MappedBlock block;
        size_t capacity;
        size_t used;
    };
    std::vector<PathChunk> paths_;
    std::vector<EntryChunk> entries_;
    uint32_t committed_ = 0;
};

}  // namespace tessik
