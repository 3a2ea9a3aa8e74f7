/*
 * Answers three path questions for the file actions: whether one URL lies at or below another by
 * path text, whether a place is "/", the home folder or a volume root, and which mount point holds
 * an item.
 */
#include "actions/path_safety.h"

#include "platform/mount_table.h"
#include "platform/user_dirs.h"

namespace tessik::PathSafety {

bool isInside(const FileUrl& item, const FileUrl& root) {
    // An empty URL names nothing; it must not read as a prefix of everything.
    if (item.isEmpty() || root.isEmpty()) return false;
    return PathText::isInside(item.path(), root.path());
}

bool isProtectedLocation(const FileUrl& item, const FileUrl& volumeRoot) {
    FileUrl standardized = item.standardized();
    if (standardized.path() == "/") return true;
    // An unset home folder adds no protected place, so an empty path never matches.
    if (std::string home = UserDirs::home(); !home.empty() && standardized.samePath(FileUrl::fromPath(home).standardized()))
        return true;
    return !volumeRoot.isEmpty() && standardized.samePath(volumeRoot.standardized());
}

FileUrl volumeRoot(const FileUrl& url) {
    return FileUrl::fromPath(platform::MountTable::volumeRootPath(url.standardized().path()), true);
}

}  // namespace tessik::PathSafety
