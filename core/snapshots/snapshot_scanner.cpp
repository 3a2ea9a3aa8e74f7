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
#include "platform/xattr.h"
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
// lives in the folder's name buffer, its path is built only at the end.
struct Item {
    int64_t size;
    double modified;  // seconds since the reference date; NaN when absent
    uint32_t nameOffset;
    uint16_t nameLength;
    FileKind::Value kind;
    bool isDirectory;
};
static_assert(sizeof(Item) == 24);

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
    // Its items and the blocks below its subfolders, in their final order.
    std::vector<uint32_t> places;
    // Names the folder-by-folder order cannot place (see orderPlaces).
    bool needsWholeOrder = false;
    int64_t pathsSeen = 0;
    int64_t ownBytes = 0;

    int64_t total = 0;
    size_t firstIndex = 0;  // of its items in the snapshot, before sorting
};

// What a listing tells about one item, as the walk needs it.
struct Seen {
    std::string_view name;
    bool isDirectory = false;
    bool isSymlink = false;
    int64_t allocatedSize = 0;
    double modified = std::nan("");
    FileKind kind = FileKind::other;
    uint64_t inode = 0;
    uint64_t device = 0;  // 0 when the item could not be examined
    uint64_t mountId = 0;
    int64_t linkCount = 1;
    FileUrl* url = nullptr;  // the listing's URL of the item, when it made one
};

struct ItemNames {
    static std::string_view name(const Folder& folder, const Item& item) {
        return {folder.names.data() + item.nameOffset, item.nameLength};
    }
};

class Walk {
public:
    // `direct`: the reader is the shared metadata reader, whose listing the
    // walk makes itself, reading only what it keeps (no entry records, no
    // attribute values but the screenshot flag).
    Walk(const SnapshotScanner::Reader& reader, bool direct, std::stop_token stop, ScanEngine::Volume volume)
        : reader_(reader), direct_(direct), stop_(std::move(stop)), volume_(volume) {}

    ~Walk() { stopWorkers(); }

