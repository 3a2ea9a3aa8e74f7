#pragma once

#include "foundation/file_url.h"

namespace tessik {

// A folder handed to a listing function: its URL and, when the walk has
// opened it already, its descriptor. Listing through the descriptor reads the
// very folder the walk checked, whatever happens to its path meanwhile; a
// function that takes only the URL still works (and lists by path).
class FolderHandle {
public:
    // Not open yet: a granted folder (a root), which the listing opens by its
    // path as the user gave it (a link to it followed).
    FolderHandle(const FileUrl& url) : url_(url) {}
    // Open, by a descriptor the caller keeps open during the listing.
    FolderHandle(const FileUrl& url, int fd) : url_(url), fd_(fd) {}

    const FileUrl& url() const { return url_; }
    // -1 when not open.
    int fd() const { return fd_; }
    operator const FileUrl&() const { return url_; }

private:
    const FileUrl& url_;
    int fd_ = -1;
};

}  // namespace tessik
