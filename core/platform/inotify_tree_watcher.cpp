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
#include <utility>

#include "foundation/errors.h"
#include "foundation/file_url.h"
#include "platform/beneath.h"

namespace tessik::platform {

namespace {

constexpr uint32_t contentEvents =
    IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE | IN_ATTRIB | IN_EXCL_UNLINK;
// Below the root: never through a link. The root also reports its own removal.
constexpr uint32_t folderMask = contentEvents | IN_DONT_FOLLOW;
constexpr uint32_t rootMask = contentEvents | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// Folders above the root: their own move or removal, and for the one waiting
// for the next name, that name appearing.
constexpr uint32_t ancestorMask = IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
constexpr uint32_t waitingMask = ancestorMask | IN_CREATE | IN_MOVED_TO;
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
    uint64_t inode = 0;
};

bool volumeOf(int fd, VolumeId& out) {
    struct statx sx;
    if (::statx(fd, "", AT_EMPTY_PATH | AT_NO_AUTOMOUNT, STATX_TYPE | STATX_INO | STATX_MNT_ID, &sx) != 0)
        return false;
    if (!S_ISDIR(sx.stx_mode)) {
        errno = ENOTDIR;
        return false;
    }
    out.device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    out.mountId = (sx.stx_mask & STATX_MNT_ID) ? sx.stx_mnt_id : 0;
    out.inode = sx.stx_ino;
    return true;
}

// The folder at `root` (a final link followed, as the grant followed it) when
// it is the granted one, and where it lies; closed when it is not.
UniqueFd openGranted(const std::string& root, const GrantedIdentity& granted, VolumeId& volume) {
    UniqueFd held(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!held) return held;
    if (!granted.matches(held.get())) {
        errno = ESTALE;
        return {};
    }
    if (!volumeOf(held.get(), volume)) return {};
    return held;
}

bool isDirectory(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// "/a/b/c" gives "/", "/a", "/a/b"; a path that is not absolute gives nothing.
std::vector<std::string> ancestorsOf(const std::string& path) {
    std::vector<std::string> ancestors;
    if (path.empty() || path[0] != '/') return ancestors;
    std::vector<std::string_view> components;
    std::string_view rest(path);
    while (!rest.empty()) {
        size_t slash = rest.find('/');
        std::string_view component = rest.substr(0, slash);
        if (!component.empty()) components.push_back(component);
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    std::string prefix = "/";
    for (size_t i = 0; i + 1 < components.size(); ++i) {
        ancestors.push_back(prefix);
        prefix = PathText::join(prefix, components[i]);
    }
    if (!components.empty()) ancestors.push_back(prefix);
    return ancestors;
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

    // The descriptors made so far close as the members are destroyed.
    auto fail = [this](int error) { throw FsError::posix(error, root_); };
    inotifyFd_.reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!inotifyFd_.get()) fail(errno);
    pathFd_.reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!pathFd_.get()) fail(errno);
    workFd_.reset(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (!workFd_.get()) fail(errno);
    epollFd_.reset(::epoll_create1(EPOLL_CLOEXEC));
    if (!epollFd_) fail(errno);
    for (int fd : {inotifyFd_.get(), pathFd_.get(), workFd_.get()}) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = fd;
        if (::epoll_ctl(epollFd_.get(), EPOLL_CTL_ADD, fd, &event) != 0) fail(errno);
    }
    // A volume mounted or unmounted at or above the root changes what the path
    // names without an inotify event: the mount table wakes the owner instead
    // (it reads as priority data once per change). Without it, mounts go unseen.
    mountsFd_.reset(::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC));
    if (mountsFd_) {
        epoll_event event{};
        event.events = EPOLLPRI;
        event.data.fd = mountsFd_.get();
        if (::epoll_ctl(epollFd_.get(), EPOLL_CTL_ADD, mountsFd_.get(), &event) != 0) mountsFd_.reset();
    }

