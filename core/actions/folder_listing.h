#pragma once

#include <cstdint>
#include <vector>

#include "foundation/file_url.h"
#include "foundation/unique_fd.h"

namespace tessik {

namespace platform {
class Directory;
}

// One item of a folder as its listing saw it, from one look at the item
// itself (a link is not followed).
struct ListedItem {
    FileUrl url;  // a folder, not a link to one, carries the directory mark
    // errno when the item could not be looked at; then nothing below is known.
    int lookError = 0;
    // Logical size of anything but a folder.
    int64_t size = 0;

    bool isFolder() const { return url.hasDirectoryPath(); }
};

// A folder's listing. The folder stays open with it, so that what is read of
// its items later (an attribute) comes from the folder that was listed, never
// from its path again; not open where no folder was (an in-memory file system).
struct FolderContents {
    std::vector<ListedItem> items;
    UniqueFd folder;
};

}  // namespace tessik

namespace tessik::FolderListing {

// The folder's direct children in the order the file system keeps them, a
// folder (not a link to one) carrying the directory mark. Hidden items (names
// starting with ".") are left out unless asked for. A final link on `folder`
// is followed, as for a granted folder. Throws FsError when it cannot be listed.
std::vector<FileUrl> children(const FileUrl& folder, bool includeHidden);
// The listing of a folder already open, named `folder`, each item looked at
// once; the folder stays open with it.
FolderContents contents(platform::Directory directory, const FileUrl& folder, bool includeHidden);

}  // namespace tessik::FolderListing
