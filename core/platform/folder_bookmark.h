#pragma once

#include <string>
#include <string_view>

#include <optional>

#include "foundation/errors.h"
#include "foundation/file_url.h"
#include "platform/realm_root.h"

namespace tessik::platform {

// Linux has no sandbox bookmarks; a grant keeps this small record instead, so
// that a later run can find the folder again and tell whether it is still the
// folder the user picked (see GrantedIdentity). The bytes are six to eight
// lines of text, each ending in "\n":
//
//   tessik-bookmark 2
//   path=<standardised absolute path, percent-encoded as in file URLs>
//   volume=<"uuid:" and lower-case hex digits, or "device:" and a decimal device number>
//   place=<the folder's path within its volume, percent-encoded>
//   inode=<decimal inode number; empty where the file system makes them afresh at each mount>
//   birth=<creation time as "<seconds>.<nanoseconds>"; empty when unknown or without an inode>
//   generation=<the inode's decimal generation number>
//   filesystem=<the file system's id, sixteen lower-case hex digits, not all zeros>
//
// The generation only where the record has an inode and no creation time and
// the generation was told; the file system's id only where the volume is a
// device number and the file system tells one. Records made before they were
// recorded end without them, and are checked without them.
//
// Records made before volumes were recorded are five lines, and are read and
// checked as they were made (the device number, inode and creation time):
//
//   tessik-bookmark 1
//   path=<as above>
//   device=<decimal device number>
//   inode=<decimal inode number>
//   birth=<creation time, empty when unknown>
//
// A folder that was moved cannot be followed; a folder that was deleted and
// made again under the same name is a different folder where the file system
// keeps inode numbers.
namespace FolderBookmark {

// Records the folder at the URL's standardised path (a final link is followed:
// the user picked what it points to), all read from one open of it. Throws
// FsError when it is no folder or what the record holds cannot be read.
std::string make(const FileUrl& folder);

// The folder's directory URL, when the bytes are a well-formed record and the
// same folder is still at its path (checked on one open of it). Throws
// FsError: EINVAL for malformed bytes, ENOENT/ENOTDIR when the folder is gone,
// ESTALE when another item now stands at its path.
FileUrl resolve(std::string_view bookmark);

// resolve(), and a new record of the folder it checked, read from the same
// open descriptor: the record renewed is exactly the folder checked, and a
// record made before volumes were recorded gains its volume. Throws as
// resolve() does, and FsError when what a new record holds cannot be read.
struct Renewed {
    FileUrl url;
    std::string bookmark;
};
Renewed renew(std::string_view bookmark);

// Whether an error of resolve() or renew() leaves open whether the folder at
// the recorded path is the one recorded: the process ran short of descriptors
// or memory, or access was refused (a folder that may not be read, whose
// volume cannot be told without reading it where no udev link names it). That
// is no sign the folder is gone or another, and what acts on the folder meets
// the same error.
bool isNoVerdict(const FsError& error);

// The folder the record names, as it was when recorded; nothing for bytes
// that are not a well-formed record. Reads nothing from the disk.
std::optional<GrantedIdentity> identity(std::string_view bookmark);
// The directory URL of the folder's path as recorded; nothing for bytes that
// are not a well-formed record. Reads nothing from the disk.
std::optional<FileUrl> recordedFolder(std::string_view bookmark);

}  // namespace FolderBookmark

}  // namespace tessik::platform
