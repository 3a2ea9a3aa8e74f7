#include "actions/file_identity.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "platform/listing.h"

namespace tessik {

std::optional<FileIdentity> FileIdentity::read(const FileUrl& url) {
    if (url.path().empty()) return std::nullopt;
    return readAt(AT_FDCWD, url.path());
}

std::optional<FileIdentity> FileIdentity::readAt(int dirFd, const std::string& name) {
    platform::ItemStat st;
    if (name.empty()) {
        struct stat own {};
        if (::fstat(dirFd, &own) != 0) return std::nullopt;
        st.device = own.st_dev;
        st.inode = own.st_ino;
        st.mode = own.st_mode;
    } else if (!platform::statAt(dirFd, name.c_str(), st)) {
        return std::nullopt;
    }
    FileIdentity identity;
    identity.deviceID = st.device;
    identity.inode = st.inode;
    if (S_ISDIR(st.mode))
        identity.kind = Kind::directory;
    else if (S_ISLNK(st.mode))
        identity.kind = Kind::symbolicLink;
    else if (S_ISREG(st.mode))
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
