#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "foundation/date.h"
#include "foundation/unique_fd.h"

namespace tessik::platform {

// What one statx call tells about an item, without following a final link.
struct ItemStat {
    uint32_t mode = 0;
    int64_t size = 0;
    int64_t blocks = 0;  // 512-byte units
    uint64_t inode = 0;
    uint64_t device = 0;
    uint64_t mountId = 0;
    uint64_t linkCount = 1;
    std::optional<Date> birth;
    Date modified;
    Date accessed;

    bool isDirectory() const;
    bool isSymlink() const;
    bool isRegular() const;
};

// Who a folder is, as a listing saw it: a folder opened later is the same
// one only when all three match.
struct FolderIdentity {
    uint64_t device = 0;
    uint64_t mountId = 0;
    uint64_t inode = 0;
    bool operator==(const FolderIdentity&) const = default;
};

// statx(dirfd, name, AT_SYMLINK_NOFOLLOW); false with errno set on failure.
// `dirfd` may be AT_FDCWD with an absolute name.
bool statAt(int dirfd, const char* name, ItemStat& out);

// An open folder whose names can be read in the order the file system keeps
// them ("." and ".." left out). Move-only; closes on destruction.
class Directory {
public:
    // Throws FsError with errno and the path. With `noFollow`, a final link is
    // refused (ELOOP/ENOTDIR) rather than followed.
    static Directory open(const std::string& path, bool noFollow = false);
    // Opens `name` inside `parent` without following a link.
    static Directory openAt(const Directory& parent, const char* name, const std::string& pathForErrors);
    // Opens `name` inside the folder `parentFd` (or the path `name` with
    // AT_FDCWD) without following a final link, and checks it is the folder
    // `expected` describes. A folder swapped since (for a link, a file or
    // another folder) reads as gone: FsError ENOENT, so a walk never lists
    // what its listing did not show it.
    static Directory openExpected(int parentFd, const char* name, const FolderIdentity& expected,
                                  std::string pathForErrors);
    // Takes over a folder already open (a descriptor of our own).
    static Directory adopt(int fd, std::string pathForErrors) { return Directory(fd, std::move(pathForErrors)); }

    Directory(Directory&& other) noexcept;
    Directory& operator=(Directory&& other) noexcept;
    ~Directory();

    int fd() const { return fd_.get(); }
    // Gives the descriptor up without closing it.
    int release() { return fd_.release(); }
    // The next name, valid until the following call; false at the end. Throws FsError on a read error.
    bool next(std::string_view& name);
    // Starts the listing over (after a counting pass, say).
    void rewind();
    // statx of the folder itself.
    bool stat(ItemStat& out) const;

private:
    explicit Directory(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}

    UniqueFd fd_;
    std::string path_;
    char* buffer_ = nullptr;
    size_t bufferSize_ = 0;
    size_t offset_ = 0;
    size_t filled_ = 0;
    bool done_ = false;
};

}  // namespace tessik::platform
