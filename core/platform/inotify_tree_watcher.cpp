#include "platform/inotify_tree_watcher.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "foundation/errors.h"
#include "foundation/file_url.h"

namespace tessik::platform {

namespace {

constexpr uint32_t contentEvents =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_ATTRIB | IN_EXCL_UNLINK;
// Below the root: never through a link. The root also reports its own removal.
constexpr uint32_t folderMask = contentEvents | IN_DONT_FOLLOW;
constexpr uint32_t rootMask = contentEvents | IN_DELETE_SELF | IN_MOVE_SELF;
// Reads per call, so a storm of events cannot hold the owner's thread forever;
// what is left makes the descriptor readable again.
constexpr int maxReadsPerCall = 16;

struct VolumeId {
    uint64_t device = 0;
    uint64_t mountId = 0;
};

bool volumeOf(int fd, VolumeId& out) {
    struct statx sx;
    if (::statx(fd, "", AT_EMPTY_PATH | AT_NO_AUTOMOUNT, STATX_TYPE | STATX_MNT_ID, &sx) != 0) return false;
    if (!S_ISDIR(sx.stx_mode)) return false;
    out.device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    out.mountId = (sx.stx_mask & STATX_MNT_ID) ? sx.stx_mnt_id : 0;
    return true;
}

bool isFolderEntry(int dirfd, const dirent* entry) {
    if (entry->d_type == DT_DIR) return true;
    if (entry->d_type != DT_UNKNOWN) return false;
    struct stat st;
    return ::fstatat(dirfd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

InotifyTreeWatcher::InotifyTreeWatcher(std::string root, Options options)
    : root_(std::move(root)), options_(std::move(options)) {
    if (!options_.addWatch)
        options_.addWatch = [](int fd, const char* path, uint32_t mask) { return ::inotify_add_watch(fd, path, mask); };
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) throw FsError::posix(errno, root_);

    int rootFd = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    VolumeId volume;
    int error = rootFd < 0 ? errno : 0;
    if (rootFd >= 0 && !volumeOf(rootFd, volume)) error = errno ? errno : ENOTDIR;
    if (rootFd >= 0) ::close(rootFd);
    if (error == 0) {
        rootDevice_ = volume.device;
        rootMountId_ = volume.mountId;
        rootWd_ = options_.addWatch(fd_, root_.c_str(), rootMask);
        if (rootWd_ < 0) error = errno;
    }
    if (error != 0) {
        ::close(fd_);
        throw FsError::posix(error, root_);
    }
    remember(rootWd_, root_);
    addTree(root_);
}

InotifyTreeWatcher::~InotifyTreeWatcher() { ::close(fd_); }

bool InotifyTreeWatcher::isIgnored(const std::string& path) const {
    for (const auto& prefix : options_.ignoredPrefixes)
        if (PathText::isInside(path, prefix)) return true;
    return false;
}

void InotifyTreeWatcher::remember(int wd, const std::string& path) {
    auto [it, inserted] = pathByWd_.try_emplace(wd, path);
    if (!inserted && it->second != path) {
        wdByPath_.erase(it->second);
        it->second = path;
    }
    wdByPath_[path] = wd;
}

void InotifyTreeWatcher::forget(int wd) {
    auto it = pathByWd_.find(wd);
    if (it == pathByWd_.end()) return;
    auto byPath = wdByPath_.find(it->second);
    if (byPath != wdByPath_.end() && byPath->second == wd) wdByPath_.erase(byPath);
    pathByWd_.erase(it);
}

bool InotifyTreeWatcher::addTree(const std::string& top) {
    bool sawContents = false;
    std::vector<std::string> pending{top};
    while (!pending.empty()) {
        std::string path = std::move(pending.back());
        pending.pop_back();
        bool isRoot = path == root_;
        if (!isRoot && isIgnored(path)) continue;

        int dirFd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (isRoot ? 0 : O_NOFOLLOW));
        if (dirFd < 0) continue;  // gone again, or a link
        VolumeId volume;
        if (!volumeOf(dirFd, volume) || volume.device != rootDevice_ || volume.mountId != rootMountId_) {
            ::close(dirFd);
            continue;
        }
        // The watch goes on before the listing, so nothing created in between is missed.
        int wd = options_.addWatch(fd_, path.c_str(), isRoot ? rootMask : folderMask);
        if (wd < 0) {
            int error = errno;
            ::close(dirFd);
            if (error == ENOSPC) {
                if (!limitLogged_ && options_.log)
                    options_.log("Tessik: the system's limit of inotify watches is reached; changes in some folders of " +
                                 root_ + " will go unnoticed (see fs.inotify.max_user_watches)");
                limitLogged_ = true;
                return true;  // every further watch would fail as well
            }
            continue;
        }
        remember(wd, path);

        DIR* dir = ::fdopendir(dirFd);
        if (!dir) {
            ::close(dirFd);
            continue;
        }
        while (const dirent* entry = ::readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
            sawContents = true;
            if (isFolderEntry(dirFd, entry)) pending.push_back(PathText::join(path, entry->d_name));
        }
        ::closedir(dir);
    }
    return sawContents;
}

void InotifyTreeWatcher::dropTree(const std::string& top) {
    auto drop = [this](std::map<std::string, int>::iterator it) {
        if (it->second == rootWd_) return std::next(it);
        ::inotify_rm_watch(fd_, it->second);
        pathByWd_.erase(it->second);
        return wdByPath_.erase(it);
    };
    if (auto it = wdByPath_.find(top); it != wdByPath_.end()) drop(it);
    // Everything below `top` sorts together, right after top + "/".
    std::string below = top + "/";
    for (auto it = wdByPath_.lower_bound(below);
         it != wdByPath_.end() && it->first.compare(0, below.size(), below) == 0;)
        it = drop(it);
}

bool InotifyTreeWatcher::processEvents() {
    bool changed = false;
    bool overflowed = false;
    alignas(inotify_event) char buffer[64 * 1024];
    for (int reads = 0; reads < maxReadsPerCall; ++reads) {
        ssize_t length = ::read(fd_, buffer, sizeof buffer);
        if (length < 0 && errno == EINTR) continue;
        if (length <= 0) break;
        for (ssize_t offset = 0; offset < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);

            if (event->mask & IN_Q_OVERFLOW) {
                overflowed = true;
                continue;
            }
            auto watched = pathByWd_.find(event->wd);
            if (watched == pathByWd_.end()) continue;  // a watch already dropped
            if (event->mask & IN_IGNORED) {
                forget(event->wd);
                continue;
            }
            if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
                // Below the root the parent's event already told.
                if (event->wd == rootWd_ && !isIgnored(root_)) changed = true;
                continue;
            }
            if (event->mask & IN_UNMOUNT) continue;

            std::string path = event->len ? PathText::join(watched->second, event->name) : watched->second;
            if (isIgnored(path)) continue;
            changed = true;
            if (event->mask & IN_ISDIR) {
                if (event->mask & (IN_MOVED_FROM | IN_DELETE)) dropTree(path);
                if (event->mask & (IN_CREATE | IN_MOVED_TO)) addTree(path);
            }
        }
    }
    if (overflowed) {
        changed = true;
        addTree(root_);
    }
    return changed;
}

}  // namespace tessik::platform
