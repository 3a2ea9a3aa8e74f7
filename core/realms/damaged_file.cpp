#include "realms/damaged_file.h"

#include <cerrno>

#include "foundation/errors.h"
#include "platform/move_no_replace.h"

namespace tessik {

std::string DamagedFile::setAside(const std::string& path, Date now) {
    std::string base = path + ".corrupt-" + now.iso8601();
    for (int attempt = 1; attempt <= 100; ++attempt) {
        std::string target = attempt == 1 ? base : base + "-" + std::to_string(attempt);
        try {
            // Never over an earlier set-aside copy.
            platform::moveItemNoReplace(path, target);
            return target;
        } catch (const FsError& e) {
            if (!e.isPosix(EEXIST)) throw;
        }
    }
    throw FsError::posix(EEXIST, path);
}

}  // namespace tessik
