#include "realms/damaged_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

#include "foundation/errors.h"

namespace tessik {

namespace {

// rename(2) would silently replace an earlier set-aside copy.
int renameNoReplace(const char* from, const char* to) {
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return -1;
    // File systems without the flag: a hard link fails on an existing name.
    if (::link(from, to) != 0) return -1;
    if (::unlink(from) != 0) {
        int err = errno;
        ::unlink(to);
        errno = err;
        return -1;
    }
    return 0;
}

}  // namespace

std::string DamagedFile::setAside(const std::string& path, Date now) {
    std::string base = path + ".corrupt-" + now.iso8601();
    for (int attempt = 1; attempt <= 100; ++attempt) {
        std::string target = attempt == 1 ? base : base + "-" + std::to_string(attempt);
        if (renameNoReplace(path.c_str(), target.c_str()) == 0) return target;
        if (errno != EEXIST) throw FsError::posix(errno, path);
    }
    throw FsError::posix(EEXIST, path);
}

}  // namespace tessik
