/*
 * Implements the two storage modes of snapshot entries. A standalone SnapshotEntry owns a heap
 * copy of its path, while an entry inside SnapshotEntries only views bytes in the list's blocks.
 * ownsPath_ decides whether release frees the path, and viewPath turns an entry into a view.
 * SnapshotEntries copies paths into blocks obtained from allocatePathBytes, which never moves
 * bytes it has handed out, so views stay valid as records_ grows or blocks are added. Moving or
 * appending a list carries its blocks along with its records.
 */
#include "snapshots/snapshot_entry.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace tessik {

namespace {

// Lengths are stored in 32 bits to keep the record at 32 bytes; a longer path throws
// std::length_error rather than being cut short.
uint32_t checkedLength(size_t length) {
    if (length > std::numeric_limits<uint32_t>::max()) throw std::length_error("relative path too long");
    return static_cast<uint32_t>(length);
}

}  // namespace

SnapshotEntry::SnapshotEntry(std::string_view relativePath, int64_t allocatedSize, OptionalDate modifiedAt,
                             FileKind kind, bool isDirectory)
    : allocatedSize(allocatedSize), modifiedAt(modifiedAt), kind(kind), isDirectory(isDirectory) {
    // The members start in the empty, non-owning state, then the path is copied into an allocation
    // of its own.
    setRelativePath(relativePath);
}

SnapshotEntry::SnapshotEntry(const SnapshotEntry& other)
    : allocatedSize(other.allocatedSize), modifiedAt(other.modifiedAt), kind(other.kind), isDirectory(other.isDirectory) {
    // A copy always owns its path, even when the source only viewed one inside a snapshot's
    // storage.
    setRelativePath(other.relativePath());
}

// Takes the pointer and the ownership flag as they are, so a viewed path stays a view of the same
// storage.
SnapshotEntry::SnapshotEntry(SnapshotEntry&& other) noexcept
    : path_(other.path_),
      allocatedSize(other.allocatedSize),
      modifiedAt(other.modifiedAt),
      pathLength_(other.pathLength_),
      kind(other.kind),
      isDirectory(other.isDirectory),
      ownsPath_(other.ownsPath_) {
    // Leaves the source empty and non-owning, so its destructor frees nothing.
    other.ownsPath_ = false;
    other.path_ = "";
    other.pathLength_ = 0;
}

SnapshotEntry& SnapshotEntry::operator=(const SnapshotEntry& other) {
    if (this != &other) {
        // setRelativePath copies before it releases, so a throwing copy leaves this entry's old
        // path in place.
        setRelativePath(other.relativePath());
        allocatedSize = other.allocatedSize;
        modifiedAt = other.modifiedAt;
        kind = other.kind;
        isDirectory = other.isDirectory;
    }
    return *this;
}

SnapshotEntry& SnapshotEntry::operator=(SnapshotEntry&& other) noexcept {
    if (this != &other) {
        // Frees this entry's own path, if it owns one, before taking over the source's pointer.
        release();
        path_ = std::exchange(other.path_, "");
        pathLength_ = std::exchange(other.pathLength_, 0);
        ownsPath_ = std::exchange(other.ownsPath_, false);
        allocatedSize = other.allocatedSize;
        modifiedAt = other.modifiedAt;
        kind = other.kind;
        isDirectory = other.isDirectory;
    }
    return *this;
}

// Allocates and copies before releasing the old path, so if the length check or new throws, the
// entry keeps its previous path. An empty path leaves the entry viewing the empty literal and
// owning nothing.
void SnapshotEntry::setRelativePath(std::string_view path) {
    uint32_t length = checkedLength(path.size());
    char* copy = nullptr;
    if (length > 0) {
        copy = new char[length];
        std::memcpy(copy, path.data(), length);
    }
    release();
    if (copy) {
        path_ = copy;
        pathLength_ = length;
        ownsPath_ = true;
    }
}

// After release the entry views an empty literal, so relativePath() still yields a valid empty
// view.
void SnapshotEntry::release() noexcept {
    if (ownsPath_) delete[] path_;
    path_ = "";
    pathLength_ = 0;
    ownsPath_ = false;
}

// A zero length points at the empty literal instead of data, so relativePath() never builds a view
// from a pointer that may be null.
void SnapshotEntry::viewPath(const char* data, uint32_t length) noexcept {
    path_ = length ? data : "";
    pathLength_ = length;
    ownsPath_ = false;
}

// Fails the build if a change to the fields breaks the 32-byte packing.
static_assert(sizeof(SnapshotEntry) == 32, "a snapshot entry is a 32-byte record");

