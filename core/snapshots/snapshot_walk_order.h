#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "foundation/mapped_block.h"
#include "snapshots/snapshot_entry.h"
#include "snapshots/snapshot_walk.h"

// The order a walk's entries end in: folder by folder as each folder's places
// say, or, where names need it, by the collation keys of their whole paths.
namespace tessik::SnapshotWalkOrder {

// Sort keys of one thread, packed back to back (a 4-byte length, then the
// bytes), so millions of them cost one mapping per megabyte.
class KeyArena {
public:
    const char* add(std::string_view key) {
        size_t need = sizeof(uint32_t) + key.size();
        if (chunks_.empty() || capacity_ - used_ < need) {
            capacity_ = std::max(chunkSize, need);
            chunks_.emplace_back(capacity_);
            used_ = 0;
        }
        char* at = chunks_.back().data() + used_;
        auto length = static_cast<uint32_t>(key.size());
        std::memcpy(at, &length, sizeof length);
        std::memcpy(at + sizeof length, key.data(), key.size());
        used_ += need;
        return at;
    }

    static std::string_view view(const char* at) {
        uint32_t length;
        std::memcpy(&length, at, sizeof length);
        return {at + sizeof length, length};
    }

private:
    static constexpr size_t chunkSize = 1 << 20;
    std::vector<MappedBlock> chunks_;
    size_t capacity_ = 0;
    size_t used_ = 0;
};

struct SortItem {
    const char* key;
    uint32_t index;
};


// Sorts by collation key; two paths the collator calls equal are ordered by
// their bytes.
void parallelSort(SortItem* begin, SortItem* end, unsigned threads, const SnapshotEntries& entries);
// Where each entry of the walk goes, folder by folder as each folder's places
// say: an item takes the next place, the block below a subfolder is placed in
// full where it stands.
void placeInOrder(const SnapshotWalk::Folder& top, const std::vector<uint32_t>& storeFirst,
                  std::vector<uint32_t>& destination);
// Moves entry i to destination[i] for every i, in place, following each
// cycle of the permutation once; `destination` is used up.
void permute(SnapshotEntries& entries, std::vector<uint32_t>& destination);

}  // namespace tessik::SnapshotWalkOrder
