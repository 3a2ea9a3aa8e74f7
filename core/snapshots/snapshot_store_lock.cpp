#include "snapshots/snapshot_store_lock.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "foundation/atomic_file.h"
#include "foundation/errors.h"
#include "snapshots/snapshot_store_file.h"

namespace tessik {

SnapshotStoreLock::SnapshotStoreLock(const std::string& storePath, bool exclusive, bool createFolder,
                                     int waitMilliseconds, const std::stop_token& stop) {
    std::string folder = SnapshotStoreFile::folderOf(storePath);
    if (createFolder) createDirectories(folder, 0700);
    std::string lockPath = SnapshotStoreFile::besidePath(storePath, ".lock");
    fd_.reset(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600));
    if (!fd_) {
        // A reader goes on without the lock (a folder not there yet, a
        // read-only disk): a query must not fail for want of a lock file.
        // A writer must not write unguarded.
        if (!exclusive) return;
        throw FsError::posix(errno, lockPath);
    }
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMilliseconds);
    while (::flock(fd_.get(), (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) throw FsError::posix(errno, lockPath);
        if (stop.stop_requested()) throw Cancelled();
        if (std::chrono::steady_clock::now() >= giveUp) throw FsError::posix(EWOULDBLOCK, lockPath);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace tessik
