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
    ~MappedBlock() { reset(); }
    char* data() const { return data_; }
    void reset() noexcept {
        if (data_) ::munmap(data_, size_);
        data_ = nullptr;
    }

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

// What one listing thread keeps: the snapshot's paths, written once where they
// stay, and the entries of the folders it listed, back to back in the order
// it listed them. Both live outside the heap, so a walk's peak is what it
// holds, not what the heap kept after it.
class WalkStore {
public:
    // `bytes` in one piece of path storage.
    char* pathBytes(size_t bytes) {
        if (paths_.empty() || paths_.back().capacity - paths_.back().used < bytes) {
            const size_t capacity = std::max(pathChunk, bytes);
            paths_.push_back({std::make_unique_for_overwrite<char[]>(capacity), capacity, 0});
        }
        PathChunk& chunk = paths_.back();
        char* at = chunk.bytes.get() + chunk.used;
        chunk.used += bytes;
        return at;
    }

    // Room for `count` entries in one piece; record() them from the start,
    // then commit() how many were written.
    SnapshotEntry* reserveEntries(size_t count) {
        if (entries_.empty() || entries_.back().capacity - entries_.back().used < count) {
            const size_t capacity = std::max(entryChunk, count);
            entries_.push_back({MappedBlock(std::max<size_t>(capacity, 1) * sizeof(SnapshotEntry)), capacity, 0});
        }
        EntryChunk& chunk = entries_.back();
        return reinterpret_cast<SnapshotEntry*>(chunk.block.data()) + chunk.used;
    }
    // The index among this store's entries of the first one committed.
    uint32_t commit(size_t written) {
        const uint32_t first = committed_;
        if (written) {
            entries_.back().used += written;
            committed_ += static_cast<uint32_t>(written);
        }
        return first;
    }
    uint32_t committed() const { return committed_; }

    // Moves every entry, in order, to the end of `out`, giving each piece of
    // their storage back as soon as it is copied.
    void moveEntriesTo(SnapshotEntries& out) {
        for (EntryChunk& chunk : entries_) {
            auto* entries = reinterpret_cast<SnapshotEntry*>(chunk.block.data());
            for (size_t i = 0; i < chunk.used; ++i) out.appendViewing(entries[i]);
            chunk.block.reset();
        }
        entries_.clear();
    }

    // Hands the paths to `out`; the last piece, partly filled, is first copied
    // to one of its exact size and the entries viewing it are pointed there.
    void movePathsTo(SnapshotEntries& out) {
        if (paths_.empty()) return;
        PathChunk& last = paths_.back();
        if (last.used == 0) {
            paths_.pop_back();
        } else if (last.capacity - last.used >= 4096) {
            auto exact = std::make_unique_for_overwrite<char[]>(last.used);
            std::memcpy(exact.get(), last.bytes.get(), last.used);
            const char* from = last.bytes.get();
            for (SnapshotEntry& entry : out) {
                const std::string_view path = entry.relativePath();
                if (path.data() >= from && path.data() < from + last.used)
                    SnapshotEntries::setViewedPath(entry, exact.get() + (path.data() - from),
                                                   static_cast<uint32_t>(path.size()));
            }
            last = {std::move(exact), last.used, last.used};
        }
        for (PathChunk& chunk : paths_) out.adoptPathBytes(std::move(chunk.bytes), chunk.capacity, chunk.used);
        paths_.clear();
    }

private:
    static constexpr size_t pathChunk = size_t(1) << 18;
    static constexpr size_t entryChunk = (size_t(1) << 20) / sizeof(SnapshotEntry);

    struct PathChunk {
        std::unique_ptr<char[]> bytes;
        size_t capacity;
        size_t used;
    };
    struct EntryChunk {
        MappedBlock block;
        size_t capacity;
        size_t used;
    };
    std::vector<PathChunk> paths_;
    std::vector<EntryChunk> entries_;
    uint32_t committed_ = 0;
};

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
};

class Walk {
public:
    // `direct`: the reader is the shared metadata reader, whose listing the
    // walk makes itself, reading only what it keeps (no entry records, no
    // attribute values but the screenshot flag). `stores` holds one store per
    // listing thread (workers + 1).
    Walk(const SnapshotScanner::Reader& reader, bool direct, std::stop_token stop, ScanEngine::Volume volume,
         const FileUrl& root, std::vector<WalkStore>& stores)
        : reader_(reader),
          direct_(direct),
          stop_(std::move(stop)),
          volume_(volume),
          root_(root),
          stores_(stores) {}