// Mixes every field that operator== compares, so equal entries hash alike.
size_t SnapshotEntryHash::operator()(const SnapshotEntry& e) const noexcept {
    size_t h = std::hash<std::string_view>()(e.relativePath());
    auto mix = [&h](size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    mix(std::hash<int64_t>()(e.allocatedSize));
    // An absent date mixes a marker of its own, so it never hashes like a date.
    mix(e.modifiedAt ? std::hash<double>()(e.modifiedAt->timeIntervalSinceReferenceDate()) : 0x51);
    mix(e.modifiedAt.has_value());
    mix(std::hash<std::string_view>()(e.kind.rawValue()));
    mix(e.isDirectory);
    return h;
}

// Each entry is copied into this list's storage through push_back, so the result never views the
// source's paths.
SnapshotEntries::SnapshotEntries(std::initializer_list<SnapshotEntry> entries) {
    records_.reserve(entries.size());
    for (const auto& e : entries) push_back(e);
}

SnapshotEntries::SnapshotEntries(const std::vector<SnapshotEntry>& entries) {
    records_.reserve(entries.size());
    for (const auto& e : entries) push_back(e);
}

// Sums the path lengths first so all the paths fit into one block of at least that size, then lays
// them out back to back; entries with empty paths keep the default empty view.
SnapshotEntries::SnapshotEntries(const SnapshotEntries& other) {
    // One block holding every path, so a copy is as compact as it can be.
    size_t bytes = 0;
    for (const auto& e : other.records_) bytes += e.pathLength_;
    char* at = bytes ? allocatePathBytes(bytes) : nullptr;
    records_.reserve(other.records_.size());
    for (const auto& e : other.records_) {
        SnapshotEntry& copy = records_.emplace_back();
        copy.allocatedSize = e.allocatedSize;
        copy.modifiedAt = e.modifiedAt;
        copy.kind = e.kind;
        copy.isDirectory = e.isDirectory;
        if (e.pathLength_) {
            std::memcpy(at, e.path_, e.pathLength_);
            copy.viewPath(at, e.pathLength_);
            at += e.pathLength_;
        }
    }
}

SnapshotEntries& SnapshotEntries::operator=(const SnapshotEntries& other) {
    // The copy is built in full before the move replaces this list's records and blocks, so a
    // throwing copy leaves this list unchanged.
    if (this != &other) *this = SnapshotEntries(other);
    return *this;
}

void SnapshotEntries::clear() {
    records_.clear();
    blocks_.clear();
}

// An empty path takes no storage and views the empty literal.
const char* SnapshotEntries::storePath(std::string_view path) {
    if (path.empty()) return "";
    char* at = allocatePathBytes(path.size());
    std::memcpy(at, path.data(), path.size());
    return at;
}

char* SnapshotEntries::allocatePathBytes(size_t bytes) {
    // Blocks grow from a page to a megabyte: small snapshots stay small and
    // large ones waste at most one partly used block.
    constexpr size_t firstBlock = 4096;
    constexpr size_t largestBlock = size_t(1) << 20;
    // A new block is opened only when the last one lacks room, and the rest of that block stays
    // unused. Earlier blocks are never resized, so pointers already returned stay valid.
    if (blocks_.empty() || blocks_.back().capacity - blocks_.back().used < bytes) {
        // Each new block doubles the last, up to the 1 MiB cap: 4096, 8192, and so on to 1048576.
        size_t capacity = blocks_.empty() ? firstBlock : std::min(largestBlock, blocks_.back().capacity * 2);
        // A request larger than that size gets a block of exactly its size; a 3 MiB path gets a 3
        // MiB block, and the next block is capped at 1 MiB again.
        if (capacity < bytes) capacity = bytes;
        // The bytes are left uninitialised; only the prefix that has been handed out holds paths.
        blocks_.push_back(Block{std::make_unique_for_overwrite<char[]>(capacity), capacity, 0});
    }
    Block& block = blocks_.back();
    char* at = block.bytes.get() + block.used;
    block.used += bytes;
    return at;
}

void SnapshotEntries::push_back(const SnapshotEntry& entry) {
    emplace_back(entry.relativePath(), entry.allocatedSize, entry.modifiedAt, entry.kind, entry.isDirectory);
}

void SnapshotEntries::emplace_back(std::string_view relativePath, int64_t allocatedSize, OptionalDate modifiedAt,
                                   FileKind kind, bool isDirectory) {
    // The length is checked before any storage is touched, so an overlong path throws and leaves
    // the list unchanged.
    uint32_t length = checkedLength(relativePath.size());
    // Reserves ahead by doubling, starting at 8 records.
    if (records_.size() == records_.capacity()) records_.reserve(records_.empty() ? 8 : records_.size() * 2);
    const char* path = storePath(relativePath);
    SnapshotEntry& e = records_.emplace_back();
    e.viewPath(path, length);
    e.allocatedSize = allocatedSize;
    e.modifiedAt = modifiedAt;
    e.kind = kind;
    e.isDirectory = isDirectory;
}

// Records move as they are and keep viewing the same bytes, which this list now owns through the
// blocks taken from other.
void SnapshotEntries::append(SnapshotEntries&& other) {
    // An empty list takes over other's records and blocks whole.
    if (records_.empty() && blocks_.empty()) {
        *this = std::move(other);
        return;
    }
    records_.reserve(records_.size() + other.records_.size());
    for (auto& e : other.records_) records_.push_back(std::move(e));
    // The new blocks go before the last one, which may still have room.
    blocks_.insert(blocks_.end() - (blocks_.empty() ? 0 : 1), std::make_move_iterator(other.blocks_.begin()),
                   std::make_move_iterator(other.blocks_.end()));
    // Leaves other empty; its moved-from records no longer own or view anything.
    other.records_.clear();
    other.blocks_.clear();
}

// used is clamped to capacity, so a later allocatePathBytes into this block never starts past its
// end.
void SnapshotEntries::adoptPathBytes(std::unique_ptr<char[]> bytes, size_t capacity, size_t used) {
    blocks_.push_back(Block{std::move(bytes), capacity, std::min(used, capacity)});
}

// The copy does not own its path, so the viewed bytes must stay alive for as long as this list is
// used.
void SnapshotEntries::appendViewing(const SnapshotEntry& entry) {
    SnapshotEntry& copy = records_.emplace_back();
    copy.allocatedSize = entry.allocatedSize;
    copy.modifiedAt = entry.modifiedAt;
    copy.kind = entry.kind;
    copy.isDirectory = entry.isDirectory;
    copy.viewPath(entry.path_, entry.pathLength_);
}

// Counts capacity, not size: reserved record slots and unused block bytes are included.
size_t SnapshotEntries::heldBytes() const {
    size_t bytes = records_.capacity() * sizeof(SnapshotEntry);
    for (const auto& b : blocks_) bytes += b.capacity;
    return bytes;
}

}  // namespace tessik
