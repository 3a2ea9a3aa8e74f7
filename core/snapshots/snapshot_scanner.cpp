#include "snapshots/snapshot_scanner.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <unordered_set>
#include <utility>

#include "foundation/parallel_work.h"
#include "foundation/saturating.h"
#include "foundation/text.h"
#include "platform/listing.h"
#include "foundation/unique_fd.h"
#include "scan/metadata_reader.h"
#include "scan/scan_engine.h"

namespace tessik {

namespace {

constexpr auto progressInterval = std::chrono::milliseconds(100);
constexpr int cocoaNoSuchFile = 4;

// Memory mapped for one purpose and given back to the system as soon as it
// is dropped (the heap would keep it), so the peak of a walk stays low.
class MappedBlock {
public:
    explicit MappedBlock(size_t size) : size_(size) {
        void* p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) throw std::bad_alloc();
        data_ = static_cast<char*>(p);
    }
    MappedBlock(MappedBlock&& other) noexcept : data_(std::exchange(other.data_, nullptr)), size_(other.size_) {}
    MappedBlock& operator=(MappedBlock&&) = delete;
    ~MappedBlock() {
        if (data_) ::munmap(data_, size_);
    }
    char* data() const { return data_; }

private:
    char* data_;
    size_t size_;
};

// Sort keys of one thread, packed back to back (a 4-byte length, then the
// bytes), so millions of them cost one mapping per megabyte.
class KeyArena {
public:
    const char* add(std::string_view key) {
        size_t need = sizeof(uint32_t) + key.size();
        if (chunks_.empty() || capacity_ - used_ < need) {
            capacity_ = std::max(chunkSize, need);
            chunks_.emplace_back(capacity_);
            used_ = 0;
        }
        char* at = chunks_.back().data() + used_;
        auto length = static_cast<uint32_t>(key.size());
        std::memcpy(at, &length, sizeof length);
        std::memcpy(at + sizeof length, key.data(), key.size());
        used_ += need;
        return at;
    }

    static std::string_view view(const char* at) {
        uint32_t length;
        std::memcpy(&length, at, sizeof length);
        return {at + sizeof length, length};
    }

private:
    static constexpr size_t chunkSize = 1 << 20;
    std::vector<MappedBlock> chunks_;
    size_t capacity_ = 0;
    size_t used_ = 0;
};

// One recorded item of a folder, kept small while the walk runs: its name
// lives in the folder's name buffer, its path is built only at the end. Its
// collation key is computed here, while other threads wait on the disk.
struct Item {
    int64_t size;
    double modified;  // seconds since the reference date; NaN when absent
    const char* key;  // in a KeyArena
    uint32_t nameOffset;
    uint16_t nameLength;
    FileKind::Value kind;
    bool isDirectory;
};
static_assert(sizeof(Item) == 32);

// A file with several links, met in a folder's listing; whether it carries
// its bytes is decided in walk order.
struct Link {
    uint64_t inode;
    int64_t bytes;
    uint32_t item;  // index in the folder's items, or noItem when the name is not recorded
};
constexpr uint32_t noItem = std::numeric_limits<uint32_t>::max();

struct Folder {
    enum State : int { waiting, listing, listed };

    FileUrl url;  // dropped once listed
    std::string relativePath;
    Folder* parent = nullptr;
    uint64_t inode = 0;  // as the parent's listing saw it
    // Open from its listing until every subfolder has been opened through it.
    UniqueFd fd;
    std::atomic<size_t> unopenedChildren{0};
    uint32_t itemInParent = noItem;  // its own entry; none for the root and names not recorded
    bool isRoot = false;
    bool recorded = true;  // false below a name that is not valid UTF-8
    std::atomic<int> state{waiting};

    // Filled by whichever thread lists the folder.
    std::exception_ptr error;
    std::string names;
    std::vector<Item> items;
    std::vector<std::unique_ptr<Folder>> children;
    std::vector<Link> links;
    std::vector<ScanIssue> issues;
    int64_t pathsSeen = 0;
    int64_t ownBytes = 0;

