#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <limits>
#include <memory>
#include <stop_token>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/file_url.h"
#include "foundation/unique_fd.h"
#include "scan/scan_engine.h"
#include "snapshots/scan_issue.h"
#include "snapshots/snapshot_entry.h"
#include "snapshots/snapshot_scanner.h"
#include "snapshots/snapshot_walk_store.h"

// The walk of a realm for a snapshot: the folder tree it lists on several
// threads and replays in the order of one depth-first walk.
namespace tessik::SnapshotWalk {

// A place in a folder's share of the final order: one of its items, or the
// block of everything below one of its subfolders.
constexpr uint32_t belowChild = 1;
constexpr uint32_t itemPlace(size_t item) { return static_cast<uint32_t>(item << 1); }
constexpr uint32_t childPlace(size_t child) { return static_cast<uint32_t>(child << 1 | belowChild); }

// A file with several links, met in a folder's listing; whether it carries
// its bytes is decided in walk order.
struct Link {
    uint64_t inode;
    int64_t bytes;
    uint32_t item;  // index in the folder's items, or noItem when the name is not recorded
};
constexpr uint32_t noItem = std::numeric_limits<uint32_t>::max();

struct Folder {
    enum State : uint8_t { waiting, listing, listed };
    // Seldom needed, so kept apart.
    struct Rare {
        std::exception_ptr error;
        std::vector<Link> links;
        std::vector<ScanIssue> issues;
    };

    // Its path below the root, in the walk's path storage with a NUL after
    // it; empty for the root.
    std::string_view relativePath;
    Folder* parent = nullptr;
    uint64_t inode = 0;  // as the parent's listing saw it
    std::unique_ptr<Folder[]> children;
    // Its recorded items, in the store of the thread that listed it.
    SnapshotEntry* items = nullptr;
    // Its items and the blocks below its subfolders, in their final order.
    std::unique_ptr<uint32_t[]> places;
    std::unique_ptr<Rare> rare;
    // The bytes of its own files; after the walk, of everything below it.
    int64_t bytes = 0;
    uint32_t itemCount = 0;
    uint32_t childCount = 0;
    uint32_t placeCount = 0;
    uint32_t itemInParent = noItem;  // its own entry; none for the root and names not recorded
    uint32_t pathsSeen = 0;
    uint32_t store = 0;         // which thread's store holds its items
    uint32_t firstInStore = 0;  // the index of its first item there
    std::atomic<uint32_t> unopenedChildren{0};
    // Open from its listing until every subfolder has been opened through it.
    UniqueFd fd;
    std::atomic<uint8_t> state{waiting};
    bool isRoot = false;
    bool recorded = true;  // false below a name that is not valid UTF-8
    // Names the folder-by-folder order cannot place (see orderPlaces).
    bool needsWholeOrder = false;

    Rare& rareParts() {
        if (!rare) rare = std::make_unique<Rare>();
        return *rare;
    }
    bool failed() const { return rare && rare->error; }
    std::string_view name() const {
        const size_t slash = relativePath.rfind('/');
        return slash == std::string_view::npos ? relativePath : relativePath.substr(slash + 1);
    }
    // An item's name: its path after the folder's own and a slash.
    std::string_view itemName(uint32_t item) const {
        return items[item].relativePath().substr(isRoot ? 0 : relativePath.size() + 1);
    }
};

// Lists the whole tree below `root` at `top` (on `workers` threads besides
// the caller's) and replays it in walk order; returns the folders that were
// listed, in that order. `direct`: the reader is the shared metadata reader,
// whose listing the walk makes itself, reading only what it keeps (no entry
// records, no attribute values but the screenshot flag). `stores` holds one
// store per listing thread (workers + 1). `rootFd` is the root, open: it is
// listed through that descriptor and never opened by its path. Throws FsError
// when the root cannot be listed, Cancelled once `stop` is set.
std::vector<Folder*> run(Folder& top, const SnapshotScanner::Reader& reader, bool direct, std::stop_token stop,
                         ScanEngine::Volume volume, const FileUrl& root, UniqueFd rootFd,
                         std::vector<SnapshotWalkStore>& stores,
                         unsigned workers, const SnapshotScanner::Progress& progress, std::vector<ScanIssue>& issues);

// Frees a folder tree without recursion, so a deep tree cannot exhaust the stack.
struct Dismantle {
    Folder& root;
    ~Dismantle() { now(); }
    void now() {
        std::vector<std::unique_ptr<Folder[]>> doomed;
        doomed.push_back(std::move(root.children));
        std::vector<uint32_t> counts{std::exchange(root.childCount, 0)};
        while (!doomed.empty()) {
            std::unique_ptr<Folder[]> folders = std::move(doomed.back());
            const uint32_t count = counts.back();
            doomed.pop_back();
            counts.pop_back();
            for (uint32_t i = 0; i < count; ++i) {
                if (!folders[i].children) continue;
                doomed.push_back(std::move(folders[i].children));
                counts.push_back(folders[i].childCount);
            }
        }
    }
};

}  // namespace tessik::SnapshotWalk
