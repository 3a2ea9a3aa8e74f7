/*
 * Computes the per-path size changes between two complete patrols of the same root and puts them
 * in order. deltas first pairs every path of both snapshots in a PathPairs table, then drops
 * unchanged sizes and anything IssueIndex marks as touched by an issue in either patrol. It
 * classifies what remains and hands the list to sortDeltas. Both helper tables hold views and
 * pointers into the snapshots passed in, so those snapshots must outlive the call. The delta hash
 * functor and the exception's message are defined here too.
 */
#include "snapshots/snapshot_delta.h"

#include <algorithm>
#include <span>
#include <functional>
#include <unordered_set>

#include "foundation/text.h"

namespace tessik {

// Folds the change's raw name and both byte counts into the path hash, so deltas that are equal
// under operator== hash alike.
size_t SnapshotDeltaHash::operator()(const SnapshotDelta& d) const noexcept {
    size_t h = std::hash<std::string>()(d.relativePath);
    auto mix = [&h](size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    mix(std::hash<std::string_view>()(d.change.rawValue()));
    mix(std::hash<int64_t>()(d.previousBytes));
    mix(std::hash<int64_t>()(d.currentBytes));
    return h;
}

const char* SnapshotDeltaException::what() const noexcept {
    return error_ == SnapshotDeltaError::rootMismatch ? "SnapshotDeltaError.rootMismatch"
                                                      : "SnapshotDeltaError.incompleteSnapshot";
}

namespace SnapshotDeltaEngine {

namespace {

// Answers "is this path an issue path, inside one, or a folder holding one"
// with a few hash lookups per path instead of a pass over every issue.
class IssueIndex {
public:
    // Collects both patrols' issue paths, plus every prefix that ends just before a slash: for
    // "a/b/c" the ancestors are "a" and "a/b".
    IssueIndex(const ScanSnapshot& a, const ScanSnapshot& b) {
        for (const auto* s : {&a, &b})
            for (const auto& issue : s->issues) {
                std::string_view q = issue.relativePath;
                issues_.insert(q);
                for (size_t slash = q.find('/'); slash != std::string_view::npos; slash = q.find('/', slash + 1))
                    ancestors_.insert(q.substr(0, slash));
            }
    }

    // True when the path is itself an issue or lies under one, or, for a directory only, holds
    // one. With an issue at "a/b", the paths "a/b" and "a/b/c" match, and so does folder "a", but
    // a file named "a" does not.
    bool affects(std::string_view path, bool isDirectory) const {
        // Skips all lookups when neither patrol recorded an issue.
        if (issues_.empty()) return false;
        if (issues_.count(path)) return true;
        for (size_t slash = path.find('/'); slash != std::string_view::npos; slash = path.find('/', slash + 1))
            if (issues_.count(path.substr(0, slash))) return true;
        return isDirectory && ancestors_.count(path);
    }

private:
    std::unordered_set<std::string_view> issues_;
    std::unordered_set<std::string_view> ancestors_;
};

// Both snapshots' paths in one flat open-addressing table: each path is
// hashed once and found with one probe sequence, and a slot holds the two
// entries itself. With hundreds of thousands of paths the time goes to cache
// misses, so the slot of a path a few places ahead is fetched early.
class PathPairs {
public:
    // A slot is free while both pointers are null; the stored hash rejects most mismatches before
    // any string comparison.
    struct Slot {
        uint64_t hash = 0;
        const SnapshotEntry* previous = nullptr;
        const SnapshotEntry* current = nullptr;
        bool empty() const { return !previous && !current; }
    };

    PathPairs(const ScanSnapshot& from, const ScanSnapshot& to) {
        // Capacity is a power of two at least twice the total entry count, so the table is at most
        // half full and hash & mask_ picks a slot; 10 + 12 entries need 44, so 16 doubles to 64.
        size_t capacity = 16;
        while (capacity < 2 * (from.entries.size() + to.entries.size())) capacity <<= 1;
        slots_.assign(capacity, Slot{});
        mask_ = capacity - 1;
        // A path stored twice (only a hand-edited file holds one) counts once: the first wins.
        insertAll(from.entries, &Slot::previous);
        // The to entries go in second, so a path already placed from the from snapshot fills the
        // current side of the same slot.
        insertAll(to.entries, &Slot::current);
    }

    const std::vector<Slot>& slots() const { return slots_; }

private:
    void insertAll(std::span<const SnapshotEntry> entries, const SnapshotEntry* Slot::*side) {
        constexpr size_t ahead = 8;
        std::hash<std::string_view> hasher;
        // A ring of eight hashes: hashes[i % 8] holds entry i's hash until it is used, then is
        // refilled with the hash of entry i + 8, whose slot is prefetched at once.
        uint64_t hashes[ahead];
        size_t n = entries.size();
        for (size_t i = 0; i < std::min(n, ahead); ++i) {
            hashes[i] = hasher(entries[i].relativePath());
            __builtin_prefetch(&slots_[hashes[i] & mask_]);
        }
        for (size_t i = 0; i < n; ++i) {
            uint64_t hash = hashes[i % ahead];
            if (i + ahead < n) {
                uint64_t next = hasher(entries[i + ahead].relativePath());
                hashes[i % ahead] = next;
                __builtin_prefetch(&slots_[next & mask_]);
            }
            // find claims an empty slot on a miss, so this returns the path's slot whether or not
            // the other side already placed it.
            Slot& slot = find(entries[i].relativePath(), hash);
            if (!(slot.*side)) slot.*side = &entries[i];
        }
    }

    Slot& find(std::string_view path, uint64_t hash) {
        // Linear probing that wraps through the mask; it ends because the table is never more than
        // half full, so a free slot always exists.
        for (size_t i = hash & mask_;; i = (i + 1) & mask_) {
            Slot& slot = slots_[i];
            if (slot.empty()) {
                slot.hash = hash;
                return slot;
            }
            // A claimed slot has at least one pointer set, and whichever is present supplies the
            // path to compare.
            if (slot.hash == hash && (slot.previous ? slot.previous : slot.current)->relativePath() == path) return slot;
        }
    }

    std::vector<Slot> slots_;
    size_t mask_ = 0;
};

}  // namespace

std::vector<SnapshotDelta> deltas(const ScanSnapshot& from, const ScanSnapshot& to) {
    // The checks run in this order, so an incomplete snapshot reports incompleteSnapshot even when
    // the roots also differ.
    if (!from.isComplete || !to.isComplete) throw SnapshotDeltaException(SnapshotDeltaError::incompleteSnapshot);
    if (from.rootPath != to.rootPath) throw SnapshotDeltaException(SnapshotDeltaError::rootMismatch);
    PathPairs paths(from, to);
    IssueIndex issues(from, to);
    std::vector<SnapshotDelta> out;
    // Slots are visited in table order, which follows the hashes; sortDeltas gives the result its
    // order.
    for (const auto& slot : paths.slots()) {
        if (slot.empty()) continue;
        const SnapshotEntry* prev = slot.previous;
        const SnapshotEntry* cur = slot.current;
        // A missing side counts as zero bytes, so a new or removed path of 0 bytes yields no
        // delta.
        int64_t before = prev ? prev->allocatedSize : 0;
        int64_t after = cur ? cur->allocatedSize : 0;
        if (before == after) continue;
        // The current entry supplies the path and the directory flag when present, else the
        // previous one.
        const SnapshotEntry& entry = cur ? *cur : *prev;
        if (issues.affects(entry.relativePath(), entry.isDirectory)) continue;
        // No previous entry means new, no current entry means removed, otherwise the sign of the
        // difference decides; equal sizes were skipped above.
        SnapshotDelta::Change change = !prev ? SnapshotDelta::Change::new_
                                       : !cur ? SnapshotDelta::Change::removed
                                       : before > after ? SnapshotDelta::Change::shrunk
                                                        : SnapshotDelta::Change::grown;
        out.push_back(SnapshotDelta{std::string(entry.relativePath()), change, before, after});
    }
    sortDeltas(out);
    return out;
}

// Computes each path's sort key once, sorts small key/pointer pairs instead of the deltas, then
// moves the deltas out in the new order.
void sortDeltas(std::vector<SnapshotDelta>& deltas) {
    struct Keyed {
        std::string key;
        SnapshotDelta* delta;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(deltas.size());
    for (auto& d : deltas) keyed.push_back({Text::standardSortKey(d.relativePath), &d});
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        int64_t ca = a.delta->byteChange(), cb = b.delta->byteChange();
        // Growth means a change of at least one byte; shrinkage falls in the second group.
        bool ga = ca >= 1, gb = cb >= 1;
        if (ga != gb) return ga;
        // Within a group the larger magnitude comes first: +500 before +20, and -300 before -40.
        int64_t aa = ca < 0 ? -ca : ca, ab = cb < 0 ? -cb : cb;
        if (aa != ab) return aa > ab;
        return Text::compareWithSortKeys(a.key, a.delta->relativePath, b.key, b.delta->relativePath) < 0;
    });
    std::vector<SnapshotDelta> sorted;
    sorted.reserve(deltas.size());
    // Each pointer is distinct, so each delta is moved exactly once.
    for (auto& k : keyed) sorted.push_back(std::move(*k.delta));
    deltas = std::move(sorted);
}

}  // namespace SnapshotDeltaEngine
}  // namespace tessik
