#include "platform/inotify_tree_watcher.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/timerfd.h>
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
// Below the root each folder is watched through the descriptor it was opened
// by, without any link (its system link must be followed). The root also
// reports its own removal.
constexpr uint32_t folderMask = contentEvents;
constexpr uint32_t rootMask = contentEvents | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// Folders above the root: their own move or removal, and for the one waiting
// for the next name, that name appearing.
constexpr uint32_t ancestorMask = IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// Attributes too: a folder made readable again tells only so.
constexpr uint32_t waitingMask = ancestorMask | IN_CREATE | IN_MOVED_TO | IN_ATTRIB;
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
    if (!inotifyFd_) fail(errno);
    pathFd_.reset(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    if (!pathFd_) fail(errno);
    workFd_.reset(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (!workFd_) fail(errno);
    retryFd_.reset(::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC));
    if (!retryFd_) fail(errno);
    epollFd_.reset(::epoll_create1(EPOLL_CLOEXEC));
    if (!epollFd_) fail(errno);
    for (int fd : {inotifyFd_.get(), pathFd_.get(), workFd_.get(), retryFd_.get()}) {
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
    // The folders above first, so a root removed right after is waited for,
    // and a root not there yet (its drive not mounted) is waited for as well.
    watchAncestors();
    RootLook look = lookAtRoot();
    if (look.state == RootLook::State::held && startTree(look)) stopWaiting();
    else if (look.state == RootLook::State::unreachable || look.state == RootLook::State::held)
        noteUnreachable();
    // A realm of a few hundred folders is fully watched before the owner goes on.
    walkSlice();
}

InotifyTreeWatcher::~InotifyTreeWatcher() = default;

// The folder as inotify can be told to watch it: by its open descriptor.
static std::string procPathOf(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

InotifyTreeWatcher::RootLook InotifyTreeWatcher::lookAtRoot() const {
    RootLook look;
    try {
        look.root = RealmRoot::hold(FileUrl::fromPath(root_, true), options_.granted);
        VolumeId volume;
        if (!volumeOf(look.root.fd(), volume)) return look;
        look.state = RootLook::State::held;
        look.identity = Identity{volume.device, volume.inode};
        look.mountId = volume.mountId;
    } catch (const RootChangedError&) {
        look.state = RootLook::State::other;
    } catch (const FsError&) {
        // Absent only when no folder stands at the path; one that stands there
        // and does not open now (unreadable, no descriptor left) is still the root.
        struct stat st;
        if (::stat(root_.c_str(), &st) != 0 ? (errno == ENOENT || errno == ENOTDIR || errno == ELOOP)
                                             : !S_ISDIR(st.st_mode))
            look.state = RootLook::State::absent;
    }
    return look;
}

bool InotifyTreeWatcher::startTree(const RootLook& look) {
    // Held and checked first, then watched through that very descriptor:
    // whatever takes the path meanwhile is never watched (and the waiting
    // folder above tells of it). The descriptor closes with the look; each
    // slice of the walk holds the root again.
    int wd = options_.addWatch(inotifyFd_.get(), procPathOf(look.root.fd()).c_str(), rootMask);
    if (wd < 0) {
        if (errno == ENOSPC) noteWatchLimit();
        return false;
    }
    adoptRoot(wd, look);
    return true;
}

void InotifyTreeWatcher::adoptRoot(int wd, const RootLook& look) {
    rootWd_ = wd;
    rootDevice_ = look.identity.device;
    rootMountId_ = look.mountId;
    treeIdentity_ = look.identity;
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

void InotifyTreeWatcher::noteUnreachable() {
    rootUnreachable_ = true;
    scheduleRetry();
}

void InotifyTreeWatcher::scheduleRetry() {
    if (retryArmed_) return;
    const double delay = std::max(options_.retryDelay, 0.001) * double(1 << std::min(retries_, 6));
    ++retries_;
    itimerspec spec{};
    spec.it_value.tv_sec = static_cast<time_t>(delay);
    spec.it_value.tv_nsec = static_cast<long>((delay - double(spec.it_value.tv_sec)) * 1e9);
    if (spec.it_value.tv_sec == 0 && spec.it_value.tv_nsec == 0) spec.it_value.tv_nsec = 1;
    if (::timerfd_settime(retryFd_.get(), 0, &spec, nullptr) != 0) return;
    retryArmed_ = true;
    // Nothing is walked until then: the work waits for the retry.
    signalWork(false);
}

void InotifyTreeWatcher::cancelRetry() {
    rootUnreachable_ = false;
    retries_ = 0;
    if (!retryArmed_) return;
    itimerspec off{};
    ::timerfd_settime(retryFd_.get(), 0, &off, nullptr);
    uint64_t expirations;
    while (::read(retryFd_.get(), &expirations, sizeof expirations) > 0) {
    }
    retryArmed_ = false;
}

bool InotifyTreeWatcher::readRetryTimer() {
    uint64_t expirations = 0;
    if (::read(retryFd_.get(), &expirations, sizeof expirations) != sizeof expirations) return false;
    retryArmed_ = false;
    return true;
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
    bool shortage = false;
    if (pending_.empty() || retryArmed_) return false;
    // The root is held for this slice only, so the realm's volume can be
    // unmounted between slices (D65). A root that is no longer the folder
    // whose tree is watched (the grant's, on the same mount) is a replaced one.
    const RootLook look = lookAtRoot();
    if (look.state == RootLook::State::unreachable) {
        noteUnreachable();
        return false;
    }
    if (look.state != RootLook::State::held || !treeIdentity_ || look.identity != *treeIdentity_ ||
        look.mountId != rootMountId_) {
        rootReplaced_ = true;
        return false;
    }
    const int rootFd = look.root.fd();
    if (listingBuffer_.empty()) listingBuffer_.resize(listingBufferSize);
    for (size_t walked = 0; walked < options_.foldersPerSlice && !pending_.empty(); ++walked) {
        PendingFolder folder = std::move(pending_.back());
        pending_.pop_back();
        bool isRoot = folder.path == root_;
        if (!isRoot && isIgnored(folder.path)) continue;

        // From the held root, never through a link on the way.
        const auto relative = PathText::relativePath(folder.path, root_);
        if (!relative) continue;
        UniqueFd dir;
        try {
            dir = openFolderBeneath(rootFd, *relative, folder.path);
        } catch (const FsError& error) {
            if (!error.isShortage()) continue;  // gone again, or unreadable
            // No descriptor left for now: this folder and the rest wait for the retry.
            pending_.push_back(std::move(folder));
            scheduleRetry();
            shortage = true;
            break;
        } catch (const std::exception&) {
            continue;  // reached only through a link
        }
        const int dirFd = dir.get();
        VolumeId volume;
        if (!volumeOf(dirFd, volume) || volume.device != rootDevice_ || volume.mountId != rootMountId_) {
            continue;
        }
        // The watch goes on before the listing, so nothing created in between is missed.
        // Through its descriptor the folder is named by a link of the system's
        // own, which must be followed: the folder was opened without any link.
        const std::string watched = procPathOf(dirFd);
        const uint32_t mask = isRoot ? rootMask : folderMask;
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
    // The shortage is over: the next one starts again from the first delay.
    if (!shortage) retries_ = 0;
    signalWork(!pending_.empty() && !retryArmed_);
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
    using State = RootLook::State;
    bool replaced = std::exchange(rootReplaced_, false);
    // One look at the path per batch while the root is watched (an open and
    // check that closes at once). A mount-table change carries no event of its
    // own, and while the root is missing one may have put another folder above
    // it, so then the path is looked at again.
    if (!replaced && !pathMoved && treeIdentity_ && !rootUnreachable_) {
        const RootLook look = lookAtRoot();
        if (look.state == State::held && look.identity == *treeIdentity_) return false;
        if (look.state == State::unreachable) {
            // What is watched stays watched; whether it is still the root is told later.
            noteUnreachable();
            return false;
        }
    }

    bool changed = false;
    // A path that keeps changing while it is looked at is looked at again, a
    // few times; whatever is watched then tells of the next change.
    for (int attempt = 0; attempt < 4; ++attempt) {
        watchAncestors();
        const RootLook look = lookAtRoot();
        if (look.state == State::unreachable) {
            // Nothing can be told of the path now: what is watched stays
            // watched, and the path is looked at again soon.
            rootReplaced_ = replaced;
            noteUnreachable();
            break;
        }
        cancelRetry();
        if (!replaced && look.state == State::held && look.identity == treeIdentity_) {
            stopWaiting();
            break;
        }
        replaced = false;
        if (treeIdentity_ || rootWd_ >= 0) {
            unwatchTree();
            changed = true;
        }
        // Nothing there, or not the root: waits for the path to change.
        if (look.state != State::held) break;
        if (startTree(look)) {
            stopWaiting();
            changed = true;
            break;
        }
        // No watch could be added (none left, say): tried again later.
        noteUnreachable();
        break;
    }
    return changed && !isIgnored(root_);
}

bool InotifyTreeWatcher::processEvents() {
    const bool retryDue = readRetryTimer();
    bool changed = readEvents();
    bool pathMoved = readPathEvents();
    changed |= followPath(pathMoved || (retryDue && rootUnreachable_));
    changed |= walkSlice();
    // The walk found another folder at the root's path: come back for it,
    // unless a retry is due anyway.
    if (rootReplaced_ && !retryArmed_) signalWork(true);
    return changed;
}

}  // namespace tessik::platform
