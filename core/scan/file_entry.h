#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/date.h"
#include "foundation/file_url.h"
#include "scan/file_kind.h"

namespace tessik {

// Facts about a file's storage.
enum class FileBadge : uint8_t { sparse, cloned, evicted, regenerable, restricted };

std::string_view rawValue(FileBadge badge);
std::optional<FileBadge> fileBadgeFromRawValue(std::string_view raw);

// A set of badges, as bits.
class FileBadges {
public:
    bool contains(FileBadge b) const { return bits_ & mask(b); }
    void insert(FileBadge b) { bits_ = static_cast<uint8_t>(bits_ | mask(b)); }
    void remove(FileBadge b) { bits_ = static_cast<uint8_t>(bits_ & ~mask(b)); }
    bool empty() const { return bits_ == 0; }
    bool operator==(const FileBadges&) const = default;

private:
    static uint8_t mask(FileBadge b) { return static_cast<uint8_t>(1u << static_cast<unsigned>(b)); }
    uint8_t bits_ = 0;
};

// The metadata record of one listed item.
struct FileEntry {
    FileUrl id;
    bool isDirectory = false;
    bool isSymlink = false;
    int64_t allocatedSize = 0;
    int64_t logicalSize = 0;
    FileKind kind = FileKind::other;
    std::optional<Date> dateAdded;
    std::optional<Date> dateCreated;
    std::optional<Date> dateModified;
    std::optional<Date> dateLastOpened;
    uint64_t inode = 0;
    // 64-bit device id (major and minor) and the mount it was seen on: a bind
    // mount shares its device with the original but not its mount id.
    uint64_t deviceID = 0;
    uint64_t mountID = 0;
    int64_t linkCount = 1;
    FileBadges badges;
    std::optional<std::string> whereFrom;
    std::vector<std::string> tags;

    std::string name() const { return id.lastPathComponent(); }
    bool operator==(const FileEntry&) const = default;
};

struct FileEntryHash {
    size_t operator()(const FileEntry& e) const noexcept;
};

}  // namespace tessik
