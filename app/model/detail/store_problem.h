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

// Why the file at `path` cannot be read as a file, or nothing when it can.
// The snapshot store calls every file it cannot use corrupt; this tells a file
// that could not even be opened from a damaged one.
inline std::optional<std::string> unreadableReason(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return tessik::FsError::posix(errno, path).description();
    struct stat st {};
    std::optional<std::string> reason;
    if (::fstat(fd, &st) != 0)
        reason = tessik::FsError::posix(errno, path).description();
    else if (!S_ISREG(st.st_mode))
        reason = tessik::FsError::posix(S_ISDIR(st.st_mode) ? EISDIR : EINVAL, path).description();
    ::close(fd);
    return reason;
}

}  // namespace varneth::detail