    ancestors_ = ancestorsOf(root_);
    // The folders above first, so a root removed right after is waited for.
    watchAncestors();
    if (!startTree()) fail(errno);
    stopWaiting();
    // A realm of a few hundred folders is fully watched before the owner goes on.
    walkSlice();
}

InotifyTreeWatcher::~InotifyTreeWatcher() = default;

// The folder as inotify can be told to watch it: by its open descriptor.
static std::string procPathOf(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

bool InotifyTreeWatcher::startTree() {
    if (options_.granted) {
        // Opened and checked first, then watched through that very descriptor:
        // whatever takes the path meanwhile is never watched. The descriptor
        // closes here; each slice of the walk opens and checks the root again.
        VolumeId volume;
        UniqueFd held = openGranted(root_, *options_.granted, volume);
        if (!held) return false;
        int wd = options_.addWatch(inotifyFd_.get(), procPathOf(held.get()).c_str(), rootMask);
        if (wd < 0) {
            if (errno == ENOSPC) noteWatchLimit();
            return false;
        }
        adoptRoot(wd, volume.device, volume.mountId, volume.inode);
        return true;
    }
    // The watch goes on before the folder is looked at: if another folder takes
    // the path in between, the watched one's own move or removal tells.
    int wd = options_.addWatch(inotifyFd_.get(), root_.c_str(), rootMask);
    if (wd < 0) {
        if (errno == ENOSPC) noteWatchLimit();
        return false;
    }
    UniqueFd rootFd(::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    VolumeId volume;
    bool known = rootFd && volumeOf(rootFd.get(), volume);
    int error = errno;
    rootFd.reset();
    if (!known) {
        ::inotify_rm_watch(inotifyFd_.get(), wd);
        errno = error;
        return false;
    }
    adoptRoot(wd, volume.device, volume.mountId, volume.inode);
    return true;
}

void InotifyTreeWatcher::adoptRoot(int wd, uint64_t device, uint64_t mountId, uint64_t inode) {
    rootWd_ = wd;
    rootDevice_ = device;
    rootMountId_ = mountId;
    treeIdentity_ = Identity{device, inode};
    remember(rootWd_, root_);
    enqueue(root_, false);
}

void InotifyTreeWatcher::unwatchTree() {
    // Watch numbers are handed out cyclically, so events still queued for these
    // find no folder and are skipped.
    for (const auto& [wd, path] : pathByWd_) ::inotify_rm_watch(inotifyFd_.get(), wd);
    pathByWd_.clear();
    wdByPath_.clear();
    pending_.clear();
    signalWork(false);
    rootWd_ = -1;
    treeIdentity_.reset();
}

void InotifyTreeWatcher::watchAncestors() {
    // A folder watched already keeps its watch (only its mask is set again), so
    // looking at an unchanged path queues nothing; watches on folders that left
    // the path go at the end.
    std::vector<int> previous = std::move(pathWds_);
    pathWds_.clear();
    waitingWd_ = -1;
    waitingName_.clear();
    for (size_t i = 0; i < ancestors_.size(); ++i) {
        const std::string& next = i + 1 < ancestors_.size() ? ancestors_[i + 1] : root_;
        // Each folder waits for the next name until the next folder's own watch
        // is on, so the path cannot change unseen in between.
        int wd = ::inotify_add_watch(pathFd_.get(), ancestors_[i].c_str(), waitingMask);
        if (wd < 0) {
            if (errno == ENOSPC) noteWatchLimit();
            break;  // gone meanwhile (the one above waits for it) or out of reach
        }
        if (waitingWd_ >= 0) {
            int same = ::inotify_add_watch(pathFd_.get(), ancestors_[i - 1].c_str(), ancestorMask);
            // Another folder there now: its predecessor's queued move says so.
            if (same >= 0 && same != waitingWd_) pathWds_.push_back(same);
        }
        pathWds_.push_back(wd);
        waitingWd_ = wd;
        waitingName_ = PathText::lastComponent(next);
        if (!isDirectory(next)) break;
    }
    for (int wd : previous)
        if (std::find(pathWds_.begin(), pathWds_.end(), wd) == pathWds_.end()) ::inotify_rm_watch(pathFd_.get(), wd);
}

void InotifyTreeWatcher::stopWaiting() {
    if (waitingWd_ < 0 || ancestors_.empty() || waitingWd_ != pathWds_.back() ||
        pathWds_.size() != ancestors_.size())
        return;
    // The root's own watch now tells when it goes.
    int same = ::inotify_add_watch(pathFd_.get(), ancestors_.back().c_str(), ancestorMask);
    if (same >= 0 && same != waitingWd_) pathWds_.push_back(same);
    waitingWd_ = -1;
    waitingName_.clear();
}

void InotifyTreeWatcher::noteWatchLimit() {
    if (!limitLogged_ && options_.log)
        options_.log("Tessik: the system's limit of inotify watches is reached; changes in some folders of " + root_ +
                     " will go unnoticed (see fs.inotify.max_user_watches)");
    limitLogged_ = true;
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
        if (::write(workFd_.get(), &value, sizeof value) != sizeof value) return;
    } else {
        if (::read(workFd_.get(), &value, sizeof value) != sizeof value) return;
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
        ::inotify_rm_watch(inotifyFd_.get(), it->second);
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
    if (pending_.empty()) return false;
    // The granted root is held for this slice only, so the realm's volume can
    // be unmounted between slices (D65). A root that is no longer the folder
    // whose tree is watched (the grant's, on the same mount) is a replaced one.
    UniqueFd rootFd;
    if (options_.granted) {
        VolumeId volume;
        rootFd = openGranted(root_, *options_.granted, volume);
        if (!rootFd || !treeIdentity_ || Identity{volume.device, volume.inode} != *treeIdentity_ ||
            volume.mountId != rootMountId_) {
            rootReplaced_ = true;
            return false;
        }
    }
    if (listingBuffer_.empty()) listingBuffer_.resize(listingBufferSize);
    for (size_t walked = 0; walked < options_.foldersPerSlice && !pending_.empty(); ++walked) {
        PendingFolder folder = std::move(pending_.back());
        pending_.pop_back();
        bool isRoot = folder.path == root_;
        if (!isRoot && isIgnored(folder.path)) continue;

        UniqueFd dir;
        if (rootFd) {
            // From the granted root, never through a link on the way.
            try {
                const auto relative = PathText::relativePath(folder.path, root_);
                if (!relative) continue;
                dir = openFolderBeneath(rootFd.get(), *relative, folder.path);
            } catch (const std::exception&) {
                continue;  // gone again, or reached only through a link
            }
        } else {
            dir.reset(::open(folder.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (isRoot ? 0 : O_NOFOLLOW)));
        }
        if (!dir) continue;  // gone again, or a link
        const int dirFd = dir.get();
        VolumeId volume;
        if (!volumeOf(dirFd, volume) || volume.device != rootDevice_ || volume.mountId != rootMountId_) {
            continue;
        }
        // The watch goes on before the listing, so nothing created in between is missed.
        // Through its descriptor the folder is named by a link of the system's
        // own, which must be followed: the folder was opened without any link.
        const std::string watched = rootFd ? procPathOf(dirFd) : folder.path;
        const uint32_t mask = isRoot ? rootMask : rootFd ? (folderMask & ~IN_DONT_FOLLOW) : folderMask;
        int wd = options_.addWatch(inotifyFd_.get(), watched.c_str(), mask);
        if (wd < 0) {
            int error = errno;
            if (error == ENOSPC) {
                noteWatchLimit();
                // Every further watch would fail as well.
                pending_.clear();
                break;
            }
            continue;
        }
        // Another folder took the root's path since its watch went on.
        if (isRoot && wd != rootWd_) rootReplaced_ = true;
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
    }
    signalWork(!pending_.empty());
    return changed;
}

bool InotifyTreeWatcher::readEvents() {
    bool changed = false;
    bool overflowed = false;
    alignas(inotify_event) char buffer[64 * 1024];
    for (int reads = 0; reads < maxReadsPerCall; ++reads) {
        ssize_t length = ::read(inotifyFd_.get(), buffer, sizeof buffer);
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
            bool isRoot = event->wd == rootWd_;
            if (event->mask & IN_IGNORED) {
                if (isRoot) rootReplaced_ = true;
                forget(event->wd);
                continue;
            }
            if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
                // Below the root the parent's event already told.
                if (isRoot) {
                    rootReplaced_ = true;
                    if (!isIgnored(root_)) changed = true;
                }
                continue;
            }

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
        if (rootWd_ >= 0) enqueue(root_, false);
    }
    return changed;
}

bool InotifyTreeWatcher::readPathEvents() {
    bool moved = false;
    alignas(inotify_event) char buffer[16 * 1024];
    for (int reads = 0; reads < maxReadsPerCall; ++reads) {
        ssize_t length = ::read(pathFd_.get(), buffer, sizeof buffer);
        if (length < 0 && errno == EINTR) continue;
        if (length <= 0) break;
        for (ssize_t offset = 0; offset < length;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + offset);
            offset += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                moved = true;
                continue;
            }
            if (std::find(pathWds_.begin(), pathWds_.end(), event->wd) == pathWds_.end()) continue;
            if (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED))
                moved = true;
            else if (event->wd == waitingWd_ && event->len && waitingName_ == event->name)
                moved = true;
        }
    }
    return moved;
}

