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
// processEvents() on its own thread.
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
    };

    // Watches `root` (followed if it is a link: the user granted that folder)
    // and every folder below it. Throws FsError when inotify cannot be set up or
    // the root itself cannot be watched.
    InotifyTreeWatcher(std::string root, Options options);
    ~InotifyTreeWatcher();
    InotifyTreeWatcher(const InotifyTreeWatcher&) = delete;
    InotifyTreeWatcher& operator=(const InotifyTreeWatcher&) = delete;

    int fd() const { return fd_; }
    const std::string& root() const { return root_; }
    // Reads what is pending without blocking; true when any of it is a change.
    // A lost queue (overflow) counts as a change, and the tree is walked again
    // so folders whose creation was lost get their watches.
    bool processEvents();

    size_t watchCount() const { return pathByWd_.size(); }
    bool reachedWatchLimit() const { return limitLogged_; }

private:
    // Watches `top` and the folders below it; true when any folder it listed had contents.
    bool addTree(const std::string& top);
    void dropTree(const std::string& top);
    void remember(int wd, const std::string& path);
    void forget(int wd);
    bool isIgnored(const std::string& path) const;

    std::string root_;
    Options options_;
    int fd_ = -1;
    int rootWd_ = -1;
    uint64_t rootDevice_ = 0;
    uint64_t rootMountId_ = 0;
    bool limitLogged_ = false;
    std::unordered_map<int, std::string> pathByWd_;
    std::map<std::string, int> wdByPath_;
};

}  // namespace tessik::platform
