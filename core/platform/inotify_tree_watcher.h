#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/unique_fd.h"
#include "platform/realm_root.h"

namespace tessik::platform {

// Watches every folder of a tree on the tree's own volume with inotify and
// tells, batch by batch, whether anything changed the tree's contents: items
// created, deleted or moved, files closed after writing, attributes changed.
// Reading files and listing folders are not changes. Folders that appear are
// watched at once, folders that go are dropped, symbolic links are never
// followed below the root, and nothing inside an ignored prefix is watched or
// reported. It never calls back: the owner polls fd() and calls
// processEvents() on its own thread whenever fd() is readable.
//
// The folders are walked a slice at a time, the first slice at once and the
// rest from processEvents(), so a large tree never holds the owner's thread for
// long; fd() stays readable while folders wait to be walked, and changes in a
// folder not yet walked go unnoticed until it is. Nothing under the root stays
// open between slices (inotify watches do not keep a volume busy, an open
// descriptor would), so the realm's volume can be unmounted while it is watched.
//
// inotify watches folders, not paths, yet a realm is a path: when the root is
// removed, moved away or replaced (restored from a backup, cloned again, its
// volume unmounted and mounted again), the watcher drops the old tree, waits on
// the nearest folder above that still exists for the missing name to come
// back, and then watches the new tree from scratch. Each of these steps is one
// change. The folders above the root are watched for their own moves and
// removals only, and the mount table for mounts, so none of that costs a
// wake-up per change beside the realm. A root missing at the start is waited
// for in the same way.
//
// Whether the folder at the path is the root is decided by RealmRoot::hold
// alone. Only something else standing there (nothing, a file, another folder
// or a link to one) drops the tree. A root that cannot be opened for a while
// (unreadable, no descriptor left, an I/O error) keeps what is watched and is
// looked at again on the next event, or after a short retry delay that grows
// while the failure lasts.
class InotifyTreeWatcher {
public:
    struct Options {
        // Absolute paths (the application's data folder, the Trash folders)
        // whose events are not changes; compared bytewise at "/" boundaries.
        std::vector<std::string> ignoredPrefixes;
        // Receives a line when the system's watch limit is first reached.
        std::function<void(const std::string&)> log;
        // inotify_add_watch, replaceable so the limit can be exercised.
        std::function<int(int fd, const char* path, uint32_t mask)> addWatch;
        // Folders walked at once and per call of processEvents().
        size_t foldersPerSlice = 512;
        // The granted folder: only it is watched as the root. Another folder,
        // or a link to one, at the root's path counts as the root missing.
        // Each slice of the walk opens the root and checks it again (the
        // granted folder, and the one whose tree is watched), and reaches
        // every folder of the slice from that descriptor, so nothing outside
        // the granted folder is ever watched or listed. Without it, whatever
        // folder stands at the path is the root.
        std::optional<GrantedIdentity> granted;
        // Seconds before a root that could not be opened is looked at again;
        // doubled at each further failure while it lasts, up to 64 times as
        // long. A failure after a look or a walk that went through starts
        // again from this.
        double retryDelay = 1.0;
    };

    // Watches `root` (followed if it is a link: the user granted that folder)
    // and the first slice of folders below it at once; the rest follow from
    // processEvents(). A root that is not there yet, or cannot be opened yet,
    // is waited for. Throws FsError only when inotify cannot be set up.
    InotifyTreeWatcher(std::string root, Options options);
    ~InotifyTreeWatcher();
    InotifyTreeWatcher(const InotifyTreeWatcher&) = delete;
    InotifyTreeWatcher& operator=(const InotifyTreeWatcher&) = delete;

    int fd() const { return epollFd_.get(); }
    const std::string& root() const { return root_; }
    // Reads what is pending and walks the next slice of folders, without
    // blocking; true when any of it is a change. A lost queue (overflow) counts
    // as a change, and the tree is walked again so folders whose creation was
    // lost get their watches. A new folder that already has contents counts as a change.
    bool processEvents();

    // Folders of the tree watched now (not counting those above the root).
    size_t watchCount() const { return pathByWd_.size(); }
    // Whether the root stands at its path, opened at the last look, and is
    // watched; false while the watcher waits for it to come back or to open.
    bool isWatchingRoot() const { return rootWd_ >= 0 && !rootUnreachable_; }
    // Folders still to be walked; none once the tree is fully watched.
    size_t pendingFolders() const { return pending_.size(); }
    bool reachedWatchLimit() const { return limitLogged_; }

private:
    struct PendingFolder {
        std::string path;
        bool isNew;  // appeared after the start: contents found in it are a change
    };

    struct Identity {
        uint64_t device = 0;
        uint64_t inode = 0;
        bool operator==(const Identity&) const = default;
    };

    // What stands at the root's path now, by RealmRoot::hold.
    struct RootLook {
        enum class State { held, absent, other, unreachable };
        State state = State::unreachable;
        RealmRoot root;  // held when state is held
        Identity identity;
        uint64_t mountId = 0;
    };

    bool readEvents();
    bool readPathEvents();
    bool readRetryTimer();
    bool followPath(bool pathMoved);
    RootLook lookAtRoot() const;
    bool startTree(const RootLook& look);
    // Takes the folder watched as `wd` as the root and queues it to be walked.
    void adoptRoot(int wd, const RootLook& look);
    void unwatchTree();
    void watchAncestors();
    void stopWaiting();
    void noteWatchLimit();
    // The root could not be opened: it is looked at again after the retry delay.
    void noteUnreachable();
    void scheduleRetry();
    void cancelRetry();
    bool walkSlice();
    void enqueue(std::string path, bool isNew);
    void dropTree(const std::string& top);
    void remember(int wd, const std::string& path);
    void forget(int wd);
    bool isIgnored(const std::string& path) const;
    void signalWork(bool pending);

    std::string root_;
    Options options_;
    UniqueFd inotifyFd_;
    UniqueFd epollFd_;
    UniqueFd workFd_;
    bool workSignalled_ = false;
    // Made with the watcher, so a retry needs no descriptor when none is left.
    UniqueFd retryFd_;
    bool retryArmed_ = false;
    int retries_ = 0;
    bool rootUnreachable_ = false;
    int rootWd_ = -1;
    uint64_t rootDevice_ = 0;
    uint64_t rootMountId_ = 0;
    bool limitLogged_ = false;

    // Following the path: the folder watched at it, the root's own move,
    // removal or unmount seen since the last look, the folders above it
    // (outermost first) watched on their own instance, and the one among them
    // that waits for the next name to appear.
    std::optional<Identity> treeIdentity_;
    bool rootReplaced_ = false;
    UniqueFd pathFd_;
    UniqueFd mountsFd_;
    std::vector<std::string> ancestors_;
    std::vector<int> pathWds_;
    int waitingWd_ = -1;
    std::string waitingName_;
    std::vector<PendingFolder> pending_;
    std::unordered_map<int, std::string> pathByWd_;
    std::map<std::string, int> wdByPath_;
    std::vector<char> listingBuffer_;
};

}  // namespace tessik::platform
