#include "platform/realm_root.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "foundation/errors.h"

namespace tessik::platform {

bool GrantedIdentity::matches(int fd) const {
    struct statx sx;
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_TYPE | STATX_INO | STATX_BTIME, &sx) != 0) return false;
    if (!S_ISDIR(sx.stx_mode)) return false;
    if (makedev(sx.stx_dev_major, sx.stx_dev_minor) != device || sx.stx_ino != inode) return false;
    if (birth.empty() || !(sx.stx_mask & STATX_BTIME)) return true;
    char seen[48];
    std::snprintf(seen, sizeof seen, "%lld.%09u", static_cast<long long>(sx.stx_btime.tv_sec),
                  static_cast<unsigned>(sx.stx_btime.tv_nsec));
    return birth == seen;
}

RealmRoot RealmRoot::hold(const FileUrl& url, const std::optional<GrantedIdentity>& granted) {
    RealmRoot root(url);
    const std::string path = url.standardized().path();
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        // A file (or a link to one) where the folder was is not the folder.
        if (errno != ENOTDIR || !granted) throw FsError::posix(errno, path);
        throw RootChangedError("The folder " + path + " is no longer the folder that was granted");
    }
    auto held = std::make_shared<UniqueFd>(fd);
    if (granted && !granted->matches(fd))
        throw RootChangedError("The folder " + path + " is no longer the folder that was granted");
    root.fd_ = std::move(held);
    return root;
}

UniqueFd RealmRoot::open() const {
    if (!fd_) return openFolder(url_.standardized().path());
    // A new open of the same folder, not a duplicate: a duplicate would share
    // the listing position with every other user of the held descriptor.
    int fd = ::openat(fd_->get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) throw FsError::posix(errno, url_.path());
    return UniqueFd(fd);
}

UniqueFd RealmRoot::openBelow(const FileUrl& folder) const {
    std::optional<std::string> relative;
    if (!folder.isEmpty() && !url_.isEmpty())
        relative = PathText::relativePath(folder.standardized().path(), url_.standardized().path());
    if (!relative) throw PathEscapeError("The item " + folder.path() + " is not inside " + url_.path());
    UniqueFd top = open();
    if (relative->empty()) return top;
    return openFolderBeneath(top.get(), *relative, folder.path());
}

}  // namespace tessik::platform