    int64_t total = 0;
    size_t firstIndex = 0;  // of its items in the snapshot, before sorting
};

class Walk {
public:
    // `arenas` holds one key arena per thread (workers + 1) and must outlive
    // the sort that follows the walk.
    Walk(const SnapshotScanner::Reader& reader, std::vector<KeyArena>& arenas, std::stop_token stop,
         ScanEngine::Volume volume)
        : reader_(reader), stop_(std::move(stop)), volume_(volume), arenas_(arenas) {}

    ~Walk() { stopWorkers(); }

    // Lists the whole tree below `root` (on `workers` threads besides this
    // one) and replays it in walk order; returns the folders that were
    // listed, in that order.
    std::vector<Folder*> run(Folder& root, unsigned workers, const SnapshotScanner::Progress& progress,
                             std::vector<ScanIssue>& issues) {
        for (unsigned i = 0; i < workers; ++i) workers_.emplace_back([this, i] { work(arenas_[i + 1]); });

        std::vector<Folder*> order;
        std::vector<Folder*> pending{&root};
        std::unordered_set<SnapshotHardLinkKey, HardLinkKeyHash> counted;
        int64_t pathsSeen = 0;
        std::optional<std::chrono::steady_clock::time_point> lastReport;

        while (!pending.empty()) {
            Folder* folder = pending.back();
            pending.pop_back();
            if (stop_.stop_requested()) throw Cancelled();
            int expected = Folder::waiting;
            if (folder->state.compare_exchange_strong(expected, Folder::listing)) {
                list(*folder, arenas_[0]);
            } else {
                std::unique_lock lock(mutex_);
                listedCv_.wait(lock, [&] { return folder->state.load(std::memory_order_acquire) == Folder::listed; });
            }
            if (stop_.stop_requested()) throw Cancelled();
            if (failed_.load(std::memory_order_acquire)) {
                std::lock_guard lock(mutex_);
                std::rethrow_exception(fatal_);
            }

            if (folder->error) {
                if (folder->isRoot) std::rethrow_exception(folder->error);
                if (folder->recorded) issues.push_back({folder->relativePath, reasonFor(folder->error)});
                continue;
            }
            order.push_back(folder);
            pathsSeen += folder->pathsSeen;
            for (const Link& link : folder->links) {
                if (counted.insert(SnapshotHardLinkKey{volume_.device, link.inode}).second)
                    folder->ownBytes = saturatingAdd(folder->ownBytes, link.bytes);
                else if (link.item != noItem)
                    folder->items[link.item].size = 0;
            }
            folder->links = {};
            for (auto& issue : folder->issues) issues.push_back(std::move(issue));
            folder->issues = {};
            for (auto& child : folder->children) pending.push_back(child.get());

            if (progress) {
                auto now = std::chrono::steady_clock::now();
                if (!lastReport || now - *lastReport >= progressInterval) {
                    lastReport = now;
                    progress(pathsSeen, folder->relativePath);
                }
            }
        }
        stopWorkers();
        return order;
    }

private:
    static ScanIssue::Reason reasonFor(const std::exception_ptr& error) {
        try {
            std::rethrow_exception(error);
        } catch (const FsError& e) {
            return SnapshotScanner::issueReason(e);
        } catch (const Cancelled&) {
            throw;
        } catch (const std::bad_alloc&) {
            throw;
        } catch (...) {
            return ScanIssue::Reason::unreadable;
        }
    }

    bool shouldStop() const { return stop_.stop_requested() || quit_.load(std::memory_order_relaxed); }

    void work(KeyArena& arena) {
        std::unique_lock lock(mutex_);
        for (;;) {
            workCv_.wait(lock, [&] { return quit_ || !stack_.empty(); });
            if (quit_) return;
            Folder* folder = stack_.back();
            stack_.pop_back();
            int expected = Folder::waiting;
            if (!folder->state.compare_exchange_strong(expected, Folder::listing)) continue;
            lock.unlock();
            list(*folder, arena);
            lock.lock();
        }
    }