    // Lists the whole tree below `root` (on `workers` threads besides this
    // one) and replays it in walk order; returns the folders that were
    // listed, in that order.
    std::vector<Folder*> run(Folder& root, unsigned workers, const SnapshotScanner::Progress& progress,
                             std::vector<ScanIssue>& issues) {
        for (unsigned i = 0; i < workers; ++i) workers_.emplace_back([this] { work(); });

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
                list(*folder);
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

    void work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            workCv_.wait(lock, [&] { return quit_ || !stack_.empty(); });
            if (quit_) return;
            Folder* folder = stack_.back();
            stack_.pop_back();
            int expected = Folder::waiting;
            if (!folder->state.compare_exchange_strong(expected, Folder::listing)) continue;
            lock.unlock();
            list(*folder);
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

    void list(Folder& folder) {
        try {
            if (!shouldStop()) {
                std::vector<FileEntry> entries;
                platform::Directory dir = platform::Directory::adopt(-1, {});
                thread_local std::string names;
                thread_local std::vector<uint32_t> starts;
                try {
                    dir = open(folder);
                    if (direct_) {
                        // Every name first, so a failed listing leaves nothing partial.
                        names.clear();
                        starts.clear();
                        std::string_view name;
                        while (dir.next(name)) {
                            starts.push_back(static_cast<uint32_t>(names.size()));
                            names.append(name).push_back('\0');
                        }
                    } else {
                        entries = reader_(FolderHandle(folder.url, dir.fd()));
                    }
                } catch (...) {
                    folder.error = std::current_exception();
                }
                if (!folder.error) {
                    if (direct_) {
                        std::string path = folder.url.path();
                        if (path.empty() || path.back() != '/') path += '/';
                        const size_t base = path.size();
                        record(folder, starts.size(), [&](size_t i, Seen& seen) {
                            const char* name = names.data() + starts[i];
                            seen.name = std::string_view(name, (i + 1 < starts.size() ? starts[i + 1] : names.size()) - starts[i] - 1);
                            platform::ItemStat st;
                            if (!platform::statAt(dir.fd(), name, st)) return;
                            seen.isSymlink = st.isSymlink();
                            seen.isDirectory = st.isDirectory();
                            seen.allocatedSize = seen.isDirectory ? 0 : st.blocks * 512;
                            seen.modified = st.modified.timeIntervalSinceReferenceDate();
                            seen.inode = st.inode;
                            seen.device = st.device;
                            seen.mountId = st.mountId;
                            seen.linkCount = static_cast<int64_t>(st.linkCount);
                            if (seen.isSymlink || seen.device != volume_.device || seen.mountId != volume_.mountID) return;
                            path.resize(base);
                            path.append(seen.name);
                            std::string attributeNames = platform::xattr::listNamesAt(dir.fd(), name, path.c_str());
                            seen.kind = MetadataReader::kindOf(seen.name, seen.isDirectory, path, attributeNames);
                        });
                    } else {
                        record(folder, entries.size(), [&](size_t i, Seen& seen) {
                            FileEntry& e = entries[i];
                            const std::string& full = e.id.path();
                            seen.name = full;
                            if (size_t slash = seen.name.rfind('/'); slash != std::string_view::npos)
                                seen.name.remove_prefix(slash + 1);
                            seen.isDirectory = e.isDirectory;
                            seen.isSymlink = e.isSymlink;
                            seen.allocatedSize = e.allocatedSize;
                            if (e.dateModified) seen.modified = e.dateModified->timeIntervalSinceReferenceDate();
                            seen.kind = e.kind;
                            seen.inode = e.inode;
                            seen.device = e.deviceID;
                            seen.mountId = e.mountID;
                            seen.linkCount = e.linkCount;
                            seen.url = &e.id;
                        });
                    }
                    if (folder.recorded && !shouldStop()) orderPlaces(folder);
                }
                folder.url = FileUrl();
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

    template <typename Source>
    void record(Folder& folder, size_t count, const Source& source) {
        bool badName = false;
        std::vector<std::string> badRootNames;
        folder.items.reserve(count);

        for (size_t i = 0; i < count; ++i) {
            if (shouldStop()) return;
            Seen e;
            source(i, e);
            if (e.isSymlink) continue;
            ++folder.pathsSeen;
            const std::string_view name = e.name;
            // A name that cannot go into the snapshot is not recorded, nor is
            // anything below it; its bytes still count for the folder.
            const bool validName = Text::isValidUtf8(name) && !name.empty() &&
                                   name.size() <= std::numeric_limits<uint16_t>::max();
            if (!validName) {
                badName = true;
                if (folder.isRoot) badRootNames.push_back(Text::replacingInvalidUtf8(name));
            }
            const bool recorded = folder.recorded && validName;

            if (e.device != volume_.device || e.mountId != volume_.mountID) {
                if (recorded) folder.issues.push_back({childPath(folder, name), ScanIssue::Reason::differentFilesystem});
                continue;
            }
            uint32_t item = noItem;
            if (recorded) {
                item = static_cast<uint32_t>(folder.items.size());
                folder.items.push_back({e.isDirectory ? 0 : e.allocatedSize, e.modified,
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
                if (e.url) {
                    child->url = std::move(*e.url);
                } else {
                    std::string path = folder.url.path();
                    if (path.empty() || path.back() != '/') path += '/';
                    child->url = FileUrl::fromPath(path.append(name));
                }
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

    // The order of the whole snapshot compares whole paths, but a folder's
    // paths all begin with the same text, so at the order's first level a
    // folder's items and the blocks below its subfolders can be placed among
    // each other by their names alone: an item by its name, everything below
    // a subfolder by its name followed by "/". Each folder is placed here, on
    // the thread that listed it, and no path's key is kept. Two items whose
    // names tie at the first level are placed as their whole paths compare.
    // Where names alone cannot decide (two subfolders whose names tie, a name
    // weighed like "/"), the folder asks for the whole-path sort instead.
    static void orderPlaces(Folder& folder) {
        struct Place {
            uint32_t place;
            uint32_t keyOffset;
            uint32_t keyLength;
        };
        std::string keys;
        std::vector<Place> places;
        places.reserve(folder.items.size() + folder.children.size());
        auto add = [&](uint32_t place, const std::string& key) {
            places.push_back({place, static_cast<uint32_t>(keys.size()), static_cast<uint32_t>(key.size())});
            keys.append(key);
        };
        std::string text;
        for (size_t i = 0; i < folder.items.size(); ++i) {
            std::string_view name = ItemNames::name(folder, folder.items[i]);
            if (Text::hasSlashWeight(name)) folder.needsWholeOrder = true;
            add(itemPlace(i), Text::standardPrimarySortKey(name));
        }
        for (size_t c = 0; c < folder.children.size(); ++c) {
            const Folder& child = *folder.children[c];
            if (child.itemInParent == noItem) continue;
            text.assign(ItemNames::name(folder, folder.items[child.itemInParent])).append(1, '/');
            add(childPlace(c), Text::standardPrimarySortKey(text));
        }
        if (keys.size() > std::numeric_limits<uint32_t>::max()) folder.needsWholeOrder = true;
        if (folder.needsWholeOrder) return;
        auto key = [&](const Place& p) { return std::string_view(keys.data() + p.keyOffset, p.keyLength); };
        std::sort(places.begin(), places.end(), [&](const Place& a, const Place& b) {
            if (int c = key(a).compare(key(b)); c != 0) return c < 0;
            if ((a.place | b.place) & belowChild) {
                folder.needsWholeOrder = true;
                return a.place < b.place;
            }
            std::string pa = childPath(folder, ItemNames::name(folder, folder.items[a.place >> 1]));
            std::string pb = childPath(folder, ItemNames::name(folder, folder.items[b.place >> 1]));
            return Text::compareWithSortKeys(Text::standardSortKey(pa), pa, Text::standardSortKey(pb), pb) < 0;
        });
        if (folder.needsWholeOrder) return;
        folder.places.reserve(places.size());
        for (const Place& p : places) folder.places.push_back(p.place);
    }

    const SnapshotScanner::Reader& reader_;
    const bool direct_;
    std::stop_token stop_;
    ScanEngine::Volume volume_;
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

// Writes every entry in its final order, folder by folder as each folder's
// places say: an item becomes the next entry, the block below a subfolder is
// written in full where it stands. A folder written in full is dropped at
// once (its items and everything below it), so the entries and paths grow as
// the walk's records shrink.
void emitInOrder(Folder& top, SnapshotEntries& entries, char* paths, size_t count) {
    struct Frame {
        Folder* folder;
        size_t next;
    };
    std::vector<Frame> stack{{&top, 0}};
    size_t written = 0;
    char* at = paths;
    const size_t trimEvery = std::max<size_t>(count / 8, 1 << 16);
    size_t nextTrim = trimEvery;
    while (!stack.empty()) {
        Frame& frame = stack.back();
        Folder& folder = *frame.folder;
        if (frame.next == folder.places.size()) {
            std::vector<Item>().swap(folder.items);
            std::string().swap(folder.names);
            std::vector<uint32_t>().swap(folder.places);
            std::string().swap(folder.relativePath);
            // Everything below it has been written and dropped already.
            std::vector<std::unique_ptr<Folder>>().swap(folder.children);
            stack.pop_back();
            if (written >= nextTrim) {
                ::malloc_trim(0);
                nextTrim = written + trimEvery;
            }
            continue;
        }
        const uint32_t place = folder.places[frame.next++];
        if (place & belowChild) {
            stack.push_back({folder.children[place >> 1].get(), 0});
            continue;
        }
        if (written >= count) throw std::logic_error("walk order holds more entries than were counted");
        const Item& item = folder.items[place >> 1];
        SnapshotEntry& entry = entries[written++];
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
    if (written != count) throw std::logic_error("walk order holds fewer entries than were counted");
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
    {
        using Plain = std::vector<FileEntry> (*)(const FolderHandle&);
        const Plain* plain = reader_.target<Plain>();
        Walk walk(reader_, plain && *plain == &MetadataReader::entries, stop, volume);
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

    // Every path goes into one block laid out in walk order, each folder's
    // paths together, so a thread fills its folders' part of it alone.
    std::vector<size_t> pathOffsets(order.size() + 1, 0);
    bool wholeOrder = Text::standardOrderIgnoresSlash();
    for (size_t f = 0; f < order.size(); ++f) {
        const Folder& folder = *order[f];
        size_t prefix = folder.isRoot ? 0 : folder.relativePath.size() + 1;
        pathOffsets[f + 1] = pathOffsets[f] + prefix * folder.items.size() + folder.names.size();
        wholeOrder = wholeOrder || folder.needsWholeOrder;
    }
    ScanSnapshot snapshot;
    snapshot.id = Uuid::random();
    snapshot.rootPath = start.path();
    snapshot.capturedAt = capturedAt;
    char* paths = pathOffsets.back() ? snapshot.entries.allocatePathBytes(pathOffsets.back()) : nullptr;
    if (!wholeOrder) {
        snapshot.entries.resize(count);
        emitInOrder(top, snapshot.entries, paths, count);
    } else {
    // Where each entry goes: the item with walk-order index w is entry place[w].
    std::vector<uint32_t> place;
    {
        const ItemTable table(order);
        std::vector<SortItem> sorted(count);
        // One arena per slice of folders, each filled by one thread.
        const size_t slices = std::max(1u, threads_);
        std::vector<KeyArena> arenas(slices);
        ParallelWork::forChunks(slices, 1, [&](size_t from, size_t to) {
            for (size_t slice = from; slice < to; ++slice)
                for (size_t f = order.size() * slice / slices; f < order.size() * (slice + 1) / slices; ++f) {
                    const Folder& folder = *order[f];
                    for (size_t i = 0; i < folder.items.size(); ++i) {
                        std::string path;
                        ItemTable::appendPath(path, folder, ItemTable::name(folder, folder.items[i]));
                        sorted[folder.firstIndex + i] = {arenas[slice].add(Text::standardSortKey(path)),
                                                         static_cast<uint32_t>(folder.firstIndex + i)};
                    }
                }
        }, threads_);
        parallelSort(sorted.data(), sorted.data() + sorted.size(), threads_, table);
        std::vector<KeyArena>().swap(arenas);
        place.resize(count);
        for (size_t i = 0; i < count; ++i) place[sorted[i].index] = static_cast<uint32_t>(i);
    }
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
    }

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
