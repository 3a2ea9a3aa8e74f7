/*
 * Finds the descriptors this process holds on a path or below it. It resolves the path, reads each
 * link in /proc/self/fd, and keeps those whose target is the path, the path marked " (deleted)",
 * or something under it, as "7 -> /mnt/x/a". When /proc/self/fd cannot be listed, the one entry
 * returned is the error message, so a caller that expects an empty list sees a failure.
 */
#include "support/open_descriptors.h"

#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace tessik::test {

std::vector<std::string> descriptorsUnder(const std::string& path) {
    std::vector<std::string> found;
    char resolved[PATH_MAX];
    // If realpath fails, the path is compared as given.
    const std::string top = ::realpath(path.c_str(), resolved) ? resolved : path;
    DIR* fds = ::opendir("/proc/self/fd");
    if (!fds) return {"/proc/self/fd cannot be listed: " + std::string(std::strerror(errno))};
    // The listing's own descriptor points at /proc/self/fd and is skipped, as are "." and "..".
    const int own = ::dirfd(fds);
    while (const dirent* entry = ::readdir(fds)) {
        if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == own) continue;
        char target[PATH_MAX];
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
        if (length < 0) continue;  // closed meanwhile
        const std::string_view named(target, static_cast<size_t>(length));
        // A folder that was removed reads as "PATH (deleted)"; it still counts.
        const bool below =
            named.size() > top.size() && named.compare(0, top.size(), top) == 0 && named[top.size()] == '/';
        if (named == top || named == top + " (deleted)" || below)
            found.push_back(std::string(entry->d_name) + " -> " + std::string(named));
    }
    ::closedir(fds);
    return found;
}

}  // namespace tessik::test
