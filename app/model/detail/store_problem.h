#pragma once

// Private to the model's .cpp files.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "foundation/errors.h"

namespace varneth::detail {

// Why the file at `path` cannot be read as a file, or nothing when it can:
// tells a file that could not even be opened, or is no file at all, from a
// damaged one, in words a user can act on.
inline std::optional<std::string> unreadableReason(const std::string& path) {
    // Without blocking: a named pipe in the file's place is unreadable, not a hang.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return tessik::FsError::posix(errno, path).description();
    struct stat st {};
    std::optional<std::string> reason;
    if (::fstat(fd, &st) != 0)
        reason = tessik::FsError::posix(errno, path).description();
    else if (S_ISDIR(st.st_mode))
        reason = tessik::FsError::posix(EISDIR, path).description();
    else if (!S_ISREG(st.st_mode))
        reason = "Not a regular file: " + path;  // a named pipe, a socket, a device
    ::close(fd);
    return reason;
}

// Why the store's file, or its lock, failed `error`, in words a user can act on.
inline std::string storeFailureReason(const tessik::FsError& error, const std::string& storePath) {
    if (error.isPosix(EWOULDBLOCK)) return "another process has held it locked for too long: " + error.path();
    if (error.isPosix(ENOLINK)) return "it is a link to nothing: " + error.path();
    if (error.path() == storePath)
        if (auto problem = unreadableReason(storePath)) return *problem;
    return error.description();
}

}  // namespace varneth::detail
