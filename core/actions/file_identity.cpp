/*
 * Reads what an item itself is with statx, never following a final link, and hashes that identity.
 * The path form reads from the current working directory, and both `readAt` forms end in the
 * three-argument one, which reports errno on failure and maps the file mode to a Kind. A birth
 * time is kept only when the system returned one.
 */
#include "actions/file_identity.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>

namespace tessik {

std::optional<FileIdentity> FileIdentity::read(const FileUrl& url) {
    // Without this guard an empty path would set AT_EMPTY_PATH on AT_FDCWD and read the working
    // directory instead of nothing.
    if (url.path().empty()) return std::nullopt;
    return readAt(AT_FDCWD, url.path());
}

std::optional<FileIdentity> FileIdentity::readAt(int dirFd, const std::string& name) {
    int error = 0;
    return readAt(dirFd, name, error);
}

std::optional<FileIdentity> FileIdentity::readAt(int dirFd, const std::string& name, int& error) {
    struct statx st {};
    // AT_EMPTY_PATH is set only for an empty name, so that case reads the open descriptor itself.
    const int flags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | (name.empty() ? AT_EMPTY_PATH : 0);
    if (::statx(dirFd, name.c_str(), flags, STATX_TYPE | STATX_INO | STATX_BTIME, &st) != 0) {
        error = errno;
        return std::nullopt;
    }
    // Reset on success so the caller's variable reflects this call, not an earlier one.
    error = 0;
    FileIdentity identity;
    identity.deviceID = makedev(st.stx_dev_major, st.stx_dev_minor);
    identity.inode = st.stx_ino;
    // When the mask lacks STATX_BTIME, birthSeconds stays empty and equality falls back to device,
    // inode and kind.
    if (st.stx_mask & STATX_BTIME) {
        identity.birthSeconds = st.stx_btime.tv_sec;
        identity.birthNanoseconds = st.stx_btime.tv_nsec;
    }
    const auto mode = st.stx_mode;
    if (S_ISDIR(mode))
        identity.kind = Kind::directory;
    else if (S_ISLNK(mode))
        identity.kind = Kind::symbolicLink;
    else if (S_ISREG(mode))
        identity.kind = Kind::file;
    else
        identity.kind = Kind::other;
    return identity;
}

size_t FileIdentityHash::operator()(const FileIdentity& identity) const noexcept {
    size_t h = std::hash<uint64_t>()(identity.deviceID);
    h = h * 1000003u ^ std::hash<uint64_t>()(identity.inode);
    return h * 31u + static_cast<size_t>(identity.kind);
}

}  // namespace tessik
