#pragma once

#include <string>
#include <string_view>

#include <optional>

#include "foundation/file_url.h"
#include "platform/realm_root.h"

namespace tessik::platform {

// Linux has no sandbox bookmarks; a grant keeps this small record instead, so
// that a later run can find the folder again and tell whether it is still the
// folder the user picked. The bytes are five lines of text, each ending in "\n":
//
//   tessik-bookmark 1
//   path=<standardised absolute path, percent-encoded as in file URLs>
//   device=<decimal device number>
//   inode=<decimal inode number>
//   birth=<creation time as "<seconds>.<nanoseconds>", empty when unknown>
//
// A folder that was moved cannot be followed; a folder that was deleted and
// made again under the same name is a different folder (a new inode, or a new
// creation time where the file system reuses the inode number).
namespace FolderBookmark {

// Records the folder at the URL's standardised path (a final link is followed:
// the user picked what it points to). Throws FsError when it is no folder.
std::string make(const FileUrl& folder);

// The folder's directory URL, when the bytes are a well-formed record and the
// same folder (device and inode) is still at its path. Throws FsError:
// EINVAL for malformed bytes, ENOENT/ENOTDIR when the folder is gone, ESTALE
// when another item now stands at its path.
FileUrl resolve(std::string_view bookmark);

// The folder the record names, as it was when recorded; nothing for bytes
// that are not a well-formed record. Reads nothing from the disk.
std::optional<GrantedIdentity> identity(std::string_view bookmark);

}  // namespace FolderBookmark

}  // namespace tessik::platform
