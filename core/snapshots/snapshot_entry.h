#pragma once

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "foundation/date.h"
#include "scan/file_kind.h"

namespace tessik {

// A date that may be absent, in the room of a date: absent is NaN, which no
// stored or listed date can be. Reads like std::optional<Date>.
class OptionalDate {
public:
    constexpr OptionalDate() = default;
    constexpr OptionalDate(std::nullopt_t) {}
    constexpr OptionalDate(Date date) : seconds_(date.timeIntervalSinceReferenceDate()) {}
    constexpr OptionalDate(const std::optional<Date>& date)
        : seconds_(date ? date->timeIntervalSinceReferenceDate() : absent()) {}

    bool has_value() const { return !std::isnan(seconds_); }
    explicit operator bool() const { return has_value(); }
    Date operator*() const { return Date(seconds_); }
    // Only while a date is present.
    struct Arrow {
        Date date;
        const Date* operator->() const { return &date; }
    };
    Arrow operator->() const { return Arrow{Date(seconds_)}; }
    Date value_or(Date fallback) const { return has_value() ? Date(seconds_) : fallback; }
    void reset() { seconds_ = absent(); }
    operator std::optional<Date>() const { return has_value() ? std::optional<Date>(Date(seconds_)) : std::nullopt; }

    bool operator==(const OptionalDate& other) const {
        return has_value() == other.has_value() && (!has_value() || seconds_ == other.seconds_);
    }
    bool operator==(std::nullopt_t) const { return !has_value(); }
    bool operator==(Date date) const { return has_value() && seconds_ == date.timeIntervalSinceReferenceDate(); }

private:
    static constexpr double absent() { return __builtin_nan(""); }
    double seconds_ = absent();
};

class SnapshotEntries;

// One path of a snapshot, file or folder. A folder's size is the total of the
// files counted below it; a hard-linked file carries its bytes on one link only.
//
// Inside a snapshot an entry is a 32-byte record that views its path in the
// snapshot's path storage, so a snapshot of millions of paths stays small. An
// entry made or copied anywhere else holds its own copy of the path, so it
// can be used as a plain value.
class SnapshotEntry {
public:
    SnapshotEntry() noexcept = default;
    SnapshotEntry(std::string_view relativePath, int64_t allocatedSize, OptionalDate modifiedAt, FileKind kind,
                  bool isDirectory);
    SnapshotEntry(const SnapshotEntry& other);
    SnapshotEntry(SnapshotEntry&& other) noexcept;
    SnapshotEntry& operator=(const SnapshotEntry& other);
    SnapshotEntry& operator=(SnapshotEntry&& other) noexcept;
    ~SnapshotEntry() { release(); }

    std::string_view relativePath() const { return {path_, pathLength_}; }
    // Replaces the path with a copy of `path`.
    void setRelativePath(std::string_view path);

    bool operator==(const SnapshotEntry& other) const {
        return relativePath() == other.relativePath() && allocatedSize == other.allocatedSize &&
               modifiedAt == other.modifiedAt && kind == other.kind && isDirectory == other.isDirectory;
    }

private:
    friend class SnapshotEntries;
    void release() noexcept;
    void viewPath(const char* data, uint32_t length) noexcept;

    // Fields are laid out so the record packs into 32 bytes.
    const char* path_ = "";

public:
    int64_t allocatedSize = 0;
    OptionalDate modifiedAt;

private:
    uint32_t pathLength_ = 0;

public:
    FileKind kind = FileKind::other;
    bool isDirectory = false;

private:
    bool ownsPath_ = false;
};

struct SnapshotEntryHash {
    size_t operator()(const SnapshotEntry& entry) const noexcept;
};

// The entries of one snapshot: fixed-size records in one array, their paths
// packed back to back in a few large blocks the list owns. Reads like a vector
// of entries; an entry added is copied in, its path into the blocks.
class SnapshotEntries {
public:
    using value_type = SnapshotEntry;
    using size_type = size_t;
    using difference_type = ptrdiff_t;
    using reference = SnapshotEntry&;
    using const_reference = const SnapshotEntry&;
    using iterator = SnapshotEntry*;
    using const_iterator = const SnapshotEntry*;

    SnapshotEntries() = default;
    SnapshotEntries(std::initializer_list<SnapshotEntry> entries);
    SnapshotEntries(const std::vector<SnapshotEntry>& entries);
    SnapshotEntries(const SnapshotEntries& other);
    SnapshotEntries(SnapshotEntries&& other) noexcept = default;
    SnapshotEntries& operator=(const SnapshotEntries& other);
    SnapshotEntries& operator=(SnapshotEntries&& other) noexcept = default;
    ~SnapshotEntries() = default;

    size_t size() const { return records_.size(); }
    bool empty() const { return records_.empty(); }
    SnapshotEntry* data() { return records_.data(); }
    const SnapshotEntry* data() const { return records_.data(); }
    iterator begin() { return records_.data(); }
    iterator end() { return records_.data() + records_.size(); }
    const_iterator begin() const { return records_.data(); }
    const_iterator end() const { return records_.data() + records_.size(); }
    SnapshotEntry& operator[](size_t i) { return records_[i]; }
    const SnapshotEntry& operator[](size_t i) const { return records_[i]; }
    SnapshotEntry& front() { return records_.front(); }
    const SnapshotEntry& front() const { return records_.front(); }
    SnapshotEntry& back() { return records_.back(); }
    const SnapshotEntry& back() const { return records_.back(); }

    void reserve(size_t count) { records_.reserve(count); }
    void shrink_to_fit() { records_.shrink_to_fit(); }
    void clear();
    void pop_back() { records_.pop_back(); }
    // Moves every entry of `other` to the end, with the storage of their paths.
    void append(SnapshotEntries&& other);
    void push_back(const SnapshotEntry& entry);
    void emplace_back(std::string_view relativePath, int64_t allocatedSize, OptionalDate modifiedAt, FileKind kind,
                      bool isDirectory);

    friend bool operator==(const SnapshotEntries& a, const SnapshotEntries& b) { return a.records_ == b.records_; }

    // Bytes held: records and path storage.
    size_t heldBytes() const;

    // For builders that lay out the paths themselves (the scanner): `bytes` of
    // path storage owned by the list, at an address that never changes, and
    // entries that view a path placed there.
    char* allocatePathBytes(size_t bytes);
    void resize(size_t count) { records_.resize(count); }
    static void setViewedPath(SnapshotEntry& entry, const char* data, uint32_t length) noexcept {
        entry.release();
        entry.viewPath(data, length);
    }
    // Takes over `bytes` as path storage: `capacity` bytes, the first `used`
    // of them already holding paths.
    void adoptPathBytes(std::unique_ptr<char[]> bytes, size_t capacity, size_t used);
    // Adds a copy of `entry` viewing the same path, which must lie in this
    // list's path storage (or be handed to it before the list is used).
    void appendViewing(const SnapshotEntry& entry);

private:
    struct Block {
        std::unique_ptr<char[]> bytes;
        size_t capacity = 0;
        size_t used = 0;
    };
    const char* storePath(std::string_view path);

    std::vector<SnapshotEntry> records_;
    std::vector<Block> blocks_;
};

}  // namespace tessik
