#include "platform/move_no_replace.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include "foundation/errors.h"
#include "foundation/file_url.h"

namespace tessik::platform {

namespace {

int systemRenameNoReplace(int fromDir, const char* from, int toDir, const char* to) {
    return static_cast<int>(::syscall(SYS_renameat2, fromDir, from, toDir, to, RENAME_NOREPLACE));
}

std::string describe(int dir, const std::string& name) {
    if (!name.empty() && name.front() == '/') return name;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", dir);
    char buffer[4096];
    ssize_t n = dir == AT_FDCWD ? -1 : ::readlink(link, buffer, sizeof buffer);
    if (n <= 0) return name;
    return PathText::join(std::string(buffer, static_cast<size_t>(n)), name);
}

}  // namespace

void moveItemNoReplace(int fromDir, const std::string& fromName, int toDir, const std::string& toName,
                       const RenameNoReplaceFunction& renameFunction) {
    int rc = renameFunction ? renameFunction(fromDir, fromName.c_str(), toDir, toName.c_str())
                            : systemRenameNoReplace(fromDir, fromName.c_str(), toDir, toName.c_str());
    if (rc == 0) return;
    int err = errno;
    if (err == EEXIST) throw FsError::posix(EEXIST, describe(toDir, toName));
    if (err == ENOENT || err == ENOTDIR) {
        // Say which side is missing: the item, or the folder it was to go into.
        struct stat st {};
        bool sourceThere = ::fstatat(fromDir, fromName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        throw FsError::posix(err, sourceThere ? describe(toDir, toName) : describe(fromDir, fromName));
    }
    if (err != EINVAL && err != ENOSYS && err != ENOTSUP) throw FsError::posix(err, describe(fromDir, fromName));

    // The file system does not know the flag (or the source is something it
    // cannot move that way): a folder cannot be linked, so it fails.
    struct stat st {};
    if (::fstatat(fromDir, fromName.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        throw FsError::posix(errno, describe(fromDir, fromName));
    if (S_ISDIR(st.st_mode)) throw FsError::posix(err, describe(fromDir, fromName));
    if (::linkat(fromDir, fromName.c_str(), toDir, toName.c_str(), 0) != 0) {
        int linkErr = errno;
        throw FsError::posix(linkErr, describe(linkErr == EEXIST ? toDir : fromDir, linkErr == EEXIST ? toName : fromName));
    }
    if (::unlinkat(fromDir, fromName.c_str(), 0) != 0) {
        int unlinkErr = errno;
        // Leave the item where it was rather than under two names.
        ::unlinkat(toDir, toName.c_str(), 0);
        throw FsError::posix(unlinkErr, describe(fromDir, fromName));
    }
}

void moveItemNoReplace(const std::string& fromPath, const std::string& toPath,
                       const RenameNoReplaceFunction& renameFunction) {
    moveItemNoReplace(AT_FDCWD, fromPath, AT_FDCWD, toPath, renameFunction);
}

}  // namespace tessik::platform
