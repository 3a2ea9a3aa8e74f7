#include "realms/damaged_file.h"

#include <sys/stat.h>

#include <cerrno>

#include "foundation/errors.h"
#include "platform/move_no_replace.h"

namespace tessik {

std::optional<FsError> DamagedFile::keptBehindLink(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return std::nullopt;
    return FsError::posix(EBADMSG, path);
}

std::string DamagedFile::setAside(const std::string& path, Date now) {
    // A link made in the meantime is left as it is, as any link is.
    if (auto linked = keptBehindLink(path)) throw *linked;
    std::string base = path + ".corrupt-" + now.iso8601();
    for (int attempt = 1; attempt <= 100; ++attempt) {
        std::string target = attempt == 1 ? base : base + "-" + std::to_string(attempt);
        // Never over an earlier set-aside copy.
        try {
            platform::moveItemNoReplace(path, target);
            return target;
        } catch (const FsError& e) {
            if (!e.isPosix(EEXIST)) throw;
        }
    }
    throw FsError::posix(EEXIST, path);
}

}  // namespace tessik
