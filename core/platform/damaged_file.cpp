/*
 * Renames an unreadable store file to a timestamped sibling with moveItemNoReplace, which never
 * overwrites. If a name is taken it tries numbered variants until one is free.
 */
#include "platform/damaged_file.h"

#include <cerrno>
#include <ctime>

#include "foundation/errors.h"
#include "platform/move_no_replace.h"

namespace tessik::platform {

std::string keepDamagedFileAside(const std::string& path, Date now) {
    // "2026-12-14T16:30:00Z" without the colons, which some tools mishandle in names.
    std::string stamp = now.iso8601();
    for (char& c : stamp)
        if (c == ':') c = '-';
    std::string base = path + ".corrupt-" + stamp;
    // Tries base, then base-2 up to base-1000. Only EEXIST moves on to the next name; any other
    // FsError propagates. When all 1000 names are taken it throws EEXIST naming base.
    for (int attempt = 1; attempt <= 1000; ++attempt) {
        std::string target = attempt == 1 ? base : base + "-" + std::to_string(attempt);
        try {
            moveItemNoReplace(path, target);
            return target;
        } catch (const FsError& error) {
            if (!error.isPosix(EEXIST)) throw;
        }
    }
    throw FsError::posix(EEXIST, base);
}

}  // namespace tessik::platform
