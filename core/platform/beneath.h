#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "foundation/unique_fd.h"

#include "foundation/errors.h"

namespace tessik::platform {

// An item that can only be reached through a symbolic link, or that lies
// outside the folder it had to be reached from.
class PathEscapeError : public Error {
public:
    using Error::Error;
};

// The running system lacks a call that safe file handling needs.
class UnsupportedSystemError : public Error {
public:
    using Error::Error;
};

// Opens the folder `relative` (components separated by "/", no "." or "..";
// empty for `rootFd`'s own folder) below the open folder `rootFd` with
// openat2(RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS): never through a symbolic
// link (the folder itself included), never outside `rootFd`, whatever other
// programs do to the tree meanwhile. `path` names the folder in errors.
// Throws PathEscapeError when a link or a way out is met,
// UnsupportedSystemError where openat2 is missing (before Linux 5.6), and
// FsError otherwise (ENOENT, ENOTDIR, EACCES...).
UniqueFd openFolderBeneath(int rootFd, std::string_view relative, const std::string& path);

// Opens the folder at the absolute `path` without following a symbolic link
// anywhere on the way. Throws like openFolderBeneath.
UniqueFd openFolderWithoutLinks(const std::string& path);

// Opens a folder by path, following links (a granted folder is taken as the
// user gave it). Throws FsError.
UniqueFd openFolder(const std::string& path);

}  // namespace tessik::platform
