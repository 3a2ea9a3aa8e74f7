/*
 * Implements the atomic writer and a few whole-file helpers on POSIX descriptors. A writer opens
 * the target's folder once and sweeps leftover temporaries of the same target. It then holds an
 * exclusive flock on a temporary it writes into, which is unnamed where allowed and named
 * otherwise. Commit syncs the data, names an unnamed temporary, renames it over the target and
 * syncs the folder. Any failure in write, copyFrom or commit discards the temporary, after which
 * every further call throws EBADF; the readers refuse non-regular files and anything over a byte
 * limit.
 */
#include "foundation/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "foundation/errors.h"
#include "foundation/file_url.h"

namespace tessik {

namespace {

// The folder part of a path: "/a/b" gives "/a", "/a" gives "/", and a bare "a" gives ".".
// createDirectories stops recursing once a path is its own parent, which only "/" and "." can be.
std::string parentOf(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// Six random bytes become twelve lowercase hex digits, high nibble first, which is exactly the
// form isTemporaryName accepts. If getrandom does not return all six, rand() fills them instead.
std::string randomSuffix() {
    unsigned char bytes[6];
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
        for (auto& b : bytes) b = static_cast<unsigned char>(::rand());
    }
    static const char* hex = "0123456789abcdef";
    std::string s;
    for (auto b : bytes) {
        s += hex[b >> 4];
        s += hex[b & 15];
    }
    return s;
}

constexpr std::string_view temporaryMarker = ".tmp-";
constexpr size_t temporarySuffixLength = 12;

// For target "data.json" this gives ".data.json.tmp-" followed by twelve hex digits: a hidden name
// in the target's own folder, so the later rename never crosses file systems.
std::string temporaryName(const std::string& target) { return "." + target + std::string(temporaryMarker) + randomSuffix(); }

// True only while `name`, without following a link, still names the very object open as `fd` (same
// device and inode). A name unlinked or replaced since the open gives false.
bool sameFileAt(int dirFd, const std::string& name, int fd) {
    struct stat named {}, opened {};
    return ::fstatat(dirFd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &opened) == 0 &&
           named.st_dev == opened.st_dev && named.st_ino == opened.st_ino;
}

// Held by each writer on its temporary for as long as it lives: the kernel
// drops it when the writer dies, which is how a sweep tells abandoned
// temporaries from live ones. Where locks are not supported the sweep cannot
// take one either, so nothing live is ever removed.
void lockTemporary(int fd) {
    // Waits for the lock, retrying only when a signal interrupts; any other error leaves the loop
    // without the lock.
    while (::flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
}

// Removes the temporary `name` if it is a regular file no live writer holds.
void removeIfAbandoned(int dirFd, const std::string& name) {
    struct stat seen {};
    // Checked by name first, with links not followed, so only a regular file is ever opened.
    if (::fstatat(dirFd, name.c_str(), &seen, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(seen.st_mode)) return;
    // Non-blocking, so whatever is swapped in before the open cannot hang it; the device and inode
    // comparison below catches such a swap.
    UniqueFd file(::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file) return;
    const int fd = file.get();
    struct stat opened {};
    // The non-blocking lock succeeds only when no live writer holds one. The final sameFileAt
    // makes sure the name was not replaced between the open and the lock before it is unlinked.
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_dev == seen.st_dev &&
        opened.st_ino == seen.st_ino && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && sameFileAt(dirFd, name, fd)) {
        // Unlinked while still locked, so a writer that has just made it and
        // waits for the lock finds its name gone and takes another.
        ::unlinkat(dirFd, name.c_str(), 0);
    }
}

void sweepAbandonedTemporaries(int dirFd, const std::string& target) {
    // Opened through `dirFd`, so the listing is of the folder the writer holds and not of whatever
    // its path names now.
    UniqueFd fd(::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) return;
    DIR* dir = ::fdopendir(fd.get());
    if (!dir) return;
    fd.release();  // the listing owns it now
    // All names are gathered before any is removed, so no unlink runs during the readdir walk.
    std::vector<std::string> found;
    while (dirent* entry = ::readdir(dir)) {
        if (AtomicFileWriter::isTemporaryName(entry->d_name, target)) found.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    for (const std::string& name : found) removeIfAbandoned(dirFd, name);
}

// Naming an unnamed file without privileges goes through /proc.
bool procFdAvailable() {
    // Checked once per process; the static keeps the first answer.
    static const bool available = ::access("/proc/self/fd", F_OK) == 0;
    return available;
}

}  // namespace

bool AtomicFileWriter::isTemporaryName(std::string_view name, std::string_view target) {
    // For target "a" the prefix ".a.tmp-" is seven characters, so a match is exactly nineteen long
    // with only 0-9 and a-f after it. Uppercase hex or any other length is not ours.
    size_t prefix = 1 + target.size() + temporaryMarker.size();
    if (name.size() != prefix + temporarySuffixLength || name[0] != '.' || name.substr(1, target.size()) != target ||
        name.substr(1 + target.size(), temporaryMarker.size()) != temporaryMarker)
        return false;
    return std::all_of(name.begin() + static_cast<ptrdiff_t>(prefix), name.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

AtomicFileWriter::AtomicFileWriter(std::string path, Options options)
    : path_(std::move(path)), options_(std::move(options)) {
    std::string dir = parentOf(path_);
    // With folderFd set, "." is reopened through it, so the writer owns a descriptor of its own
    // and leaves the caller's open.
    dirFd_.reset(options_.folderFd >= 0 ? ::openat(options_.folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                                        : ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dirFd_) throw FsError::posix(errno, dir);
    // Swept before this writer makes its own temporary, so its own is never among those checked.
    sweepAbandonedTemporaries(dirFd_.get(), PathText::lastComponent(path_));
    if (options_.unnamedTemporary && procFdAvailable()) {
        // Not every file system has unnamed files; the named temporary works everywhere.
        fd_.reset(::openat(dirFd_.get(), ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, options_.mode));
        // Locked while no name points at it yet, so once commit names it, a sweep already finds it
        // held. If O_TMPFILE fails, fd_ stays empty and the named path below runs.
        if (fd_) lockTemporary(fd_.get());
    }
    if (!fd_) openNamedTemporary();
    // The umask must not widen or narrow what the caller asked for.
    ::fchmod(fd_.get(), options_.mode);
}

void AtomicFileWriter::openNamedTemporary() {
    std::string target = PathText::lastComponent(path_);
    // Up to sixteen names are tried. O_EXCL with O_NOFOLLOW refuses any name already taken, even
    // by a link, and EEXIST moves on to the next; any other error throws at once.
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string name = temporaryName(target);
        UniqueFd fd(::openat(dirFd_.get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                             options_.mode));
        if (!fd) {
            if (errno == EEXIST) continue;
            throw FsError::posix(errno, path_);
        }
        lockTemporary(fd.get());
        if (sameFileAt(dirFd_.get(), name, fd.get())) {
            fd_ = std::move(fd);
            tempName_ = std::move(name);
            return;
        }
        // Another writer's sweep took it before the lock: take another name.
    }
    // Sixteen collisions or lost names in a row end in EEXIST naming the target.
    throw FsError::posix(EEXIST, path_);
}

void AtomicFileWriter::nameTemporary() {
    // Linking /proc/self/fd/N with AT_SYMLINK_FOLLOW gives the unnamed file a name without
    // privileges. The flock stays on the open file, so the new name is held from the moment it
    // appears.
    std::string self = "/proc/self/fd/" + std::to_string(fd_.get());
    std::string target = PathText::lastComponent(path_);
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string name = temporaryName(target);
        if (::linkat(AT_FDCWD, self.c_str(), dirFd_.get(), name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            tempName_ = std::move(name);
            return;
        }
        if (errno != EEXIST) throw FsError::posix(errno, path_);
    }
    throw FsError::posix(EEXIST, path_);
}

AtomicFileWriter::~AtomicFileWriter() {
    // A writer dropped before a successful commit removes its temporary; a committed one leaves
    // the target alone.
    if (!committed_) discard();
}

void AtomicFileWriter::discard() noexcept {
    // The name goes while the lock is still held, so no sweep sees it unlocked.
    if (!tempName_.empty() && dirFd_) ::unlinkat(dirFd_.get(), tempName_.c_str(), 0);
    // Clearing the name and closing the descriptor leaves fd_ empty, which makes every later
    // write, copyFrom or commit throw EBADF.
    tempName_.clear();
    fd_.reset();
}

void AtomicFileWriter::write(std::string_view data) {
    if (!fd_ || committed_) throw FsError::posix(EBADF, path_);
    // A write may take only part of the data. The loop sends the rest and retries an interrupted
    // call; any other error drops the temporary before throwing.
    while (!data.empty()) {
        ssize_t n = ::write(fd_.get(), data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            discard();
            throw FsError::posix(err, path_);
        }
        data.remove_prefix(static_cast<size_t>(n));
    }
}

void AtomicFileWriter::copyFrom(int fd, uint64_t offset, uint64_t length) {
    if (!fd_ || committed_) throw FsError::posix(EBADF, path_);
    auto fail = [&](int err) {
        discard();
        throw FsError::posix(err, path_);
    };
    auto from = static_cast<off_t>(offset);
    bool kernelCopy = true;
    std::vector<char> buffer;
    while (length > 0) {
        // Each request is capped at 1 GiB, so a 3 GiB length takes at least three calls.
        size_t chunk = static_cast<size_t>(std::min<uint64_t>(length, uint64_t(1) << 30));
        ssize_t n = -1;
        if (kernelCopy) {
            // With a null output offset, bytes land at the temporary's current end, after anything
            // write() put there. The kernel advances the source offset `from` itself.
            n = ::copy_file_range(fd, &from, fd_.get(), nullptr, chunk, 0);
            if (n < 0 && errno == EINTR) continue;
            // These errors mean the kernel cannot copy between these two files. The rest of the
            // length falls back to pread and write, and the fallback stays for the rest of this
            // call.
            if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EPERM)) {
                kernelCopy = false;
                continue;
            }
            if (n < 0) fail(errno);
        } else {
            // The 1 MiB buffer is allocated only once the fallback is needed.
            if (buffer.empty()) buffer.resize(size_t(1) << 20);
            n = ::pread(fd, buffer.data(), std::min(chunk, buffer.size()), from);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) fail(errno);
            if (n > 0) {
                write(std::string_view(buffer.data(), static_cast<size_t>(n)));
                from += n;
            }
        }
        // Zero bytes with length still left means the source ended early. Asking 10 bytes from a
        // 6-byte remainder copies 6, then gets 0 and fails with EIO.
        if (n == 0) fail(EIO);
        length -= static_cast<uint64_t>(n);
    }
}

void AtomicFileWriter::commit() {
    if (!fd_ || committed_) throw FsError::posix(EBADF, path_);
    // The data reaches the disk before the rename, so the target never names contents that a crash
    // could lose.
    if (::fsync(fd_.get()) != 0) {
        int err = errno;
        discard();
        throw FsError::posix(err, path_);
    }
    try {
        if (tempName_.empty()) nameTemporary();
    } catch (...) {
        discard();
        throw;
    }
    // The temporary stays open, and so locked, until it has become the target.
    std::string target = PathText::lastComponent(path_);
    // errno is cleared so that a rename seam failing without setting it is reported as EIO.
    errno = 0;
    int rc = options_.renameFunction ? options_.renameFunction(dirFd_.get(), tempName_.c_str(), target.c_str())
                                     : ::renameat(dirFd_.get(), tempName_.c_str(), dirFd_.get(), target.c_str());
    if (rc != 0) {
        int err = errno ? errno : EIO;
        discard();
        throw FsError::posix(err, path_);
    }
    // The temporary's name is now the target's. Clearing it and setting committed_ keep the
    // destructor from removing anything.
    tempName_.clear();
    committed_ = true;
    // The rename is durable only once the folder itself is on disk.
    ::fsync(dirFd_.get());
    // Closing drops the lock. The file is now the target, whose name no sweep matches.
    fd_.reset();
}

// If either step throws, the temporary is already gone and the target is as it was.
void writeFileAtomically(const std::string& path, std::string_view data, mode_t mode) {
    AtomicFileWriter::Options options;
    options.mode = mode;
    AtomicFileWriter writer(path, std::move(options));
    writer.write(data);
    writer.commit();
}

void createDirectories(const std::string& path, mode_t mode) {
    // Standardised first; an empty result has no folder to make and fails with ENOENT.
    std::string std = PathText::standardize(path);
    if (std.empty()) throw FsError::posix(ENOENT, path);
    struct stat st {};
    // stat follows links, so a link to a folder counts as an existing folder; anything else there
    // fails with ENOTDIR.
    if (::stat(std.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) throw FsError::posix(ENOTDIR, std);
        return;
    }
    std::string parent = parentOf(std);
    // Parents come first. For "/a/b/c" with only "/a" present, the call for "/a/b" makes it, then
    // "/a/b/c" is made here.
    if (parent != std) createDirectories(parent, mode);
    // EEXIST is accepted because the folder may appear between the stat and this mkdir.
    if (::mkdir(std.c_str(), mode) != 0 && errno != EEXIST) throw FsError::posix(errno, std);
}

std::string readWholeFile(const std::string& path, size_t maxBytes) {
    UniqueFd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file) throw FsError::posix(errno, path);
    return readWholeOpenFile(file.get(), path, maxBytes);
}

std::string readWholeOpenFile(int fd, const std::string& path, size_t maxBytes) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) throw FsError::posix(errno, path);
    if (!S_ISREG(st.st_mode)) throw FsError::posix(S_ISDIR(st.st_mode) ? EISDIR : EINVAL, path);
    if (static_cast<unsigned long long>(st.st_size) > maxBytes) throw FsError::posix(EFBIG, path);
    std::string out;
    // Sized from fstat, but reading goes on to end of file, since the file may grow or shrink in
    // between.
    out.resize(static_cast<size_t>(st.st_size));
    size_t got = 0;
    for (;;) {
        // A full buffer grows by 64 KiB before the next read. A 10-byte file fills its 10 bytes,
        // grows to 65,546, reads 0 and is cut back to 10.
        if (got == out.size()) out.resize(out.size() + 65536);
        ssize_t n = ::read(fd, out.data() + got, out.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw FsError::posix(errno, path);
        }
        if (n == 0) break;
        got += static_cast<size_t>(n);
        // The limit is checked again as bytes arrive, so growth after the fstat cannot get past
        // it.
        if (got > maxBytes) throw FsError::posix(EFBIG, path);
    }
    out.resize(got);
    return out;
}

}  // namespace tessik
