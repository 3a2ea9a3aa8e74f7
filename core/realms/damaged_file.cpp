#include "realms/damaged_file.h"

#include <unistd.h>

#include <cerrno>

#include "foundation/errors.h"
#include "foundation/state_file.h"
#include "platform/move_no_replace.h"

namespace tessik {

std::string DamagedFile::setAside(const std::string& givenPath, Date now) {
    // Behind a link it is the target that is damaged: it is kept under a
    // second name in its own folder and stays where the link leads, so the
    // next save replaces it there and the link stays a link.
    const std::string path = StateFile::contentsPath(givenPath);
    const bool behindLink = path != givenPath;
    std::string base = path + ".corrupt-" + now.iso8601();
    for (int attempt = 1; attempt <= 100; ++attempt) {
        std::string target = attempt == 1 ? base : base + "-" + std::to_string(attempt);
        // Never over an earlier set-aside copy.
        if (behindLink) {
            if (::link(path.c_str(), target.c_str()) == 0) return target;
            if (errno != EEXIST) throw FsError::posix(errno, path);
            continue;
        }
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