    void stopWorkers() {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        workCv_.notify_all();
        for (auto& t : workers_) t.join();
        workers_.clear();
    }

    // Opens a folder below the root through its parent's descriptor, never
    // following a link, and only when it is still the folder the parent's
    // listing showed: a folder swapped meanwhile for a link or another folder
    // is treated as gone, so nothing from outside the realm is recorded.
    platform::Directory open(Folder& folder) {
        if (folder.isRoot) return platform::Directory::open(folder.url.path());
        Folder& parent = *folder.parent;
        const platform::FolderIdentity expected{volume_.device, volume_.mountID, folder.inode};
        auto done = [&] {
            if (parent.unopenedChildren.fetch_sub(1, std::memory_order_acq_rel) == 1) parent.fd.reset();
        };
        try {
            std::string_view name(folder.relativePath);
            if (size_t slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
            // Names come from a listing, so each ends where the path does.
            platform::Directory dir = parent.fd
                ? platform::Directory::openExpected(parent.fd.get(), name.data(), expected, folder.url.path())
                : platform::Directory::openExpected(AT_FDCWD, folder.url.path().c_str(), expected, folder.url.path());
            done();
            return dir;
        } catch (...) {
            done();
            throw;
        }
    }

    void list(Folder& folder, KeyArena& arena) {
        try {
            if (!shouldStop()) {
                std::vector<FileEntry> entries;
                platform::Directory dir = platform::Directory::adopt(-1, {});
                try {
                    dir = open(folder);
                    entries = reader_(FolderHandle(folder.url, dir.fd()));
                } catch (...) {
                    folder.error = std::current_exception();
                }
                folder.url = FileUrl();
                if (!folder.error) record(folder, entries, arena);
                if (!folder.children.empty()) folder.fd.reset(dir.release());
            }
        } catch (...) {
            std::lock_guard lock(mutex_);
            if (!fatal_) fatal_ = std::current_exception();
            failed_.store(true, std::memory_order_release);
        }
        {
            std::lock_guard lock(mutex_);
            for (auto& child : folder.children) stack_.push_back(child.get());
            folder.state.store(Folder::listed, std::memory_order_release);
        }
        for (size_t i = 0; i < folder.children.size() && i < workers_.size(); ++i) workCv_.notify_one();
        listedCv_.notify_all();
    }

    static std::string childPath(const Folder& folder, std::string_view name) {
        if (folder.isRoot) return std::string(name);
        std::string path;
        path.reserve(folder.relativePath.size() + 1 + name.size());
        path.append(folder.relativePath).append(1, '/').append(name);
        return path;
    }

    void record(Folder& folder, std::vector<FileEntry>& entries, KeyArena& arena) {
        bool badName = false;
        std::vector<std::string> badRootNames;
        folder.items.reserve(entries.size());

        for (auto& e : entries) {
            if (shouldStop()) return;
            if (e.isSymlink) continue;
            ++folder.pathsSeen;
            const std::string& full = e.id.path();
            std::string_view name(full);
            if (size_t slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
            // A name that cannot go into the snapshot is not recorded, nor is
            // anything below it; its bytes still count for the folder.
            const bool validName = Text::isValidUtf8(name) && !name.empty() &&
                                   name.size() <= std::numeric_limits<uint16_t>::max();
            if (!validName) {
                badName = true;
                if (folder.isRoot) badRootNames.push_back(Text::replacingInvalidUtf8(name));
            }
            const bool recorded = folder.recorded && validName;

            if (!volume_.holds(e)) {
                if (recorded) folder.issues.push_back({childPath(folder, name), ScanIssue::Reason::differentFilesystem});
                continue;
            }
            uint32_t item = noItem;
            if (recorded) {
                item = static_cast<uint32_t>(folder.items.size());
                double modified = e.dateModified ? e.dateModified->timeIntervalSinceReferenceDate() : std::nan("");
                const char* key = arena.add(Text::standardSortKey(childPath(folder, name)));
                folder.items.push_back({e.isDirectory ? 0 : e.allocatedSize, modified, key,
                                        static_cast<uint32_t>(folder.names.size()),
                                        static_cast<uint16_t>(name.size()), e.kind, e.isDirectory});
                folder.names.append(name);
            }
            if (e.isDirectory) {
                auto child = std::make_unique<Folder>();
                child->relativePath = childPath(folder, name);
                child->parent = &folder;
                child->itemInParent = item;
                child->recorded = recorded;
                child->url = std::move(e.id);
                child->inode = e.inode;
                folder.children.push_back(std::move(child));
                folder.unopenedChildren.fetch_add(1, std::memory_order_relaxed);
            } else if (e.linkCount >= 2) {
                folder.links.push_back({e.inode, e.allocatedSize, item});
            } else {
                folder.ownBytes = saturatingAdd(folder.ownBytes, e.allocatedSize);
            }
        }
        folder.items.shrink_to_fit();
        folder.names.shrink_to_fit();

        if (badName && folder.recorded) {
            if (!folder.isRoot) {
                folder.issues.push_back({folder.relativePath, ScanIssue::Reason::unreadable});
            } else {
                // The root has no path of its own to carry the issue, so each
                // such name gets one at its displayable form.
                std::sort(badRootNames.begin(), badRootNames.end());
                badRootNames.erase(std::unique(badRootNames.begin(), badRootNames.end()), badRootNames.end());
                for (auto& name : badRootNames) folder.issues.push_back({std::move(name), ScanIssue::Reason::unreadable});
            }
        }
    }

    const SnapshotScanner::Reader& reader_;
    std::stop_token stop_;
    ScanEngine::Volume volume_;
    std::vector<KeyArena>& arenas_;
    std::vector<std::thread> workers_;

    std::mutex mutex_;
    std::condition_variable workCv_;
    std::condition_variable listedCv_;
    std::vector<Folder*> stack_;
    std::atomic<bool> quit_{false};
    std::exception_ptr fatal_;  // a failure other than the listing's own, guarded by mutex_
    std::atomic<bool> failed_{false};
};

// Frees a folder tree without recursion, so a deep tree cannot exhaust the stack.
struct Dismantle {
    Folder& root;
    ~Dismantle() {
        std::vector<std::unique_ptr<Folder>> doomed = std::move(root.children);
        root.children.clear();
        while (!doomed.empty()) {
            std::unique_ptr<Folder> folder = std::move(doomed.back());
            doomed.pop_back();
            for (auto& child : folder->children) doomed.push_back(std::move(child));
            folder->children.clear();
        }
    }
};

// Where the items of the listed folders go in the snapshot before sorting:
// folder f's items take the indices from firstIndex on.
class ItemTable {
public:
    explicit ItemTable(const std::vector<Folder*>& order) : order_(order) {
        starts_.reserve(order.size());
        for (const Folder* folder : order) starts_.push_back(folder->firstIndex);
    }

    std::pair<const Folder*, const Item*> at(size_t index) const {
        size_t f = static_cast<size_t>(std::upper_bound(starts_.begin(), starts_.end(), index) - starts_.begin()) - 1;
        const Folder* folder = order_[f];
        return {folder, &folder->items[index - starts_[f]]};
    }

    static std::string_view name(const Folder& folder, const Item& item) {
        return {folder.names.data() + item.nameOffset, item.nameLength};
    }

    std::string path(size_t index) const {
        auto [folder, item] = at(index);
        std::string path;
        appendPath(path, *folder, name(*folder, *item));
        return path;
    }

    static void appendPath(std::string& out, const Folder& folder, std::string_view name) {
        if (!folder.isRoot) {
            out.reserve(folder.relativePath.size() + 1 + name.size());
            out.append(folder.relativePath).append(1, '/');
        }
        out.append(name);
    }

private:
    const std::vector<Folder*>& order_;
    std::vector<size_t> starts_;
};

struct SortItem {
    const char* key;
    uint32_t index;
};

// Sorts by collation key; two paths the collator calls equal are ordered by
// their bytes (rare, so their paths are built only then).
void parallelSort(SortItem* begin, SortItem* end, unsigned threads, const ItemTable& table) {
    constexpr ptrdiff_t serialBelow = 1 << 15;
    auto before = [&](const SortItem& a, const SortItem& b) {
        std::string_view ka = KeyArena::view(a.key), kb = KeyArena::view(b.key);
        int c = ka.compare(kb);
        if (c != 0) return c < 0;
        return table.path(a.index) < table.path(b.index);
    };
    if (threads <= 1 || end - begin < serialBelow) {
        std::sort(begin, end, before);
        return;
    }
    SortItem* middle = begin + (end - begin) / 2;
    std::exception_ptr leftError;
    {
        std::jthread left;
        try {
            left = std::jthread([=, &table, &leftError] {
                try {
                    parallelSort(begin, middle, threads / 2, table);
                } catch (...) {
                    leftError = std::current_exception();
                }
            });
        } catch (const std::system_error&) {
            std::sort(begin, end, before);
            return;
        }
        parallelSort(middle, end, threads - threads / 2, table);
    }
    if (leftError) std::rethrow_exception(leftError);
    std::inplace_merge(begin, middle, end, before);
}

}  // namespace

SnapshotScanner::SnapshotScanner(Reader reader, unsigned threads)
    : reader_(std::move(reader)), threads_(threads == 0 ? ParallelWork::limit() : threads) {}

SnapshotScanner::SnapshotScanner() : SnapshotScanner(MetadataReader::entries) {}

ScanIssue::Reason SnapshotScanner::issueReason(const FsError& error) {
    for (const FsError* e = &error; e; e = e->underlying()) {
        if (e->deniesPermission()) return ScanIssue::Reason::permissionDenied;
        if (e->isPosix(ENOENT)) return ScanIssue::Reason::disappeared;
        if (e->domain() == FsError::cocoaDomain && e->code() == cocoaNoSuchFile) return ScanIssue::Reason::disappeared;
    }
    return ScanIssue::Reason::unreadable;
}

void SnapshotScanner::addSize(int64_t bytes, std::string_view relativePath,
                              std::unordered_map<std::string, int64_t>& totals) {
    std::vector<std::string_view> pieces;
    size_t start = 0;
    while (start <= relativePath.size()) {
        size_t end = relativePath.find('/', start);
        if (end == std::string_view::npos) end = relativePath.size();
        if (end > start) pieces.push_back(relativePath.substr(start, end - start));
        start = end + 1;
    }
    std::string ancestor;
    for (size_t k = 0; k + 1 < pieces.size(); ++k) {
        if (k > 0) ancestor += '/';
        ancestor.append(pieces[k]);
        int64_t& total = totals[ancestor];
        total = saturatingAdd(total, bytes);
    }
}

ScanSnapshot SnapshotScanner::scan(const FileUrl& root, Date capturedAt, std::stop_token stop, const Progress& progress) {
    std::lock_guard lock(walkMutex_);
    const FileUrl start = root.standardized();
    // The root itself may be a link to the granted folder; nothing below it is followed.
    const ScanEngine::Volume volume = ScanEngine::volume(start.path(), true);

    Folder top;
    top.url = start;
    top.isRoot = true;
    Dismantle dismantle{top};
    std::vector<ScanIssue> issues;
    std::vector<Folder*> order;
    const unsigned workers = threads_ > 1 ? threads_ : 0;
    std::vector<KeyArena> arenas(workers + 1);
    {
        Walk walk(reader_, arenas, stop, volume);
        order = walk.run(top, workers, progress, issues);
        // The listings' records are gone; give their memory back before the
        // sort and the entries need more.
        ::malloc_trim(0);
    }

    // Totals bottom-up: in reverse walk order every folder comes after the folders below it.
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        Folder& folder = **it;
        int64_t total = folder.ownBytes;
        for (const auto& child : folder.children) total = saturatingAdd(total, child->total);
        folder.total = total;
        if (folder.parent && folder.itemInParent != noItem) folder.parent->items[folder.itemInParent].size = total;
    }

