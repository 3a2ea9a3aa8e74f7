#include "platform/freedesktop_trash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <utility>

#include "foundation/atomic_file.h"
#include "foundation/errors.h"
#include "platform/listing.h"
#include "platform/mount_table.h"
#include "platform/move_no_replace.h"
#include "platform/user_dirs.h"

namespace tessik::platform {

namespace {

constexpr size_t nameMax = 255;
constexpr std::string_view infoSuffix = ".trashinfo";

class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Fd& operator=(Fd&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    ~Fd() { reset(); }
    int get() const { return fd_; }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

Fd openFolder(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) throw FsError::posix(errno, path);
    return Fd(fd);
}

// Opens the folder `name` inside `parent`, creating it (0700) when missing;
// refuses a link, anything that is not a folder, and a folder of another user.
Fd openOwnedFolder(int parent, const std::string& name, const std::string& path) {
    if (::mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST) throw FsError::posix(errno, path);
    int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        int err = errno;
        struct stat st {};
        if (::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISLNK(st.st_mode)) throw TrashError("The Trash folder " + path + " is a symbolic link");
            if (!S_ISDIR(st.st_mode)) throw TrashError("The Trash folder " + path + " is not a folder");
        }
        throw FsError::posix(err, path);
    }
    Fd folder(fd);
    struct stat st {};
    if (::fstat(folder.get(), &st) != 0) throw FsError::posix(errno, path);
    if (st.st_uid != ::getuid()) throw TrashError("The Trash folder " + path + " does not belong to the current user");
    return folder;
}

struct TrashLocation {
    std::string path;    // the Trash folder holding files/ and info/
    std::string topdir;  // empty for the home Trash
    Fd files;
    Fd info;
};

void openFilesAndInfo(TrashLocation& location, const Fd& trash) {
    location.files = openOwnedFolder(trash.get(), "files", location.path + "/files");
    location.info = openOwnedFolder(trash.get(), "info", location.path + "/info");
}

TrashLocation openHomeTrash(const std::string& dataHome) {
    createDirectories(dataHome, 0700);
    Fd data = openFolder(dataHome);
    TrashLocation location;
    location.path = PathText::join(dataHome, "Trash");
    Fd trash = openOwnedFolder(data.get(), "Trash", location.path);
    openFilesAndInfo(location, trash);
    return location;
}

TrashLocation openVolumeTrash(const std::string& topdir) {
    Fd top = openFolder(topdir);
    std::string uid = std::to_string(::getuid());
    TrashLocation location;
    location.topdir = topdir;
    // A shared .Trash counts only when the administrator made it sticky and it
    // is no link; otherwise it is not used at all, not even to look into.
    Fd trash;
    int sharedFd = ::openat(top.get(), ".Trash", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    Fd shared(sharedFd);
    struct stat st {};
    bool useShared = sharedFd >= 0 && ::fstat(sharedFd, &st) == 0 && (st.st_mode & S_ISVTX);
    // When the system refuses to make our folder in it, the shared .Trash is
    // passed over for .Trash-$uid; a folder of ours that is there but unfit
    // (a link, not ours) is still refused below.
    if (useShared && ::mkdirat(sharedFd, uid.c_str(), 0700) != 0 && errno != EEXIST) useShared = false;
    if (useShared) {
        location.path = PathText::join(topdir, ".Trash/" + uid);
        trash = openOwnedFolder(shared.get(), uid, location.path);
    } else {
        location.path = PathText::join(topdir, ".Trash-" + uid);
        trash = openOwnedFolder(top.get(), ".Trash-" + uid, location.path);
    }
    openFilesAndInfo(location, trash);
    return location;
}

// The mount of `path`, or of its nearest existing ancestor (links followed).
std::optional<uint64_t> mountIdOf(std::string path) {
    for (;;) {
        if (::access(path.c_str(), F_OK) == 0) {
            struct statx sx;
            if (::statx(AT_FDCWD, path.c_str(), AT_NO_AUTOMOUNT, STATX_MNT_ID, &sx) == 0 &&
                (sx.stx_mask & STATX_MNT_ID))
                return sx.stx_mnt_id;
            return std::nullopt;
        }
        if (path == "/" || path.empty()) return std::nullopt;
        path = FileUrl::fromPath(path).deletingLastPathComponent().path();
    }
}

bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// NAME, then NAME.2, NAME.3 ... before the extension, short enough that
// NAME.trashinfo still fits in one file name; cut at a character boundary.
std::string candidateName(const std::string& name, int attempt) {
    std::string stem = name, extension;
    auto dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0 && name.size() - dot <= 16) {
        stem = name.substr(0, dot);
        extension = name.substr(dot);
    }
    std::string counter = attempt > 1 ? "." + std::to_string(attempt) : std::string();
    size_t limit = nameMax - infoSuffix.size();
    if (counter.size() + extension.size() >= limit) extension.clear();
    size_t room = limit - counter.size() - extension.size();
    if (stem.size() > room) {
        size_t cut = room;
        while (cut > 0 && isContinuationByte(stem[cut])) --cut;
        stem.resize(cut);
    }
    return stem + counter + extension;
}

