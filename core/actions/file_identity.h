#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "foundation/file_url.h"

namespace tessik {

// What makes an item the same item: its file system, its file number, what
// it is itself (a symbolic link is a link, never its target) and, where the
// file system reports one, when it was made. File systems hand a freed file
// number to the next new item at once, so a file deleted and made again
// under the same name differs from the old one only in its birth time. An
// identity without a birth time (the system reports none, or it was kept
// without one) matches on the rest alone.
struct FileIdentity {
    enum class Kind { file, directory, symbolicLink, other };

    FileIdentity() = default;
    FileIdentity(uint64_t deviceID, uint64_t inode, Kind kind, std::optional<int64_t> birthSeconds = std::nullopt,
                 uint32_t birthNanoseconds = 0)
        : deviceID(deviceID), inode(inode), kind(kind), birthSeconds(birthSeconds), birthNanoseconds(birthNanoseconds) {}

    uint64_t deviceID = 0;
    uint64_t inode = 0;
    Kind kind = Kind::other;
    std::optional<int64_t> birthSeconds;
    uint32_t birthNanoseconds = 0;

    // Reads the item at the URL's path without following a final link;
    // nothing when it cannot be read.
    static std::optional<FileIdentity> read(const FileUrl& url);
    // Reads the item `name` of the open folder `dirFd` without following it;
    // an empty name reads the open item itself.
    static std::optional<FileIdentity> readAt(int dirFd, const std::string& name);
    // The same, with the system's reason (an errno value) when nothing was read.
    static std::optional<FileIdentity> readAt(int dirFd, const std::string& name, int& error);

    bool operator==(const FileIdentity& other) const {
        if (deviceID != other.deviceID || inode != other.inode || kind != other.kind) return false;
        if (!birthSeconds || !other.birthSeconds) return true;
        return *birthSeconds == *other.birthSeconds && birthNanoseconds == other.birthNanoseconds;
    }
};

// What one look at an item found: the item itself, nothing at its place (nor
// a folder on the way to it), or that it could not be told (the place could
// not be read, or is reached only through a link): an item that cannot be
// looked at is not gone.
struct ItemLook {
    enum class Found { item, nothing, unknown };
    Found found = Found::unknown;
    // With `item`.
    std::optional<FileIdentity> identity;

    static ItemLook of(FileIdentity identity) { return {Found::item, identity}; }
    static ItemLook nothing() { return {Found::nothing, std::nullopt}; }
    static ItemLook unknown() { return {}; }
};

// Leaves the birth time out, so identities equal as above hash alike.
struct FileIdentityHash {
    size_t operator()(const FileIdentity& identity) const noexcept;
};

}  // namespace tessik