    size_t count = 0;
    for (Folder* folder : order) {
        folder->firstIndex = count;
        count += folder->items.size();
    }
    if (count > std::numeric_limits<uint32_t>::max()) throw std::length_error("too many entries for one snapshot");

    // Where each entry goes: the item with walk-order index w is entry place[w].
    std::vector<uint32_t> place;
    {
        const ItemTable table(order);
        std::vector<SortItem> sorted(count);
        ParallelWork::forChunks(order.size(), 256, [&](size_t from, size_t to) {
            for (size_t f = from; f < to; ++f) {
                const Folder& folder = *order[f];
                for (size_t i = 0; i < folder.items.size(); ++i)
                    sorted[folder.firstIndex + i] = {folder.items[i].key, static_cast<uint32_t>(folder.firstIndex + i)};
            }
        }, threads_);
        parallelSort(sorted.data(), sorted.data() + sorted.size(), threads_, table);
        std::vector<KeyArena>().swap(arenas);
        place.resize(count);
        for (size_t i = 0; i < count; ++i) place[sorted[i].index] = static_cast<uint32_t>(i);
    }

    // Every path goes into one block laid out in walk order, each folder's
    // paths together, so a thread fills its folders' part of it alone.
    std::vector<size_t> pathOffsets(order.size() + 1, 0);
    for (size_t f = 0; f < order.size(); ++f) {
        const Folder& folder = *order[f];
        size_t prefix = folder.isRoot ? 0 : folder.relativePath.size() + 1;
        pathOffsets[f + 1] = pathOffsets[f] + prefix * folder.items.size() + folder.names.size();
    }
    ScanSnapshot snapshot;
    snapshot.id = Uuid::random();
    snapshot.rootPath = start.path();
    snapshot.capturedAt = capturedAt;
    char* paths = pathOffsets.back() ? snapshot.entries.allocatePathBytes(pathOffsets.back()) : nullptr;
    snapshot.entries.reserve(count);
    ParallelWork::adviseHugePages(snapshot.entries.data(), count * sizeof(SnapshotEntry));
    snapshot.entries.resize(count);
    // Entries are built straight into their places, folder by folder in walk
    // order, each thread freeing the compact items it has used.
    ParallelWork::forChunks(order.size(), 64, [&](size_t from, size_t to) {
        for (size_t f = from; f < to; ++f) {
            Folder& folder = *order[f];
            char* at = paths + pathOffsets[f];
            for (size_t i = 0; i < folder.items.size(); ++i) {
                const Item& item = folder.items[i];
                SnapshotEntry& entry = snapshot.entries[place[folder.firstIndex + i]];
                char* begin = at;
                if (!folder.isRoot) {
                    std::memcpy(at, folder.relativePath.data(), folder.relativePath.size());
                    at += folder.relativePath.size();
                    *at++ = '/';
                }
                std::memcpy(at, folder.names.data() + item.nameOffset, item.nameLength);
                at += item.nameLength;
                SnapshotEntries::setViewedPath(entry, begin, static_cast<uint32_t>(at - begin));
                entry.allocatedSize = item.size;
                if (!std::isnan(item.modified)) entry.modifiedAt = Date(item.modified);
                entry.kind = item.kind;
                entry.isDirectory = item.isDirectory;
            }
            std::vector<Item>().swap(folder.items);
            std::string().swap(folder.names);
        }
    }, threads_);
    std::vector<uint32_t>().swap(place);

    std::vector<std::pair<std::string, size_t>> issueKeys;
    issueKeys.reserve(issues.size());
    for (size_t i = 0; i < issues.size(); ++i) issueKeys.emplace_back(Text::standardSortKey(issues[i].relativePath), i);
    std::stable_sort(issueKeys.begin(), issueKeys.end(), [&](const auto& a, const auto& b) {
        return Text::compareWithSortKeys(a.first, issues[a.second].relativePath, b.first,
                                         issues[b.second].relativePath) < 0;
    });
    snapshot.issues.reserve(issues.size());
    for (const auto& [key, index] : issueKeys) snapshot.issues.push_back(std::move(issues[index]));
    snapshot.isComplete = true;
    return snapshot;
}

}  // namespace tessik
