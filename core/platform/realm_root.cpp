#include "platform/realm_root.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "foundation/errors.h"
#include "platform/volume_identity.h"

namespace tessik::platform {

namespace {

struct FolderStat {
    uint64_t device = 0;
    uint64_t inode = 0;
    uint64_t mountId = 0;
    std::string birth;  // "<sec>.<nsec>", empty when unknown
};

// Nothing for an item that is no folder. Throws FsError.
std::optional<FolderStat> statFolder(int fd) {
    struct statx sx;
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_TYPE | STATX_INO | STATX_BTIME | STATX_MNT_ID, &sx) != 0)
        throw FsError::posix(errno);
    if (!S_ISDIR(sx.stx_mode)) return std::nullopt;
    FolderStat st;
    st.device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    st.inode = sx.stx_ino;
    st.mountId = (sx.stx_mask & STATX_MNT_ID) ? sx.stx_mnt_id : 0;
    if (sx.stx_mask & STATX_BTIME) {
        char birth[48];
        std::snprintf(birth, sizeof birth, "%lld.%09u", static_cast<long long>(sx.stx_btime.tv_sec),
                      static_cast<unsigned>(sx.stx_btime.tv_nsec));
        st.birth = birth;
    }
    return st;
}

// A record made before volumes were recorded: the device, inode and creation
// time. The device number is all it knows of the volume, so a creation time
// recorded must be there again: another file system made on the same device
// numbers its root, and often its first folders, alike.
bool sameDevice(const GrantedIdentity& granted, const FolderStat& st) {
    if (st.device != granted.device || st.inode != granted.inode) return false;
    return granted.birth.empty() || granted.birth == st.birth;
}

// The answer of FS_IOC_GETVERSION, or the errno. Its size says long, but
// ext2/3/4 write an int at its start.
int askGeneration(int fd, uint32_t& generation) {
    unsigned char answer[sizeof(long)] = {};
    if (::ioctl(fd, FS_IOC_GETVERSION, answer) != 0) return errno;
    std::memcpy(&generation, answer, sizeof generation);
    return 0;
}

// The inode's generation number; nothing where the file system tells none.
// Throws FsError where it cannot be asked: the ioctl refuses an O_PATH
// descriptor, and a folder that may not be read cannot be opened to ask.
std::optional<uint32_t> generationOf(int fd) {
    uint32_t generation = 0;
    int error = askGeneration(fd, generation);
    if (error == EBADF) {
        char self[32];
        std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
        const UniqueFd readable(::open(self, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!readable) throw FsError::posix(errno);
        error = askGeneration(readable.get(), generation);
    }
    if (error == 0) return generation;
    if (error == ENOTTY || error == EOPNOTSUPP || error == EINVAL) return std::nullopt;
    throw FsError::posix(error);
}

// The file system's id; nothing where it tells none (all zeros). fstatfs
// answers an O_PATH descriptor too. Throws FsError.
std::optional<uint64_t> fileSystemOf(int fd) {
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0) throw FsError::posix(errno);
    const uint64_t id = uint64_t{static_cast<uint32_t>(fs.f_fsid.__val[0])} << 32 |
                        static_cast<uint32_t>(fs.f_fsid.__val[1]);
    if (id == 0) return std::nullopt;
    return id;
}

// Nothing for a folder that has no place now (deleted, or its mount gone).
// Throws FsError where the volume or the place cannot be read. A folder that
// may not be read records no generation, unless `generationNeeded` (a record
// that has one is checked): then that cannot be told, and throws.
std::optional<GrantedIdentity> recordOf(int fd, const FolderStat& st, bool generationNeeded) {
    auto place = placeOnVolume(fd, st.mountId);
    if (!place) return std::nullopt;
    const VolumeIdentity volume = VolumeReading::of(fd);
    GrantedIdentity seen;
    seen.volume = volume.volume;
    seen.place = std::move(*place);
    // The device number alone names no file system: another made later on
    // the same device numbers its root and first folders alike.
    if (seen.volume.starts_with("device:")) seen.fileSystem = fileSystemOf(fd);
    if (volume.keepsInodes) {
        seen.inode = st.inode;
        seen.birth = st.birth;
        if (st.birth.empty()) {
            try {
                seen.generation = generationOf(fd);
            } catch (const FsError& error) {
                if (generationNeeded || !error.isPermissionDenied()) throw;
            }
        }
    }
    return seen;
}

// Where the volume is known by its UUID, a creation time or generation the
// folder no longer shows (another driver of the same file system) is no sign
// of another folder; where it is known by its device number alone, it is.
bool sameVolume(const GrantedIdentity& granted, const GrantedIdentity& seen) {
    if (seen.volume != granted.volume || seen.place != granted.place) return false;
    if (granted.inode != 0 && seen.inode != granted.inode) return false;
    const bool byDevice = granted.volume.starts_with("device:");
    if (!granted.birth.empty() && (seen.birth.empty() ? byDevice : seen.birth != granted.birth)) return false;
    if (granted.generation && (seen.generation ? seen.generation != granted.generation : byDevice)) return false;
    return !granted.fileSystem || !seen.fileSystem || seen.fileSystem == granted.fileSystem;
}

}  // namespace

GrantedIdentity GrantedIdentity::of(int fd) {
    const auto st = statFolder(fd);
    if (!st) throw FsError::posix(ENOTDIR);
    auto seen = recordOf(fd, *st, false);
    if (!seen) throw FsError::posix(ENOENT);
    return std::move(*seen);
}

bool GrantedIdentity::verify(int fd) const {
    const auto st = statFolder(fd);
    if (!st) return false;
    if (volume.empty()) return sameDevice(*this, *st);
    const auto seen = recordOf(fd, *st, generation.has_value());
    return seen && sameVolume(*this, *seen);
}

bool GrantedIdentity::matches(int fd) const {
    try {
        return verify(fd);
    } catch (const FsError&) {
        return false;
    }
}

std::optional<GrantedIdentity> GrantedIdentity::renewedFrom(int fd) const {
    const auto st = statFolder(fd);
    if (!st) return std::nullopt;
    if (volume.empty() && !sameDevice(*this, *st)) return std::nullopt;
    auto seen = recordOf(fd, *st, generation.has_value());
    if (!seen || (!volume.empty() && !sameVolume(*this, *seen))) return std::nullopt;
    return seen;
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
    bool isGranted = true;
    try {
        isGranted = !granted || granted->verify(fd);
    } catch (const FsError& error) {
        // Whether it is the granted folder could not be told (no descriptor
        // left, say): that is no other folder.
        throw FsError::posix(error.code(), path);
    }
    if (!isGranted) throw RootChangedError("The folder " + path + " is no longer the folder that was granted");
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
