#include "platform/inotify_tree_watcher.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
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
// what is left keeps the descriptor readable.
constexpr int maxReadsPerCall = 16;
constexpr size_t listingBufferSize = 32 * 1024;

struct LinuxDirent64 {
    uint64_t d_ino;
    int64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

struct VolumeId {
    uint64_t device = 0;
    uint64_t mountId = 0;
};

bool volumeOf(int fd, VolumeId& out) {
    struct statx sx;
    if (::statx(fd, "", AT_EMPTY_PATH | AT_NO_AUTOMOUNT, STATX_TYPE | STATX_MNT_ID, &sx) != 0) return false;
    if (!S_ISDIR(sx.stx_mode)) {
        errno = ENOTDIR;
        return false;
    }
    out.device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    out.mountId = (sx.stx_mask & STATX_MNT_ID) ? sx.stx_mnt_id : 0;
    return true;
}

bool isFolderEntry(int dirfd, const LinuxDirent64* entry) {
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
    options_.foldersPerSlice = std::max<size_t>(options_.foldersPerSlice, 1);

    auto fail = [this](int error) {
        for (int fd : {inotifyFd_, workFd_, epollFd_})
            if (fd >= 0) ::close(fd);
        throw FsError::posix(error, root_);
    };
    inotifyFd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (inotifyFd_ < 0) fail(errno);
    workFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (workFd_ < 0) fail(errno);
    epollFd_ = ::epoll_create1(EPOLL_CLOEXEC);
    if (epollFd_ < 0) fail(errno);
    for (int fd : {inotifyFd_, workFd_}) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = fd;
        if (::epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &event) != 0) fail(errno);
    }

    int rootFd = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0) fail(errno);
    VolumeId volume;
    bool known = volumeOf(rootFd, volume);
    int error = errno;
    ::close(rootFd);
    if (!known) fail(error);
    rootDevice_ = volume.device;
    rootMountId_ = volume.mountId;
    rootWd_ = options_.addWatch(inotifyFd_, root_.c_str(), rootMask);
    if (rootWd_ < 0) fail(errno);
    remember(rootWd_, root_);
    enqueue(root_, false);
    // A realm of a few hundred folders is fully watched before the owner goes on.
    walkSlice();
}

InotifyTreeWatcher::~InotifyTreeWatcher() {
    ::close(epollFd_);
    ::close(workFd_);
    ::close(inotifyFd_);
}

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

void InotifyTreeWatcher::signalWork(bool pending) {
    if (pending == workSignalled_) return;
    uint64_t value = 1;
    if (pending) {
        if (::write(workFd_, &value, sizeof value) != sizeof value) return;
    } else {
        if (::read(workFd_, &value, sizeof value) != sizeof value) return;
    }
    workSignalled_ = pending;
}

void InotifyTreeWatcher::enqueue(std::string path, bool isNew) {
    pending_.push_back({std::move(path), isNew});
    signalWork(true);
}

void InotifyTreeWatcher::dropTree(const std::string& top) {
    auto drop = [this](std::map<std::string, int>::iterator it) {
        if (it->second == rootWd_) return std::next(it);
        ::inotify_rm_watch(inotifyFd_, it->second);
        pathByWd_.erase(it->second);
        return wdByPath_.erase(it);
    };
    if (auto it = wdByPath_.find(top); it != wdByPath_.end()) drop(it);
    // Everything below `top` sorts together, right after top + "/".
    std::string below = top + "/";
    for (auto it = wdByPath_.lower_bound(below);
         it != wdByPath_.end() && it->first.compare(0, below.size(), below) == 0;)
        it = drop(it);
    std::erase_if(pending_, [&](const PendingFolder& folder) {
        return folder.path != root_ && PathText::isInside(folder.path, top);
    });
}

bool InotifyTreeWatcher::walkSlice() {
    bool changed = false;
    if (listingBuffer_.empty()) listingBuffer_.resize(listingBufferSize);
    for (size_t walked = 0; walked < options_.foldersPerSlice && !pending_.empty(); ++walked) {
        PendingFolder folder = std::move(pending_.back());
        pending_.pop_back();
        bool isRoot = folder.path == root_;
        if (!isRoot && isIgnored(folder.path)) continue;

        int dirFd = ::open(folder.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (isRoot ? 0 : O_NOFOLLOW));
        if (dirFd < 0) continue;  // gone again, or a link
        VolumeId volume;
        if (!volumeOf(dirFd, volume) || volume.device != rootDevice_ || volume.mountId != rootMountId_) {
            ::close(dirFd);
            continue;
        }
        // The watch goes on before the listing, so nothing created in between is missed.
        int wd = options_.addWatch(inotifyFd_, folder.path.c_str(), isRoot ? rootMask : folderMask);
        if (wd < 0) {
            int error = errno;
            ::close(dirFd);
            if (error == ENOSPC) {
                if (!limitLogged_ && options_.log)
                    options_.log("Tessik: the system's limit of inotify watches is reached; changes in some folders of " +
                                 root_ + " will go unnoticed (see fs.inotify.max_user_watches)");
                limitLogged_ = true;
                // Every further watch would fail as well.
                pending_.clear();
                break;
            }
            continue;
        }
        remember(wd, folder.path);

        for (;;) {
            long length = ::syscall(SYS_getdents64, dirFd, listingBuffer_.data(), listingBuffer_.size());
            if (length < 0 && errno == EINTR) continue;
            if (length <= 0) break;
            for (long offset = 0; offset < length;) {
                const auto* entry = reinterpret_cast<const LinuxDirent64*>(listingBuffer_.data() + offset);
                offset += entry->d_reclen;
                const char* name = entry->d_name;
                if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
                if (folder.isNew) changed = true;
                if (isFolderEntry(dirFd, entry)) pending_.push_back({PathText::join(folder.path, name), folder.isNew});
            }
        }
        ::close(dirFd);
    }
    signalWork(!pending_.empty());
    return changed;
}

bool InotifyTreeWatcher::readEvents() {
    bool changed = false;
    bool overflowed = false;
    alignas(inotify_event) char buffer[64 * 1024];
    for (int reads = 0; reads < maxReadsPerCall; ++reads) {
        ssize_t length = ::read(inotifyFd_, buffer, sizeof buffer);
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
                if (event->mask & (IN_CREATE | IN_MOVED_TO)) enqueue(path, true);
            }
        }
    }
    if (overflowed) {
        changed = true;
        enqueue(root_, false);
    }
    return changed;
}

bool InotifyTreeWatcher::processEvents() {
    bool changed = readEvents();
    changed |= walkSlice();
    return changed;
}

}  // namespace tessik::platform