    ~Walk() { stopWorkers(); }

    // Lists the whole tree below `root` (on `workers` threads besides this
    // one) and replays it in walk order; returns the folders that were
    // listed, in that order.
    std::vector<Folder*> run(Folder& root, unsigned workers, const SnapshotScanner::Progress& progress,
                             std::vector<ScanIssue>& issues) {
        for (unsigned i = 0; i < workers; ++i) workers_.emplace_back([this, i] { work(stores_[i + 1]); });

        std::vector<Folder*> order;
        std::vector<Folder*> pending{&root};
        std::unordered_set<SnapshotHardLinkKey, HardLinkKeyHash> counted;
        int64_t pathsSeen = 0;
        std::optional<std::chrono::steady_clock::time_point> lastReport;

        while (!pending.empty()) {
            Folder* folder = pending.back();
            pending.pop_back();
            if (stop_.stop_requested()) throw Cancelled();
            uint8_t expected = Folder::waiting;
            if (folder->state.compare_exchange_strong(expected, Folder::listing)) {
                list(*folder, stores_[0], 0);
            } else {
                std::unique_lock lock(mutex_);
                listedCv_.wait(lock, [&] { return folder->state.load(std::memory_order_acquire) == Folder::listed; });
            }
            if (stop_.stop_requested()) throw Cancelled();
            if (failed_.load(std::memory_order_acquire)) {
                std::lock_guard lock(mutex_);
                std::rethrow_exception(fatal_);
            }

            if (folder->failed()) {
                if (folder->isRoot) std::rethrow_exception(folder->rare->error);
                if (folder->recorded)
                    issues.push_back({std::string(folder->relativePath), reasonFor(folder->rare->error)});
                folder->rare.reset();
                continue;
            }
            order.push_back(folder);
            pathsSeen += folder->pathsSeen;
            if (folder->rare) {
                for (const Link& link : folder->rare->links) {
                    if (counted.insert(SnapshotHardLinkKey{volume_.device, link.inode}).second)
                        folder->bytes = saturatingAdd(folder->bytes, link.bytes);
                    else if (link.item != noItem)
                        folder->items[link.item].allocatedSize = 0;
                }
                for (auto& issue : folder->rare->issues) issues.push_back(std::move(issue));
                folder->rare.reset();
            }
            for (uint32_t c = 0; c < folder->childCount; ++c) pending.push_back(&folder->children[c]);

            if (progress) {
                auto now = std::chrono::steady_clock::now();
                if (!lastReport || now - *lastReport >= progressInterval) {
                    lastReport = now;
                    progress(pathsSeen, std::string(folder->relativePath));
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

    void work(WalkStore& store) {
        const auto index = static_cast<uint32_t>(&store - stores_.data());
        std::unique_lock lock(mutex_);
        for (;;) {
            workCv_.wait(lock, [&] { return quit_ || !stack_.empty(); });
            if (quit_) return;
            Folder* folder = stack_.back();
            stack_.pop_back();
            uint8_t expected = Folder::waiting;
            if (!folder->state.compare_exchange_strong(expected, Folder::listing)) continue;
            lock.unlock();
            list(*folder, store, index);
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

    // The folder's full path, for opening it without its parent and for errors.
    std::string absolutePath(const Folder& folder) const {
        std::string path = root_.path();
        if (folder.isRoot) return path;
        if (path.empty() || path.back() != '/') path += '/';
        return path.append(folder.relativePath);
    }

    // Opens a folder below the root through its parent's descriptor, never
    // following a link, and only when it is still the folder the parent's
    // listing showed: a folder swapped meanwhile for a link or another folder
    // is treated as gone, so nothing from outside the realm is recorded.
    platform::Directory open(Folder& folder) {
        if (folder.isRoot) return platform::Directory::open(root_.path());
        Folder& parent = *folder.parent;
        const platform::FolderIdentity expected{volume_.device, volume_.mountID, folder.inode};
        auto done = [&] {
            if (parent.unopenedChildren.fetch_sub(1, std::memory_order_acq_rel) == 1) parent.fd.reset();
        };
        try {
            std::string path = absolutePath(folder);
            // The relative path is stored with a NUL after it, so its last
            // name ends where a C string must.
            platform::Directory dir = parent.fd
                ? platform::Directory::openExpected(parent.fd.get(), folder.name().data(), expected, std::move(path))
                : platform::Directory::openExpected(AT_FDCWD, path.c_str(), expected, path);
            done();
            return dir;
        } catch (...) {
            done();
            throw;
        }
    }

    void list(Folder& folder, WalkStore& store, uint32_t storeIndex) {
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
                        entries = reader_(FolderHandle(folder.isRoot ? root_ : FileUrl::fromPath(absolutePath(folder)),
                                                       dir.fd()));
                    }
                } catch (...) {
                    folder.rareParts().error = std::current_exception();
                }
                if (!folder.failed()) {
                    folder.store = storeIndex;
                    if (direct_) {
                        std::string path = absolutePath(folder);
                        if (path.empty() || path.back() != '/') path += '/';
                        const size_t base = path.size();
                        record(folder, store, starts.size(), [&](size_t i, Seen& seen) {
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
                        record(folder, store, entries.size(), [&](size_t i, Seen& seen) {
                            const FileEntry& e = entries[i];
                            seen.name = e.id.path();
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
                        });
                    }
                    if (folder.recorded && !shouldStop()) orderPlaces(folder);
                }
                if (folder.childCount) folder.fd.reset(dir.release());
            }
        } catch (...) {
            std::lock_guard lock(mutex_);
            if (!fatal_) fatal_ = std::current_exception();
            failed_.store(true, std::memory_order_release);
        }
        {
            std::lock_guard lock(mutex_);
            for (uint32_t c = 0; c < folder.childCount; ++c) stack_.push_back(&folder.children[c]);
            folder.state.store(Folder::listed, std::memory_order_release);
        }
        for (size_t i = 0; i < folder.childCount && i < workers_.size(); ++i) workCv_.notify_one();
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
    void record(Folder& folder, WalkStore& store, size_t count, const Source& source) {
        struct Found {
            std::string_view path;
            uint64_t inode;
            uint32_t item;
            bool recorded;
        };
        thread_local std::vector<Found> found;
        found.clear();
        bool badName = false;
        std::vector<std::string> badRootNames;
        SnapshotEntry* items = folder.recorded ? store.reserveEntries(count) : nullptr;
        uint32_t written = 0;
        // Whatever happens, the store keeps exactly what was written.
        struct Commit {
            Folder& folder;
            WalkStore& store;
            SnapshotEntry* items;
            const uint32_t& written;
            ~Commit() {
                if (!items) return;
                folder.firstInStore = store.commit(written);
                folder.items = items;
                folder.itemCount = written;
            }
        } commit{folder, store, items, written};
        const size_t prefix = folder.isRoot ? 0 : folder.relativePath.size() + 1;

        for (size_t i = 0; i < count; ++i) {
            if (shouldStop()) break;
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
                if (recorded)
                    folder.rareParts().issues.push_back({childPath(folder, name), ScanIssue::Reason::differentFilesystem});
                continue;
            }
            // The path is written once, where the snapshot keeps it; a
            // folder's also serves to open it, so a NUL follows.
            std::string_view path;
            if (recorded || e.isDirectory) {
                const size_t length = prefix + name.size();
                char* at = store.pathBytes(length + (e.isDirectory ? 1 : 0));
                if (prefix) {
                    std::memcpy(at, folder.relativePath.data(), prefix - 1);
                    at[prefix - 1] = '/';
                }
                std::memcpy(at + prefix, name.data(), name.size());
                if (e.isDirectory) at[length] = '\0';
                path = {at, length};
            }
            uint32_t item = noItem;
            if (recorded) {
                item = written;
                SnapshotEntry& entry = *new (items + written) SnapshotEntry();
                ++written;
                SnapshotEntries::setViewedPath(entry, path.data(), static_cast<uint32_t>(path.size()));
                entry.allocatedSize = e.isDirectory ? 0 : e.allocatedSize;
                if (!std::isnan(e.modified)) entry.modifiedAt = Date(e.modified);
                entry.kind = e.kind;
                entry.isDirectory = e.isDirectory;
            }
            if (e.isDirectory) {
                found.push_back({path, e.inode, item, recorded});
            } else if (e.linkCount >= 2) {
                folder.rareParts().links.push_back({e.inode, e.allocatedSize, item});
            } else {
                folder.bytes = saturatingAdd(folder.bytes, e.allocatedSize);
            }
        }

        if (!found.empty()) {
            folder.children = std::make_unique<Folder[]>(found.size());
            for (size_t c = 0; c < found.size(); ++c) {
                Folder& child = folder.children[c];
                child.relativePath = found[c].path;
                child.parent = &folder;
                child.inode = found[c].inode;
                child.itemInParent = found[c].item;
                child.recorded = found[c].recorded;
            }
            folder.childCount = static_cast<uint32_t>(found.size());
            folder.unopenedChildren.store(folder.childCount, std::memory_order_relaxed);
        }

        if (badName && folder.recorded) {
            if (!folder.isRoot) {
                folder.rareParts().issues.push_back({std::string(folder.relativePath), ScanIssue::Reason::unreadable});
            } else {
                // The root has no path of its own to carry the issue, so each
                // such name gets one at its displayable form.
                std::sort(badRootNames.begin(), badRootNames.end());
                badRootNames.erase(std::unique(badRootNames.begin(), badRootNames.end()), badRootNames.end());
                for (auto& name : badRootNames)
                    folder.rareParts().issues.push_back({std::move(name), ScanIssue::Reason::unreadable});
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
        thread_local std::string keys;
        thread_local std::vector<Place> places;
        thread_local std::string text;
        keys.clear();
        places.clear();
        auto add = [&](uint32_t place, const std::string& key) {
            places.push_back({place, static_cast<uint32_t>(keys.size()), static_cast<uint32_t>(key.size())});
            keys.append(key);
        };
        for (uint32_t i = 0; i < folder.itemCount; ++i) {
            std::string_view name = folder.itemName(i);
            if (Text::hasSlashWeight(name)) folder.needsWholeOrder = true;
            add(itemPlace(i), Text::standardPrimarySortKey(name));
        }
        for (uint32_t c = 0; c < folder.childCount; ++c) {
            const Folder& child = folder.children[c];
            if (child.itemInParent == noItem) continue;
            text.assign(folder.itemName(child.itemInParent)).append(1, '/');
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
            std::string_view pa = folder.items[a.place >> 1].relativePath();
            std::string_view pb = folder.items[b.place >> 1].relativePath();
            return Text::compareWithSortKeys(Text::standardSortKey(pa), pa, Text::standardSortKey(pb), pb) < 0;
        });
        if (folder.needsWholeOrder) return;
        folder.places = std::make_unique_for_overwrite<uint32_t[]>(places.size());
        for (size_t i = 0; i < places.size(); ++i) folder.places[i] = places[i].place;
        folder.placeCount = static_cast<uint32_t>(places.size());
    }

    const SnapshotScanner::Reader& reader_;
    const bool direct_;
    std::stop_token stop_;
    ScanEngine::Volume volume_;
    const FileUrl& root_;
    std::vector<WalkStore>& stores_;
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

struct SortItem {
    const char* key;
    uint32_t index;
};

// Sorts by collation key; two paths the collator calls equal are ordered by
// their bytes.
void parallelSort(SortItem* begin, SortItem* end, unsigned threads, const SnapshotEntries& entries) {
    constexpr ptrdiff_t serialBelow = 1 << 15;
    auto before = [&](const SortItem& a, const SortItem& b) {
        std::string_view ka = KeyArena::view(a.key), kb = KeyArena::view(b.key);
        int c = ka.compare(kb);
        if (c != 0) return c < 0;
        return entries[a.index].relativePath() < entries[b.index].relativePath();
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
            left = std::jthread([=, &entries, &leftError] {
                try {
                    parallelSort(begin, middle, threads / 2, entries);
                } catch (...) {
                    leftError = std::current_exception();
                }
            });
        } catch (const std::system_error&) {
            std::sort(begin, end, before);
            return;
        }
        parallelSort(middle, end, threads - threads / 2, entries);
    }
    if (leftError) std::rethrow_exception(leftError);
    std::inplace_merge(begin, middle, end, before);
}

// Where each entry of the walk goes, folder by folder as each folder's places
// say: an item takes the next place, the block below a subfolder is placed in
// full where it stands.
void placeInOrder(const Folder& top, const std::vector<uint32_t>& storeFirst, std::vector<uint32_t>& destination) {
    struct Frame {
        const Folder* folder;
        uint32_t next;
    };
    std::vector<Frame> stack{{&top, 0}};
    uint32_t placed = 0;
    while (!stack.empty()) {
        Frame& frame = stack.back();
        const Folder& folder = *frame.folder;
        if (frame.next == folder.placeCount) {
            stack.pop_back();
            continue;
        }
        const uint32_t place = folder.places[frame.next++];
        if (place & belowChild) {
            stack.push_back({&folder.children[place >> 1], 0});
            continue;
        }
        const size_t from = size_t(storeFirst[folder.store]) + folder.firstInStore + (place >> 1);
        if (placed >= destination.size() || from >= destination.size())
            throw std::logic_error("walk order holds more entries than were counted");
        destination[from] = placed++;
    }
    if (placed != destination.size()) throw std::logic_error("walk order holds fewer entries than were counted");
}

// Moves entry i to destination[i] for every i, in place, following each
// cycle of the permutation once; `destination` is used up.
void permute(SnapshotEntries& entries, std::vector<uint32_t>& destination) {
    constexpr uint32_t done = std::numeric_limits<uint32_t>::max();
    for (size_t start = 0; start < destination.size(); ++start) {
        if (destination[start] == done) continue;
        SnapshotEntry carried = std::move(entries[start]);
        size_t at = start;
        do {
            const size_t to = destination[at];
            destination[at] = done;
            std::swap(carried, entries[to]);
            at = to;
        } while (at != start);
    }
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
    top.isRoot = true;
    Dismantle dismantle{top};
    std::vector<ScanIssue> issues;
    std::vector<Folder*> order;
    const unsigned workers = threads_ > 1 ? threads_ : 0;
    std::vector<WalkStore> stores(workers + 1);
    {
        using Plain = std::vector<FileEntry> (*)(const FolderHandle&);
        const Plain* plain = reader_.target<Plain>();
        Walk walk(reader_, plain && *plain == &MetadataReader::entries, stop, volume, start, stores);
        order = walk.run(top, workers, progress, issues);
    }

    // Totals bottom-up: in reverse walk order every folder comes after the folders below it.
    bool wholeOrder = Text::standardOrderIgnoresSlash();
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        Folder& folder = **it;
        int64_t total = folder.bytes;
        for (uint32_t c = 0; c < folder.childCount; ++c) total = saturatingAdd(total, folder.children[c].bytes);
        folder.bytes = total;
        if (folder.parent && folder.itemInParent != noItem) folder.parent->items[folder.itemInParent].allocatedSize = total;
        wholeOrder = wholeOrder || folder.needsWholeOrder;
    }
    // A folder that could not be listed counts nothing, whatever it saw before failing.
    std::vector<uint32_t> storeFirst(stores.size() + 1, 0);
    size_t count = 0;
    for (size_t s = 0; s < stores.size(); ++s) {
        storeFirst[s] = static_cast<uint32_t>(std::min<size_t>(count, std::numeric_limits<uint32_t>::max()));
        count += stores[s].committed();
    }
    if (count >= std::numeric_limits<uint32_t>::max()) throw std::length_error("too many entries for one snapshot");

    std::vector<uint32_t> destination(count);
    if (!wholeOrder) placeInOrder(top, storeFirst, destination);
    // The folders are done with: give their memory and the listings' back
    // before the entries are gathered.
    std::vector<Folder*>().swap(order);
    dismantle.now();
    ::malloc_trim(0);

    ScanSnapshot snapshot;
    snapshot.id = Uuid::random();
    snapshot.rootPath = start.path();
    snapshot.capturedAt = capturedAt;
    // The entries in the order the threads listed them, each thread's storage
    // given back as it is copied.
    snapshot.entries.reserve(count);
    for (WalkStore& store : stores) store.moveEntriesTo(snapshot.entries);

    if (wholeOrder) {
        std::vector<SortItem> sorted(count);
        // One arena per slice of entries, each filled by one thread.
        const size_t slices = std::max(1u, threads_);
        std::vector<KeyArena> arenas(slices);
        ParallelWork::forChunks(slices, 1, [&](size_t from, size_t to) {
            for (size_t slice = from; slice < to; ++slice)
                for (size_t i = count * slice / slices; i < count * (slice + 1) / slices; ++i)
                    sorted[i] = {arenas[slice].add(Text::standardSortKey(snapshot.entries[i].relativePath())),
                                 static_cast<uint32_t>(i)};
        }, threads_);
        parallelSort(sorted.data(), sorted.data() + sorted.size(), threads_, snapshot.entries);
        std::vector<KeyArena>().swap(arenas);
        for (size_t i = 0; i < count; ++i) destination[sorted[i].index] = static_cast<uint32_t>(i);
    }
    permute(snapshot.entries, destination);
    std::vector<uint32_t>().swap(destination);
    for (WalkStore& store : stores) store.movePathsTo(snapshot.entries);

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
