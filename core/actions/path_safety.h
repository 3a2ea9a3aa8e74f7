#pragma once

#include "foundation/file_url.h"

namespace tessik::PathSafety {

// Whether the item is the root or lies below it, by path (the directory mark
// does not count). Does not standardise: callers pass standardised URLs.
bool isInside(const FileUrl& item, const FileUrl& root);

// Whether the item is "/", the current user's home folder or the given volume
// root. Compared by path after standardising, so "/home/ann" and "/home/ann/"
// are the same protected folder.
bool isProtectedLocation(const FileUrl& item, const FileUrl& volumeRoot);

// The mount point of the volume that holds the item (as a directory URL),
// read from the mount table with the item's mount id.
FileUrl volumeRoot(const FileUrl& url);

}  // namespace tessik::PathSafety