bool InotifyTreeWatcher::followPath(bool pathMoved) {
    auto identityAtPath = [this]() -> std::optional<Identity> {
        if (options_.granted) {
            // Only the granted folder is the root; anything else at the path is no root.
            VolumeId volume;
            if (!openGranted(root_, *options_.granted, volume)) return std::nullopt;
            return Identity{volume.device, volume.inode};
        }
        struct statx sx;
        if (::statx(AT_FDCWD, root_.c_str(), AT_NO_AUTOMOUNT, STATX_TYPE | STATX_INO, &sx) != 0 ||
            !S_ISDIR(sx.stx_mode))
            return std::nullopt;
        return Identity{makedev(sx.stx_dev_major, sx.stx_dev_minor), sx.stx_ino};
    };
    bool replaced = std::exchange(rootReplaced_, false);
    // One look at the path per batch while the root is watched (a statx, or
    // with a grant an open and check that closes at once). A mount-table change
    // carries no event of its own, and while the root is missing one may have
    // put another folder above it, so then the path is looked at again.
    if (!replaced && !pathMoved && treeIdentity_ && identityAtPath() == treeIdentity_) return false;

    bool changed = false;
    // A path that keeps changing while it is looked at is looked at again, a
    // few times; whatever is watched then tells of the next change.
    for (int attempt = 0; attempt < 4; ++attempt) {
        watchAncestors();
        auto identity = identityAtPath();
        if (!replaced && identity && identity == treeIdentity_) {
            stopWaiting();
            break;
        }
        replaced = false;
        if (treeIdentity_ || rootWd_ >= 0) {
            unwatchTree();
            changed = true;
        }
        if (!identity) break;  // waits for the name to come back
        if (startTree()) {
            stopWaiting();
            changed = true;
            break;
        }
    }
    return changed && !isIgnored(root_);
}

bool InotifyTreeWatcher::processEvents() {
    bool changed = readEvents();
    bool pathMoved = readPathEvents();
    changed |= followPath(pathMoved);
    changed |= walkSlice();
    // The walk found another folder at the root's path: come back for it.
    if (rootReplaced_) signalWork(true);
    return changed;
}

}  // namespace tessik::platform
