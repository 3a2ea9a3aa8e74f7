#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "foundation/file_url.h"

namespace tessik {

// What makes an item the same item: its file system, its file number and what
// it is itself (a symbolic link is a link, never its target).
struct FileIdentity {
    enum class Kind { file, directory, symbolicLink, other };

    uint64_t deviceID = 0;
    uint64_t inode = 0;
    Kind kind = Kind::other;

    // Reads the item at the URL's path without following a final link;
    // nothing when it cannot be read.
    static std::optional<FileIdentity> read(const FileUrl& url);
    // Reads the item `name` of the open folder `dirFd` without following it;
    // an empty name reads the open item itself.
    static std::optional<FileIdentity> readAt(int dirFd, const std::string& name);

    bool operator==(const FileIdentity&) const = default;
};

struct FileIdentityHash {
    size_t operator()(const FileIdentity& identity) const noexcept;
};

}  // namespace tessik