void writeAll(int fd, std::string_view data, const std::string& path) {
    while (!data.empty()) {
        ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            throw FsError::posix(errno, path);
        }
        data.remove_prefix(static_cast<size_t>(n));
    }
}

// Creates info/NAME.trashinfo; false when that name is taken.
bool createTrashInfo(const TrashLocation& location, const std::string& infoName, std::string_view text) {
    std::string path = location.path + "/info/" + infoName;
    int fd = ::openat(location.info.get(), infoName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      0600);
    if (fd < 0) {
        if (errno == EEXIST) return false;
        throw FsError::posix(errno, path);
    }
    Fd file(fd);
    try {
        writeAll(file.get(), text, path);
        if (::fsync(file.get()) != 0) throw FsError::posix(errno, path);
    } catch (...) {
        ::unlinkat(location.info.get(), infoName.c_str(), 0);
        throw;
    }
    return true;
}

}  // namespace

namespace FreedesktopTrash {

std::string homeTrashPath() {
    std::string data = UserDirs::dataHome();
    return data.empty() ? std::string() : PathText::join(data, "Trash");
}

std::string trashInfoText(std::string_view originalPath, std::time_t deletionTime) {
    struct tm local {};
    ::localtime_r(&deletionTime, &local);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    return "[Trash Info]\nPath=" + PathText::percentEncodePath(originalPath) + "\nDeletionDate=" + date + "\n";
}

FileUrl trashItem(const FileUrl& item) {
    std::string path = PathText::standardize(item.path());
    if (path.empty() || path == "/") throw TrashError("The folder / cannot go to the Trash");
    std::string name = PathText::lastComponent(path);
    std::string parentPath = FileUrl::fromPath(path).deletingLastPathComponent().path();
    Fd parent = openFolder(parentPath);
    ItemStat st;
    if (!statAt(parent.get(), name.c_str(), st)) throw FsError::posix(errno, path);
    // Where the item really is: a realm reached through a link lives on the
    // volume the link points to, and that is where its Trash must be.
    char* resolvedParent = ::realpath(parentPath.c_str(), nullptr);
    if (!resolvedParent) throw FsError::posix(errno, parentPath);
    std::string physical = PathText::join(resolvedParent, name);
    std::free(resolvedParent);

    std::string dataHome = UserDirs::dataHome();
    auto homeMount = dataHome.empty() ? std::nullopt : mountIdOf(dataHome);
    TrashLocation location;
    std::string recordedPath;
    if (homeMount && *homeMount == st.mountId) {
        location = openHomeTrash(dataHome);
        recordedPath = physical;
    } else {
        std::string topdir = MountTable::volumeRootPath(physical);
        auto relative = PathText::relativePath(physical, topdir);
        if (!relative || relative->empty())
            throw TrashError("No Trash folder can take " + path + ": its volume's top folder is not above it");
        location = openVolumeTrash(topdir);
        recordedPath = *relative;
    }

    std::string text = trashInfoText(recordedPath, std::time(nullptr));
    for (int attempt = 1; attempt <= 10000; ++attempt) {
        std::string candidate = candidateName(name, attempt);
        std::string infoName = candidate + std::string(infoSuffix);
        if (!createTrashInfo(location, infoName, text)) continue;
        try {
            moveItemNoReplace(parent.get(), name, location.files.get(), candidate);
        } catch (const FsError& error) {
            ::unlinkat(location.info.get(), infoName.c_str(), 0);
            if (error.isPosix(EEXIST)) continue;
            // Name the item, not the Trash, in what the user reads.
            throw FsError(error.domain(), error.code(), path);
        } catch (...) {
            ::unlinkat(location.info.get(), infoName.c_str(), 0);
            throw;
        }
        ::fsync(location.files.get());
        return FileUrl::fromPath(location.path + "/files/" + candidate, st.isDirectory());
    }
    throw TrashError("The Trash at " + location.path + " has no free name left for " + name);
}

void restoreItem(const FileUrl& trashed, const FileUrl& original) {
    moveItemNoReplace(trashed.path(), original.path());
    FileUrl filesFolder = trashed.deletingLastPathComponent();
    if (filesFolder.lastPathComponent() != "files") return;
    std::string infoPath = PathText::join(filesFolder.deletingLastPathComponent().path(), "info/") +
                           trashed.lastPathComponent() + std::string(infoSuffix);
    struct stat st {};
    if (::lstat(infoPath.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(infoPath.c_str());
}

}  // namespace FreedesktopTrash

}  // namespace tessik::platform
