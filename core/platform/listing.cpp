/*
 * Lists folders and reads item metadata through raw Linux calls: statx fills an ItemStat without
 * following a final link or triggering an automount, and Directory owns an open folder descriptor
 * whose names come from getdents64 one buffer at a time. A Directory is opened by path, inside a
 * parent, or checked against an expected device, mount id and inode. next() then hands out names
 * until the end, rewind() starts the listing over, and stat() describes the folder through its own
 * descriptor.
 */
#include "platform/listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "foundation/errors.h"

namespace tessik::platform {

namespace {

constexpr unsigned statxMask = STATX_TYPE | STATX_MODE | STATX_NLINK | STATX_INO | STATX_SIZE | STATX_BLOCKS |
                               STATX_MTIME | STATX_ATIME | STATX_BTIME | STATX_MNT_ID;
// Each getdents64 call fills at most this many bytes of records; the buffer is only allocated by
// the first call of next().
constexpr size_t directoryBufferSize = 32 * 1024;

// One record as getdents64 lays it out; d_reclen is the whole record with its padding, so it, not
// the name's length, leads to the next record.
struct LinuxDirent64 {
    uint64_t d_ino;
    int64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

}  // namespace

bool ItemStat::isDirectory() const { return S_ISDIR(mode); }
bool ItemStat::isSymlink() const { return S_ISLNK(mode); }
bool ItemStat::isRegular() const { return S_ISREG(mode); }

namespace {
// Both flags are always added, so a final link is described rather than its target, and looking at
// an automount point does not mount it. On failure it returns false with errno from statx, leaving
// `out` untouched.
bool statxInto(int dirfd, const char* name, int flags, ItemStat& out) {
    struct statx sx;
    if (::statx(dirfd, name, flags | AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, statxMask, &sx) != 0) return false;
    out.mode = sx.stx_mode;
    out.size = static_cast<int64_t>(sx.stx_size);
    out.blocks = static_cast<int64_t>(sx.stx_blocks);
    out.inode = sx.stx_ino;
    out.device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    // Zero when the kernel does not report a mount id.
    out.mountId = (sx.stx_mask & STATX_MNT_ID) ? sx.stx_mnt_id : 0;
    out.linkCount = sx.stx_nlink;
    // File systems that keep no birth time leave STATX_BTIME unset; resetting it keeps a reused
    // ItemStat from showing an earlier item's birth.
    if (sx.stx_mask & STATX_BTIME)
        out.birth = Date::fromUnixTimespec(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec);
    else
        out.birth.reset();
    out.modified = Date::fromUnixTimespec(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
    out.accessed = Date::fromUnixTimespec(sx.stx_atime.tv_sec, sx.stx_atime.tv_nsec);
    return true;
}
}  // namespace

bool statAt(int dirfd, const char* name, ItemStat& out) { return statxInto(dirfd, name, 0, out); }

Directory Directory::open(const std::string& path, bool noFollow) {
    int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (noFollow ? O_NOFOLLOW : 0);
    int fd = ::open(path.c_str(), flags);
    if (fd < 0) throw FsError::posix(errno, path);
    return Directory(fd, path);
}

Directory Directory::openAt(const Directory& parent, const char* name, const std::string& pathForErrors) {
    // O_NOFOLLOW makes a link at `name` fail with ELOOP instead of leading out of `parent`.
    int fd = ::openat(parent.fd_.get(), name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) throw FsError::posix(errno, pathForErrors);
    return Directory(fd, pathForErrors);
}

Directory Directory::openExpected(int parentFd, const char* name, const FolderIdentity& expected,
                                  std::string pathForErrors) {
    int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        // A link (ELOOP) or a file (ENOTDIR) where the folder was: it is gone.
        int error = (errno == ELOOP || errno == ENOTDIR) ? ENOENT : errno;
        throw FsError::posix(error, std::move(pathForErrors));
    }
    Directory dir(fd, std::move(pathForErrors));
    struct statx sx;
    // The empty path with AT_EMPTY_PATH describes the descriptor just opened, not whatever stands
    // at the name now; `dir` already owns the descriptor, so a throw here closes it.
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_INO | STATX_MNT_ID, &sx) != 0) throw FsError::posix(errno, dir.path_);
    FolderIdentity seen{makedev(sx.stx_dev_major, sx.stx_dev_minor), (sx.stx_mask & STATX_MNT_ID) ? sx.stx_mnt_id : 0,
                        sx.stx_ino};
    // A mismatch in device, mount id or inode reads as a missing folder.
    if (seen != expected) throw FsError::posix(ENOENT, dir.path_);
    return dir;
}

Directory::Directory(Directory&& other) noexcept { *this = std::move(other); }

// Frees its own buffer before taking the other's; the moved-from object is left with no buffer and
// an empty offset and fill, so its destructor frees nothing.
Directory& Directory::operator=(Directory&& other) noexcept {
    if (this != &other) {
        std::free(buffer_);
        fd_ = std::move(other.fd_);
        path_ = std::move(other.path_);
        buffer_ = other.buffer_;
        bufferSize_ = other.bufferSize_;
        offset_ = other.offset_;
        filled_ = other.filled_;
        done_ = other.done_;
        other.buffer_ = nullptr;
        other.bufferSize_ = other.offset_ = other.filled_ = 0;
    }
    return *this;
}

Directory::~Directory() {
    std::free(buffer_);
}

bool Directory::next(std::string_view& name) {
    for (;;) {
        // Every record in the buffer has been handed out: read the next batch, continuing from the
        // descriptor's position.
        if (offset_ >= filled_) {
            if (done_) return false;
            if (!buffer_) {
                buffer_ = static_cast<char*>(std::malloc(directoryBufferSize));
                if (!buffer_) throw FsError::posix(ENOMEM, path_);
                bufferSize_ = directoryBufferSize;
            }
            long n = ::syscall(SYS_getdents64, fd_.get(), buffer_, bufferSize_);
            if (n < 0) {
                if (errno == EINTR) continue;
                throw FsError::posix(errno, path_);
            }
            if (n == 0) {
                done_ = true;
                return false;
            }
            filled_ = static_cast<size_t>(n);
            offset_ = 0;
        }
        auto* d = reinterpret_cast<LinuxDirent64*>(buffer_ + offset_);
        // Advancing before the "." and ".." check keeps a skipped record from being read again.
        offset_ += d->d_reclen;
        const char* n = d->d_name;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
        // The view points into buffer_, so the next refill overwrites it.
        name = std::string_view(n, std::strlen(n));
        return true;
    }
}

// Moving the descriptor to zero restarts the kernel's listing, and clearing offset_ and filled_
// drops records already read; the buffer is kept for reuse.
void Directory::rewind() {
    if (::lseek(fd_.get(), 0, SEEK_SET) < 0) throw FsError::posix(errno, path_);
    offset_ = filled_ = 0;
    done_ = false;
}

bool Directory::stat(ItemStat& out) const { return statxInto(fd_.get(), "", AT_EMPTY_PATH, out); }

}  // namespace tessik::platform
