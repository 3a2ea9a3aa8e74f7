#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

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
// folder not yet walked go unnoticed until it is.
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
    };

    // Watches `root` (followed if it is a link: the user granted that folder)
    // and the first slice of folders below it at once; the rest follow from
    // processEvents(). Throws FsError
    // when inotify cannot be set up or the root itself cannot be watched.
    InotifyTreeWatcher(std::string root, Options options);
    ~InotifyTreeWatcher();
    InotifyTreeWatcher(const InotifyTreeWatcher&) = delete;
    InotifyTreeWatcher& operator=(const InotifyTreeWatcher&) = delete;

    int fd() const { return epollFd_; }
    const std::string& root() const { return root_; }
    // Reads what is pending and walks the next slice of folders, without
    // blocking; true when any of it is a change. A lost queue (overflow) counts
    // as a change, and the tree is walked again so folders whose creation was
    // lost get their watches. A new folder that already has contents counts as a change.
    bool processEvents();

    size_t watchCount() const { return pathByWd_.size(); }
    // Folders still to be walked; none once the tree is fully watched.
    size_t pendingFolders() const { return pending_.size(); }
    bool reachedWatchLimit() const { return limitLogged_; }

private:
    struct PendingFolder {
        std::string path;
        bool isNew;  // appeared after the start: contents found in it are a change
    };

    bool readEvents();
    bool walkSlice();
    void enqueue(std::string path, bool isNew);
    void dropTree(const std::string& top);
    void remember(int wd, const std::string& path);
    void forget(int wd);
    bool isIgnored(const std::string& path) const;
    void signalWork(bool pending);

    std::string root_;
    Options options_;
    int inotifyFd_ = -1;
    int epollFd_ = -1;
    int workFd_ = -1;
    bool workSignalled_ = false;
    int rootWd_ = -1;
    uint64_t rootDevice_ = 0;
    uint64_t rootMountId_ = 0;
    bool limitLogged_ = false;
    std::vector<PendingFolder> pending_;
    std::unordered_map<int, std::string> pathByWd_;
    std::map<std::string, int> wdByPath_;
    std::vector<char> listingBuffer_;
};

}  // namespace tessik::platform
