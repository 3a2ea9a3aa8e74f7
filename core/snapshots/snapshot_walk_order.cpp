/*
 * Puts a walk's entries in their final order. parallelSort orders SortItems by the collation keys
 * packed in a KeyArena, breaking ties by relative path; large ranges are split in two, with one
 * half sorted on a new thread, and the halves merged. placeInOrder walks the folder tree depth
 * first and records in destination the walk position of each entry, indexed by where that entry
 * sits among all the stores' entries. permute then moves the entries in place along that map.
 * placeInOrder must have filled destination before permute uses it up.
 */
#include "snapshots/snapshot_walk_order.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace tessik::SnapshotWalkOrder {

using SnapshotWalk::belowChild;
using SnapshotWalk::Folder;

void parallelSort(SortItem* begin, SortItem* end, unsigned threads, const SnapshotEntries& entries) {
    // Ranges below 32768 items are sorted on the calling thread, and so is any range once the
    // thread budget is down to one.
    constexpr ptrdiff_t serialBelow = 1 << 15;
    auto before = [&](const SortItem& a, const SortItem& b) {
        std::string_view ka = KeyArena::view(a.key), kb = KeyArena::view(b.key);
        int c = ka.compare(kb);
        if (c != 0) return c < 0;
        // Equal keys fall back to the relative paths, so the result does not depend on the order
        // the items came in.
        return entries[a.index].relativePath() < entries[b.index].relativePath();
    };
    if (threads <= 1 || end - begin < serialBelow) {
        std::sort(begin, end, before);
        return;
    }
    // Each half gets part of the budget; with threads = 5 the new thread gets 2 and this thread
    // keeps 3.
    SortItem* middle = begin + (end - begin) / 2;
    std::exception_ptr leftError;
    {
        // Declared in an inner scope so the jthread's destructor joins it before leftError is read
        // and the halves are merged.
        std::jthread left;
        try {
            left = std::jthread([=, &entries, &leftError] {
                try {
                    parallelSort(begin, middle, threads / 2, entries);
                } catch (...) {
                    // An exception escaping a thread function would terminate the program, so it
                    // is held here and rethrown after the join.
                    leftError = std::current_exception();
                }
            });
        } catch (const std::system_error&) {
            // No thread could be started and neither half is sorted yet, so the whole range is
            // sorted here.
            std::sort(begin, end, before);
            return;
        }
        parallelSort(middle, end, threads - threads / 2, entries);
    }
    if (leftError) std::rethrow_exception(leftError);
    std::inplace_merge(begin, middle, end, before);
}

void placeInOrder(const Folder& top, const std::vector<uint32_t>& storeFirst, std::vector<uint32_t>& destination) {
    struct Frame {
        const Folder* folder;
        uint32_t next;
    };
    std::vector<Frame> stack{{&top, 0}};
    uint32_t placed = 0;
    while (!stack.empty()) {
        // frame.next is advanced before any push_back, since the push may reallocate the stack and
        // leave this reference dangling; each pass reads back() afresh.
        Frame& frame = stack.back();
        const Folder& folder = *frame.folder;
        if (frame.next == folder.placeCount) {
            stack.pop_back();
            continue;
        }
        const uint32_t place = folder.places[frame.next++];
        // A place packs an index shifted left by one, with the belowChild bit marking a subfolder;
        // a subfolder's places are walked in full before this folder's next one.
        if (place & belowChild) {
            stack.push_back({&folder.children[place >> 1], 0});
            continue;
        }
        // The slot of the entry among all stores' entries; e.g. storeFirst[store] = 100,
        // firstInStore = 10 and place index 3 give slot 113, which receives the next walk
        // position.
        const size_t from = size_t(storeFirst[folder.store]) + folder.firstInStore + (place >> 1);
        if (placed >= destination.size() || from >= destination.size())
            throw std::logic_error("walk order holds more entries than were counted");
        destination[from] = placed++;
    }
    if (placed != destination.size()) throw std::logic_error("walk order holds fewer entries than were counted");
}

void permute(SnapshotEntries& entries, std::vector<uint32_t>& destination) {
    constexpr uint32_t done = std::numeric_limits<uint32_t>::max();
    // destination must be a permutation; uint32 max marks slots already moved, so it can never be
    // a real index.
    for (size_t start = 0; start < destination.size(); ++start) {
        if (destination[start] == done) continue;
        SnapshotEntry carried = std::move(entries[start]);
        size_t at = start;
        do {
            const size_t to = destination[at];
            destination[at] = done;
            // Each swap drops the carried entry at its target and picks up the one it displaces.
            // With destination [1, 0], entry 0 goes to slot 1, entry 1 goes to slot 0, and the
            // cycle closes back at the start.
            std::swap(carried, entries[to]);
            at = to;
        } while (at != start);
    }
}

}  // namespace tessik::SnapshotWalkOrder
