#pragma once

#include <vector>

#include "foundation/file_url.h"
#include "platform/listing.h"

namespace tessik::FolderListing {

// The folder's direct children in the order the file system keeps them, a
// folder (not a link to one) carrying the directory mark. Hidden items (names
// starting with ".") are left out unless asked for. A final link on `folder`
// is followed, as for a granted folder. Throws FsError when it cannot be listed.
std::vector<FileUrl> children(const FileUrl& folder, bool includeHidden);
// The same for a folder already open, named `folder`.
std::vector<FileUrl> children(platform::Directory& directory, const FileUrl& folder, bool includeHidden);

}  // namespace tessik::FolderListing
