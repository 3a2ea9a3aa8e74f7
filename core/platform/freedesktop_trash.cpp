#include "platform/freedesktop_trash.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

#include "foundation/atomic_file.h"
#include "foundation/errors.h"
#include "platform/beneath.h"
#include "platform/listing.h"
#include "platform/mount_table.h"
#include "platform/move_no_replace.h"
#include "platform/user_dirs.h"

namespace tessik::platform {

namespace {

constexpr size_t nameMax = 255;
constexpr std::string_view infoSuffix = ".trashinfo";

// Opens the folder `name` inside `parent`, creating it (0700) when missing;
// refuses a link, anything that is not a folder, and a folder of another user.
UniqueFd openOwnedFolder(int parent, const std::string& name, const std::string& path) {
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
    UniqueFd folder(fd);
    struct stat st {};
    if (::fstat(folder.get(), &st) != 0) throw FsError::posix(errno, path);
    if (st.st_uid != ::getuid()) throw TrashError("The Trash folder " + path + " does not belong to the current user");
    return folder;
}

struct TrashLocation {
    std::string path;    // the Trash folder holding files/ and info/
    std::string topdir;  // empty for the home Trash
    UniqueFd root;       // the Trash folder itself
    UniqueFd files;
    UniqueFd info;
};


void openFilesAndInfo(TrashLocation& location, const UniqueFd& trash) {
    location.files = openOwnedFolder(trash.get(), "files", location.path + "/files");
    location.info = openOwnedFolder(trash.get(), "info", location.path + "/info");
}

TrashLocation openHomeTrash(const std::string& dataHome) {
    createDirectories(dataHome, 0700);
    UniqueFd data = openFolder(dataHome);
    TrashLocation location;
    location.path = PathText::join(dataHome, "Trash");
    location.root = openOwnedFolder(data.get(), "Trash", location.path);
    openFilesAndInfo(location, location.root);
    return location;
}

TrashLocation openVolumeTrash(const std::string& topdir) {
    UniqueFd top = openFolder(topdir);
    std::string uid = std::to_string(::getuid());
    TrashLocation location;
    location.topdir = topdir;
    // A shared .Trash counts only when the administrator made it sticky and it
    // is no link; otherwise it is not used at all, not even to look into.
    UniqueFd trash;
    int sharedFd = ::openat(top.get(), ".Trash", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    UniqueFd shared(sharedFd);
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
    location.root = std::move(trash);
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

// A Trash action in progress (a move in, or a move back out) leaves a record
// at the Trash folder's top, written before the action's .trashinfo is made
// or the item moves back: the name in files/ and the text its .trashinfo
// holds (a kill while that is written leaves it cut short). It goes when the action has ended. Its writer holds a flock on it
// for as long as it lives, so a record nobody holds was left by a process
// killed mid-action: its .trashinfo is removed when its item is not in
// files/, and nothing else in the Trash is touched.
constexpr std::string_view pendingPrefix = ".varneth-pending-";

class PendingAction {
public:
    PendingAction(int rootFd, const std::string& trashPath, const std::string& name, std::string_view infoText)
        : rootFd_(rootFd) {
        const std::string line = name + "\n" + std::string(infoText);
        for (int attempt = 0; attempt < 16 && !fd_; ++attempt) {
            unsigned char bytes[6];
            if (::getentropy(bytes, sizeof bytes) != 0) throw FsError::posix(errno, trashPath);
            static const char* hex = "0123456789abcdef";
            std::string candidate(pendingPrefix);
            for (unsigned char b : bytes) candidate += {hex[b >> 4], hex[b & 15]};
            fd_.reset(::openat(rootFd, candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
            if (!fd_ && errno != EEXIST) throw FsError::posix(errno, trashPath + "/" + candidate);
            if (fd_) name_ = std::move(candidate);
        }
        if (!fd_) throw FsError::posix(EEXIST, trashPath);
        try {
            while (::flock(fd_.get(), LOCK_EX) != 0)
                if (errno != EINTR) throw FsError::posix(errno, trashPath + "/" + name_);
            // Not synced: a killed process leaves what it wrote, in order. After
            // a power cut the record may be gone; its .trashinfo then stays, as
            // any record does whose item is missing, and nothing is lost.
            writeAll(fd_.get(), line, trashPath + "/" + name_);
        } catch (...) {
            ::unlinkat(rootFd_, name_.c_str(), 0);
            throw;
        }
    }
    ~PendingAction() { ::unlinkat(rootFd_, name_.c_str(), 0); }
    PendingAction(const PendingAction&) = delete;
    PendingAction& operator=(const PendingAction&) = delete;

private:
    int rootFd_;
    std::string name_;
    UniqueFd fd_;
};

// A small regular file read without blocking or following; nothing when it is not one.
std::optional<std::string> readSmallFileAt(int dirFd, const std::string& name) {
    UniqueFd file(::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat st {};
    if (!file || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > 65536) return std::nullopt;
    std::string text(static_cast<size_t>(st.st_size), '\0');
    const ssize_t n = ::read(file.get(), text.data(), text.size());
    if (n < 0) return std::nullopt;
    text.resize(static_cast<size_t>(n));
    return text;
}

void clearInterrupted(int rootFd, int filesFd, int infoFd) {
    std::vector<std::string> records;
    {
        UniqueFd listing(::openat(rootFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        DIR* dir = listing ? ::fdopendir(listing.get()) : nullptr;
        if (!dir) return;
        listing.release();
        while (dirent* entry = ::readdir(dir))
            if (std::string_view(entry->d_name).substr(0, pendingPrefix.size()) == pendingPrefix)
                records.emplace_back(entry->d_name);
        ::closedir(dir);
    }
    for (const std::string& record : records) {
        UniqueFd file(::openat(rootFd, record.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        struct stat st {};
        if (!file || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > 65536) continue;
        // Held: its action is still running in a live process.
        if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) continue;
        std::string text(static_cast<size_t>(st.st_size), '\0');
        const ssize_t n = ::pread(file.get(), text.data(), text.size(), 0);
        text.resize(n > 0 ? static_cast<size_t>(n) : 0);
        const auto newline = text.find('\n');
        if (newline != std::string::npos && text.back() == '\n') {
            const std::string name = text.substr(0, newline);
            const std::string recorded = text.substr(newline + 1);
            const std::string infoName = name + std::string(infoSuffix);
            struct stat item {};
            const bool itemThere = ::fstatat(filesFd, name.c_str(), &item, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT;
            const bool validName = !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
            if (validName && !itemThere) {
                auto info = readSmallFileAt(infoFd, infoName);
                // Only the record that action wrote, whole or cut short by the
                // kill, not one made since under that name.
                if (info && recorded.compare(0, info->size(), *info) == 0) {
                    ::unlinkat(infoFd, infoName.c_str(), 0);
                    ::fsync(infoFd);
                }
            }
        }
        ::unlinkat(rootFd, record.c_str(), 0);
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
    UniqueFd file(fd);
    try {
        writeAll(file.get(), text, path);
        if (::fsync(file.get()) != 0) throw FsError::posix(errno, path);
    } catch (...) {
        ::unlinkat(location.info.get(), infoName.c_str(), 0);
        throw;
    }
    return true;
}

// The path of an open folder as the system sees it, links resolved.
std::string pathOfFolder(int fd, const std::string& pathForErrors) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char buffer[PATH_MAX];
    ssize_t n = ::readlink(link, buffer, sizeof buffer);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof buffer || buffer[0] != '/')
        throw FsError::posix(n < 0 ? errno : ENAMETOOLONG, pathForErrors);
    return std::string(buffer, static_cast<size_t>(n));
}

// The Trash folder holding files/NAME, or nothing for an item elsewhere.
std::optional<std::string> trashFolderOf(const FileUrl& trashed) {
    FileUrl files = trashed.deletingLastPathComponent();
    if (files.lastPathComponent() != "files") return std::nullopt;
    return files.deletingLastPathComponent().path();
}

std::string infoPathOf(const std::string& trashFolder, const FileUrl& trashed) {
    return PathText::join(trashFolder, "info/") + trashed.lastPathComponent() + std::string(infoSuffix);
}

void removeTrashInfo(const FileUrl& trashed) {
    auto trashFolder = trashFolderOf(trashed);
    if (!trashFolder) return;
    std::string infoPath = infoPathOf(*trashFolder, trashed);
    struct stat st {};
    if (::lstat(infoPath.c_str(), &st) == 0 && S_ISREG(st.st_mode)) ::unlink(infoPath.c_str());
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

FileUrl trashItemAt(int parentFd, const std::string& name, const std::string& path) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        throw TrashError("The folder " + path + " cannot go to the Trash");
    ItemStat st;
    if (!statAt(parentFd, name.c_str(), st)) throw FsError::posix(errno, path);
    // Where the item really is: a realm reached through a link lives on the
    // volume the link points to, and that is where its Trash must be.
    std::string physical = PathText::join(pathOfFolder(parentFd, path), name);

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

    clearInterrupted(location.root.get(), location.files.get(), location.info.get());
    std::string text = trashInfoText(recordedPath, std::time(nullptr));
    for (int attempt = 1; attempt <= 10000; ++attempt) {
        std::string candidate = candidateName(name, attempt);
        std::string infoName = candidate + std::string(infoSuffix);
        struct stat taken {};
        if (::fstatat(location.info.get(), infoName.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0) continue;
        PendingAction pending(location.root.get(), location.path, candidate, text);
        if (!createTrashInfo(location, infoName, text)) continue;
        try {
            moveItemNoReplace(parentFd, name, location.files.get(), candidate);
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

FileUrl trashItem(const FileUrl& item) {
    std::string path = PathText::standardize(item.path());
    if (path.empty() || path == "/") throw TrashError("The folder / cannot go to the Trash");
    UniqueFd parent = openFolder(FileUrl::fromPath(path).deletingLastPathComponent().path());
    return trashItemAt(parent.get(), PathText::lastComponent(path), path);
}

void restoreItemInto(const FileUrl& trashed, int parentFd, const std::string& name) {
    UniqueFd files = openFolder(trashed.deletingLastPathComponent().path());
    // Recorded first, so that a kill between the move and the removal of
    // the .trashinfo leaves nothing behind for long.
    std::optional<PendingAction> pending;
    auto trashFolder = trashFolderOf(trashed);
    UniqueFd root(trashFolder ? ::open(trashFolder->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1);
    UniqueFd info(root ? ::openat(root.get(), "info", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1);
    if (root && info) {
        auto text = readSmallFileAt(info.get(), trashed.lastPathComponent() + std::string(infoSuffix));
        if (text) pending.emplace(root.get(), *trashFolder, trashed.lastPathComponent(), *text);
    }
    moveItemNoReplace(files.get(), trashed.lastPathComponent(), parentFd, name);
    removeTrashInfo(trashed);
}

void finishInterruptedActions(const std::string& trashFolder) {
    UniqueFd root(::open(trashFolder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!root) return;
    struct stat st {};
    if (::fstat(root.get(), &st) != 0 || st.st_uid != ::getuid()) return;
    UniqueFd files(::openat(root.get(), "files", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    UniqueFd info(::openat(root.get(), "info", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (files && info) clearInterrupted(root.get(), files.get(), info.get());
}

}  // namespace FreedesktopTrash

}  // namespace tessik::platform
