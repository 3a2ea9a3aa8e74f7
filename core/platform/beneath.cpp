/*
 * Opens folders as read-only, close-on-exec descriptors. openFolderBeneath and
 * openFolderWithoutLinks both go through openWith, which calls openat2 with resolve flags that
 * refuse symbolic and magic links. openWith retries transient failures and maps kernel errors to
 * PathEscapeError, UnsupportedSystemError or FsError. openFolder uses plain open and follows
 * links.
 */
#include "platform/beneath.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "foundation/errors.h"

namespace tessik::platform {

namespace {

UniqueFd openWith(int dirFd, const std::string& name, unsigned long long resolve, const std::string& path) {
    struct open_how how {};
    how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    how.resolve = resolve;
    // Attempts 1 to 99 retry on EINTR or EAGAIN. On attempt 100 such an error falls through and is
    // thrown as FsError with that errno.
    for (int attempt = 1;; ++attempt) {
        long fd = ::syscall(SYS_openat2, dirFd, name.c_str(), &how, sizeof how);
        if (fd >= 0) return UniqueFd(static_cast<int>(fd));
        int err = errno;
        // Another program renaming something on the way makes the kernel ask
        // for a new try.
        if ((err == EINTR || err == EAGAIN) && attempt < 100) continue;
        // ENOSYS means the kernel has no openat2 system call at all.
        if (err == ENOSYS)
            throw UnsupportedSystemError(
                "This system cannot reach " + path +
                " safely: moving items needs openat2, which arrived in Linux 5.6");
        // Under RESOLVE_NO_SYMLINKS the kernel reports a refused link as ELOOP. Under
        // RESOLVE_BENEATH it reports a path that would leave dirFd as EXDEV.
        if (err == ELOOP)
            throw PathEscapeError("The way to " + path +
                                  " passes through a symbolic link; nothing is reached through links");
        if (err == EXDEV) throw PathEscapeError("The folder " + path + " is not inside the folder it belongs to");
        throw FsError::posix(err, path);
    }
}

}  // namespace

UniqueFd openFolderBeneath(int rootFd, std::string_view relative, const std::string& path) {
    // An empty relative path becomes ".", which opens rootFd's own folder and stays within
    // RESOLVE_BENEATH.
    std::string name = relative.empty() ? std::string(".") : std::string(relative);
    return openWith(rootFd, name, RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS, path);
}

UniqueFd openFolderWithoutLinks(const std::string& path) {
    // A relative path would resolve against the working directory through AT_FDCWD, so it is
    // refused with EINVAL.
    if (path.empty() || path.front() != '/') throw FsError::posix(EINVAL, path);
    return openWith(AT_FDCWD, path, RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS, path);
}

UniqueFd openFolder(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) throw FsError::posix(errno, path);
    return UniqueFd(fd);
}

}  // namespace tessik::platform
