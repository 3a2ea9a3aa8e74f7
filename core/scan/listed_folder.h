#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "foundation/errors.h"
#include "foundation/file_url.h"
#include "foundation/unique_fd.h"
#include "platform/listing.h"
#include "scan/file_entry.h"

namespace tessik {

// A folder whose names have been read, with each item's metadata read on
// demand. entry() may be called from several threads at once, so a large
// folder's per-item calls (the bulk of a listing's time) can be spread out.
class ListedFolder {
public:
    // Throws FsError when the folder cannot be opened or read. A final link is
    // followed, unless the folder is `expected` to be one a listing showed:
    // then it is opened without following a link and must still be that
    // folder (else it reads as gone, ENOENT).
    explicit ListedFolder(const FileUrl& folder, const std::optional<platform::FolderIdentity>& expected = std::nullopt);
    // Reads the folder `dir`, already opened (and checked) by the caller;
    // `folder` names it in entries and errors.
    ListedFolder(platform::Directory dir, const FileUrl& folder);

    size_t size() const { return starts_.size(); }
    // The entry MetadataReader::entries gives for the item at `index` in listing order.
    FileEntry entry(size_t index) const { return entry(index, dir_.fd()); }
    // The same through `dirfd`, another descriptor of this folder. Threads
    // sharing one descriptor contend for its reference count in the kernel.
    FileEntry entry(size_t index, int dirfd) const;
    // A new descriptor of this folder, for one thread's calls; empty on failure.
    UniqueFd openDescriptor() const;

private:
    void readNames();

    platform::Directory dir_;
    std::string base_;              // the folder's path with a trailing "/"
    std::string names_;             // NUL-terminated names, one after another
    std::vector<size_t> starts_;
};

}  // namespace tessik
