/*
 * Resolves, reads and atomically replaces small state files, and locks them through a hidden
 * sibling file. contentsPath picks the path that holds the contents, following a symbolic link
 * only to a regular file in a folder owned by the effective user. read opens that path without
 * blocking or following links, and write hands it to writeFileAtomically. StateFileLock retries a
 * non-blocking flock for about two seconds, and StateFileStamp records identity, size and times so
 * two snapshots can be compared.
 */
#include "foundation/state_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "foundation/atomic_file.h"
#include "foundation/errors.h"
#include "foundation/unique_fd.h"

namespace tessik {

namespace {

// Example: "a/b/c" gives "a/b", "/c" gives "/", and "c" gives ".".
std::string folderOf(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

[[noreturn]] void refuseKind(const struct stat& st, const std::string& path) {
    throw FsError::posix(S_ISDIR(st.st_mode) ? EISDIR : EINVAL, path);
}

std::string linkTarget(const std::string& path) {
    // realpath resolves every link in a chain, so the result names the final file and not the next
    // link.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) {
        const int err = errno;
        // A link to nowhere is not "no file": writing would replace the link.
        throw FsError::posix(err == ENOENT || err == ENOTDIR ? ENOLINK : err, path);
    }
    std::string target = resolved;
    std::free(resolved);
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0) throw FsError::posix(errno == ENOENT ? ENOLINK : errno, path);
    if (!S_ISREG(st.st_mode)) refuseKind(st, path);
    struct stat folder {};
    if (::lstat(folderOf(target).c_str(), &folder) != 0) throw FsError::posix(errno, path);
    // Someone else's folder could swap the target under us.
    if (!S_ISDIR(folder.st_mode) || folder.st_uid != ::geteuid()) throw FsError::posix(EACCES, path);
    return target;
}

}  // namespace

std::string StateFile::contentsPath(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) throw FsError::posix(errno, path);
    if (S_ISREG(st.st_mode)) return path;
    if (S_ISLNK(st.st_mode)) return linkTarget(path);
    // Pipes, sockets, devices and folders end here; refuseKind never returns, so control never
    // runs off the end of the function.
    refuseKind(st, path);
}

std::string StateFile::read(const std::string& path, size_t maxBytes) {
    const std::string target = contentsPath(path);
    // Non-blocking and not following: whatever was swapped in since the check
    // can neither hang the read nor lead elsewhere.
    UniqueFd file(::open(target.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
    // O_NOFOLLOW fails with ELOOP if a link was swapped in after the check; that is reported as
    // EINVAL, like any other kind that is not a regular file.
    if (!file) throw FsError::posix(errno == ELOOP ? EINVAL : errno, path);
    return readWholeOpenFile(file.get(), path, maxBytes);
}

void StateFile::write(const std::string& path, std::string_view data, mode_t mode) {
    std::string target = path;
    struct stat st {};
    // Only a missing path is written straight to `path`; anything present goes through
    // contentsPath, so links are followed and other kinds are refused.
    if (::lstat(path.c_str(), &st) == 0)
        target = contentsPath(path);
    else if (errno != ENOENT)
        throw FsError::posix(errno, path);
    writeFileAtomically(target, data, mode);
}

StateFileLock::StateFileLock(const std::string& path, Mode mode) {
    const std::string folder = folderOf(path);
    const bool exclusive = mode == Mode::exclusive;
    if (exclusive) createDirectories(folder, 0700);
    auto slash = path.rfind('/');
    // Example: "cfg/prefs.json" is locked through "cfg/.prefs.json.lock".
    const std::string lockPath = folder + "/." + (slash == std::string::npos ? path : path.substr(slash + 1)) + ".lock";
    fd_.reset(::open(lockPath.c_str(), (exclusive ? O_RDWR | O_CREAT : O_RDONLY) | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                     0600));
    struct stat st {};
    // An open failure, an fstat failure or a lock path that is not a regular file each leave an
    // errno code here; 0 goes on to flock.
    int error = !fd_ ? errno : ::fstat(fd_.get(), &st) != 0 ? errno : !S_ISREG(st.st_mode) ? EINVAL : 0;
    if (error == 0) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        // Polls every 5 ms instead of blocking, so a stuck holder costs at most about two seconds;
        // EINTR is retried like contention.
        while (::flock(fd_.get(), (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR) {
                error = errno;
                break;
            }
            if (std::chrono::steady_clock::now() >= giveUp) {
                error = EWOULDBLOCK;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    if (error == 0) return;
    fd_.reset();
    // A shared lock that could not be taken is dropped without an error, and held() then reports
    // false.
    if (exclusive) throw FsError::posix(error, lockPath);
}

std::optional<StateFileStamp> StateFileStamp::of(const std::string& path) {
    struct stat st {};
    // stat follows links, so a link to a regular file is stamped with its target's values.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    StateFileStamp stamp;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.size = st.st_size;
    stamp.modified = int64_t(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
    stamp.changed = int64_t(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
    return stamp;
}

}  // namespace tessik
