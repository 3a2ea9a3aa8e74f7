// Sets up the inotify tree watcher over a folder tree and prints how many
// watches it took, how long until the whole tree was watched, how long the
// owner's thread was held at most at a time (best and median of five runs),
// and how long one batch of events takes to read after a change at the bottom.
// Usage: watch_setup ROOT [--make N] [--granted]
//   --make N: first make ROOT (which must not exist) as a tree of N folders,
//             ten per folder with two small files each, and delete it afterwards.
//   --granted: watch ROOT as Stand Guard watches a realm, with the identity its
//              grant records: only that folder is the root, and every folder
//              is reached from the root's descriptor.
#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "foundation/file_url.h"
#include "platform/folder_bookmark.h"
#include "platform/inotify_tree_watcher.h"

namespace {

using Clock = std::chrono::steady_clock;

double millis(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

bool touch(const std::string& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// Breadth first, ten children per folder, until `count` folders exist below root.
bool makeTree(const std::string& root, long count, std::string& deepest) {
    if (::mkdir(root.c_str(), 0755) != 0) {
        std::perror(root.c_str());
        return false;
    }
    std::vector<std::string> level{root};
    long made = 0;
    while (made < count) {
        std::vector<std::string> next;
        for (const auto& parent : level) {
            for (int i = 0; i < 10 && made < count; ++i, ++made) {
                std::string dir = parent + "/d" + std::to_string(i);
                if (::mkdir(dir.c_str(), 0755) != 0 || !touch(dir + "/a.txt") || !touch(dir + "/b.txt")) {
                    std::perror(dir.c_str());
                    return false;
                }
                next.push_back(dir);
            }
            if (made >= count) break;
        }
        level.swap(next);
    }
    deepest = level.empty() ? root : level.back();
    return true;
}

int removeEntry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

long procValue(const char* path) {
    std::ifstream in(path);
    long v = -1;
    in >> v;
    return v;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s ROOT [--make N] [--granted]\n", argv[0]);
        return 2;
    }
    std::string root = argv[1];
    long make = 0;
    bool granted = false;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--make") == 0 && i + 1 < argc) make = std::atol(argv[++i]);
        else if (std::strcmp(argv[i], "--granted") == 0) granted = true;
    }

    std::string deepest = root;
    if (make > 0) {
        struct stat st;
        if (::lstat(root.c_str(), &st) == 0) {
            std::fprintf(stderr, "%s exists; --make wants a new folder\n", root.c_str());
            return 2;
        }
        auto t0 = Clock::now();
        if (!makeTree(root, make, deepest)) return 1;
        std::printf("made %ld folders (%ld files) in %.0f ms\n", make, 2 * make, millis(t0, Clock::now()));
    }
    std::printf("fs.inotify.max_user_watches = %ld\n", procValue("/proc/sys/fs/inotify/max_user_watches"));
    std::optional<tessik::platform::GrantedIdentity> identity;
    if (granted) {
        const tessik::FileUrl url = tessik::FileUrl::fromPath(root, true);
        identity = tessik::platform::FolderBookmark::identity(tessik::platform::FolderBookmark::make(url));
        std::printf("watched as a granted realm\n");
    }

    std::vector<double> totals, firsts, longestCalls;
    size_t watches = 0, calls = 0;
    bool limit = false;
    for (int run = 0; run < 5; ++run) {
        tessik::platform::InotifyTreeWatcher::Options options;
        options.log = [](const std::string& line) { std::printf("log: %s\n", line.c_str()); };
        options.granted = identity;
        auto t0 = Clock::now();
        tessik::platform::InotifyTreeWatcher watcher(root, options);
        auto t1 = Clock::now();
        firsts.push_back(millis(t0, t1));
        // The rest is walked from the event loop, a slice per readable.
        double longest = 0;
        calls = 0;
        pollfd p{watcher.fd(), POLLIN, 0};
        while (watcher.pendingFolders() > 0 && ::poll(&p, 1, 0) == 1) {
            auto c0 = Clock::now();
            watcher.processEvents();
            longest = std::max(longest, millis(c0, Clock::now()));
            ++calls;
        }
        totals.push_back(millis(t0, Clock::now()));
        longestCalls.push_back(longest);
        watches = watcher.watchCount();
        limit = watcher.reachedWatchLimit();
        if (run == 0 && make > 0) {
            // One change at the bottom of the tree, read back as one batch.
            touch(deepest + "/new.txt");
            auto c0 = Clock::now();
            bool changed = ::poll(&p, 1, 1000) == 1 && watcher.processEvents();
            std::printf("change at %s: %s, read in %.3f ms\n", deepest.c_str() + root.size(),
                        changed ? "reported" : "NOT reported", millis(c0, Clock::now()));
        }
    }
    auto summary = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        char text[64];
        std::snprintf(text, sizeof text, "best %.1f ms, median %.1f ms", v.front(), v[v.size() / 2]);
        return std::string(text);
    };
    std::printf("watches: %zu%s\n", watches, limit ? " (watch limit reached)" : "");
    std::printf("whole tree watched: %s over %zu runs\n", summary(totals).c_str(), totals.size());
    std::printf("first slice (before the constructor returns): %s\n", summary(firsts).c_str());
    std::printf("then %zu slices from the loop; longest slice: %s\n", calls, summary(longestCalls).c_str());
    long kb = 0;
    {
        std::ifstream status("/proc/self/status");
        std::string key;
        while (status >> key)
            if (key == "VmHWM:") {
                status >> kb;
                break;
            }
    }
    std::printf("peak resident memory of this process: %ld KiB\n", kb);

    if (make > 0) {
        auto t0 = Clock::now();
        if (::nftw(root.c_str(), removeEntry, 64, FTW_DEPTH | FTW_PHYS) != 0) std::perror("remove");
        std::printf("removed the tree in %.0f ms\n", millis(t0, Clock::now()));
    }
    return 0;
}
