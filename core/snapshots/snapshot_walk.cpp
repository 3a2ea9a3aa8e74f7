/*
 * Lists a folder tree on the calling thread and a pool of worker threads, then replays it in one
 * depth-first order on the caller. Walk::run pops folders from its own stack and either claims a
 * folder, moving its state from waiting to listing, and lists it itself, or waits until a worker
 * has marked it listed. Listing a folder opens it, reads its names or entries, writes recorded
 * entries into the listing thread's store, builds its child folders and sorts its places; the
 * children then go onto the shared stack_ that workers pull from. The mutex guards that stack,
 * quit_ and fatal_. Byte counting for files with several links is left to run, so the walk order
 * alone decides which folder carries their bytes.
 */
#include "snapshots/snapshot_walk.h"

#include <fcntl.h>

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

#include "foundation/saturating.h"
#include "foundation/text.h"
#include "foundation/unique_fd.h"
#include "platform/listing.h"
#include "platform/xattr.h"
#include "scan/metadata_reader.h"
#include "scan/scan_engine.h"

namespace tessik::SnapshotWalk {

namespace {

// Progress goes out at most once per interval; the first folder replayed reports at once, since no
// report has been made yet.
constexpr auto progressInterval = std::chrono::milliseconds(100);

// What a listing tells about one item, as the walk needs it.
struct Seen {
    std::string_view name;
    bool isDirectory = false;
    bool isSymlink = false;
    int64_t allocatedSize = 0;
    // NaN marks a modification date that is unknown; record then leaves the entry's date unset.
    double modified = std::nan("");
    FileKind kind = FileKind::other;
    uint64_t inode = 0;
    uint64_t device = 0;  // 0 when the item could not be examined
    uint64_t mountId = 0;
    int64_t linkCount = 1;
};

// Holds references to the reader, the root and the stores, so each of these must outlive the walk.
class Walk {
public:
    // `direct`: the reader is the shared metadata reader, whose listing the
    // walk makes itself, reading only what it keeps (no entry records, no
    // attribute values but the screenshot flag). `stores` holds one store per
    // listing thread (workers + 1).
    Walk(const SnapshotScanner::Reader& reader, bool direct, std::stop_token stop, ScanEngine::Volume volume,
         const FileUrl& root, UniqueFd rootFd, std::vector<SnapshotWalkStore>& stores)
        : reader_(reader),
          direct_(direct),
          stop_(std::move(stop)),
          volume_(volume),
          root_(root),
          rootFd_(std::move(rootFd)),
          stores_(stores) {}

    // Joins the workers even when run leaves by an exception, before the members they use are
    // destroyed.
    ~Walk() { stopWorkers(); }

    // Lists the whole tree below `root` (on `workers` threads besides this
    // one) and replays it in walk order; returns the folders that were
    // listed, in that order.
    std::vector<Folder*> run(Folder& root, unsigned workers, const SnapshotScanner::Progress& progress,
                             std::vector<ScanIssue>& issues) {
        // Worker i fills store i + 1, and store 0 belongs to the calling thread, so `stores` needs
        // at least workers + 1 elements.
        for (unsigned i = 0; i < workers; ++i) workers_.emplace_back([this, i] { work(stores_[i + 1]); });

        std::vector<Folder*> order;
        // A LIFO stack: children pushed in index order come back last first, which gives a
        // depth-first replay.
        std::vector<Folder*> pending{&root};
        // The volume and inode of every file with several links whose bytes have already been
        // counted.
        std::unordered_set<SnapshotHardLinkKey, HardLinkKeyHash> counted;
        int64_t pathsSeen = 0;
        std::optional<std::chrono::steady_clock::time_point> lastReport;

        while (!pending.empty()) {
            Folder* folder = pending.back();
            pending.pop_back();
            if (stop_.stop_requested()) throw Cancelled();
            // The compare-and-swap succeeds only while no thread has claimed the folder; on
            // failure a worker is listing it or has listed it, so the caller waits for the listed
            // state.
            uint8_t expected = Folder::waiting;
            if (folder->state.compare_exchange_strong(expected, Folder::listing)) {
                list(*folder, stores_[0], 0);
            } else {
                std::unique_lock lock(mutex_);
                listedCv_.wait(lock, [&] { return folder->state.load(std::memory_order_acquire) == Folder::listed; });
            }
            if (stop_.stop_requested()) throw Cancelled();
            // failed_ is set for failures outside a folder's own listing, for example a failed
            // allocation in record; they end the whole walk on this thread.
            if (failed_.load(std::memory_order_acquire)) {
                std::lock_guard lock(mutex_);
                std::rethrow_exception(fatal_);
            }

            // A folder that could not be listed has no children and no bytes; only the root's
            // failure ends the walk, and the others become issues when their path is recorded.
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
                // The first link of an inode met in walk order adds its bytes here; each later one
                // adds nothing, and its recorded entry's size is zeroed, so a file with links in
                // a/ and b/ is counted once, in whichever folder is replayed first.
                for (const Link& link : folder->rare->links) {
                    if (counted.insert(SnapshotHardLinkKey{volume_.device, link.inode}).second)
                        folder->bytes = saturatingAdd(folder->bytes, link.bytes);
                    else if (link.item != noItem)
                        folder->items[link.item].allocatedSize = 0;
                }
                for (auto& issue : folder->rare->issues) issues.push_back(std::move(issue));
                folder->rare.reset();
            }
            // Every child is pushed before the next pop, so the last child is replayed next.
            for (uint32_t c = 0; c < folder->childCount; ++c) pending.push_back(&folder->children[c]);

            if (progress) {
                auto now = std::chrono::steady_clock::now();
                if (!lastReport || now - *lastReport >= progressInterval) {
                    lastReport = now;
                    progress(pathsSeen, std::string(folder->relativePath));
                }
            }
        }
        // Joins the workers before returning; the destructor's call then finds none left.
        stopWorkers();
        return order;
    }

private:
    // Turns a folder's own error into an issue reason; cancellation and failed allocation are
    // thrown again so they end the walk instead of becoming issues.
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

    // The relaxed load only cuts work short; the shutdown handshake itself happens under the mutex
    // in work.
    bool shouldStop() const { return stop_.stop_requested() || quit_.load(std::memory_order_relaxed); }

    // The store's position in stores_ is the index that list records as the folder's store.
    void work(SnapshotWalkStore& store) {
        const auto index = static_cast<uint32_t>(&store - stores_.data());
        std::unique_lock lock(mutex_);
        for (;;) {
            // The lock is held while waiting and popping, and it is dropped only for the listing
            // itself.
            workCv_.wait(lock, [&] { return quit_ || !stack_.empty(); });
            if (quit_) return;
            Folder* folder = stack_.back();
            stack_.pop_back();
            uint8_t expected = Folder::waiting;
            // A folder can sit on this stack and on run's stack at once; the state change lets
            // exactly one thread list it, and any other skips it.
            if (!folder->state.compare_exchange_strong(expected, Folder::listing)) continue;
            lock.unlock();
            list(*folder, store, index);
            lock.lock();
        }
    }

    // Can be called twice; the second call finds no threads to join.
    void stopWorkers() {
        {
            std::lock_guard lock(mutex_);
            // Set under the mutex, so a worker between its predicate check and its wait cannot
            // miss the notification.
            quit_ = true;
        }
        workCv_.notify_all();
        for (auto& t : workers_) t.join();
        workers_.clear();
    }

    // The folder's full path, for opening it without its parent and for errors.
    std::string absolutePath(const Folder& folder) const {
        // For example, root "/data" and relative path "a/b" give "/data/a/b", and root "/" gives
        // "/a/b".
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
        // The root was opened once, by whoever checked it is the realm's.
        if (folder.isRoot) {
            // The root descriptor is handed over once; a second attempt to open the root finds it
            // gone and throws EBADF.
            if (!rootFd_) throw FsError::posix(EBADF, root_.path());
            return platform::Directory::adopt(rootFd_.release(), root_.path());
        }
        Folder& parent = *folder.parent;
        const platform::FolderIdentity expected{volume_.device, volume_.mountID, folder.inode};
        // Counts down the parent's subfolders still to be opened, whether or not this open
        // succeeds; the last one closes the parent's descriptor, so descriptors stay open only for
        // folders with subfolders waiting.
        auto done = [&] {
            if (parent.unopenedChildren.fetch_sub(1, std::memory_order_acq_rel) == 1) parent.fd.reset();
        };
        // When the parent holds no descriptor, the folder is opened by its absolute path from the
        // working directory instead.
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

    // The folder's own open and read failures are stored as its error; any other exception becomes
    // the walk's fatal error. Either way its children are pushed and its state is set to listed,
    // so no waiter in run blocks forever.
    void list(Folder& folder, SnapshotWalkStore& store, uint32_t storeIndex) {
        try {
            if (!shouldStop()) {
                std::vector<FileEntry> entries;
                // An empty directory object, so that it can be assigned inside the try and still
                // used after it.
                platform::Directory dir = platform::Directory::adopt(-1, {});
                // These buffers are reused by each thread across the folders it lists: names holds
                // each name followed by a NUL, and starts holds the offset of each name.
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
                            // For example, names "a" and "bc" give the buffer "a\0bc\0" and the
                            // offsets {0, 2}.
                            starts.push_back(static_cast<uint32_t>(names.size()));
                            names.append(name).push_back('\0');
                        }
                    } else {
                        entries = reader_(FolderHandle(folder.isRoot ? root_ : FileUrl::fromPath(absolutePath(folder)),
                                                       dir.fd()));
                    }
                } catch (...) {
                    // The folder is then left unrecorded, and run reports it.
                    folder.rareParts().error = std::current_exception();
                }
                if (!folder.failed()) {
                    folder.store = storeIndex;
                    if (direct_) {
                        std::string path = absolutePath(folder);
                        // The path is built with a trailing slash once; each item's name then
                        // replaces the tail after base.
                        if (path.empty() || path.back() != '/') path += '/';
                        const size_t base = path.size();
                        record(folder, store, starts.size(), [&](size_t i, Seen& seen) {
                            const char* name = names.data() + starts[i];
                            // The next start less one for the NUL: with offsets {0, 2} and a
                            // buffer of 5 bytes, the lengths are 1 and 2.
                            seen.name = std::string_view(name, (i + 1 < starts.size() ? starts[i + 1] : names.size()) - starts[i] - 1);
                            platform::ItemStat st;
                            // An item that cannot be examined keeps only its name and the defaults
                            // in Seen, device 0 among them.
                            if (!platform::statAt(dir.fd(), name, st)) return;
                            seen.isSymlink = st.isSymlink();
                            seen.isDirectory = st.isDirectory();
                            // Allocated bytes come from 512-byte blocks, so 8 blocks make 4096;
                            // folders count none of their own.
                            seen.allocatedSize = seen.isDirectory ? 0 : st.blocks * 512;
                            seen.modified = st.modified.timeIntervalSinceReferenceDate();
                            seen.inode = st.inode;
                            seen.device = st.device;
                            seen.mountId = st.mountId;
                            seen.linkCount = static_cast<int64_t>(st.linkCount);
                            // Attributes and the kind are read only for non-link items on the
                            // walk's own device and mount; record skips all the others.
                            if (seen.isSymlink || seen.device != volume_.device || seen.mountId != volume_.mountID) return;
                            path.resize(base);
                            path.append(seen.name);
                            std::string attributeNames = platform::xattr::listNamesAt(dir.fd(), name, path.c_str());
                            seen.kind = MetadataReader::kindOf(seen.name, seen.isDirectory, path, attributeNames);
                        });
                    } else {
                        record(folder, store, entries.size(), [&](size_t i, Seen& seen) {
                            const FileEntry& e = entries[i];
                            // This reader gives each item's whole path, of which only the last
                            // name is kept.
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
                    // Places are ordered only for recorded folders, and not at all once the walk
                    // is stopping.
                    if (folder.recorded && !shouldStop()) orderPlaces(folder);
                }
                // The descriptor is kept only when subfolders still need to be opened through it.
                if (folder.childCount) folder.fd.reset(dir.release());
            }
        } catch (...) {
            std::lock_guard lock(mutex_);
            // Only the first fatal error is kept.
            if (!fatal_) fatal_ = std::current_exception();
            failed_.store(true, std::memory_order_release);
        }
        {
            std::lock_guard lock(mutex_);
            // The state is stored under the mutex, so run's wait on listedCv_ cannot miss it.
            for (uint32_t c = 0; c < folder.childCount; ++c) stack_.push_back(&folder.children[c]);
            folder.state.store(Folder::listed, std::memory_order_release);
        }
        // Wakes one worker per new child, and no more than there are workers.
        for (size_t i = 0; i < folder.childCount && i < workers_.size(); ++i) workCv_.notify_one();
        listedCv_.notify_all();
    }

    // For example, folder "a/b" and name "c" give "a/b/c"; a child of the root is its name alone.
    static std::string childPath(const Folder& folder, std::string_view name) {
        if (folder.isRoot) return std::string(name);
        std::string path;
        path.reserve(folder.relativePath.size() + 1 + name.size());
        path.append(folder.relativePath).append(1, '/').append(name);
        return path;
    }

    // Reads `count` items through `source`, writes recorded ones into space reserved in the store,
    // counts single-link bytes, sets aside multi-link files for run, and builds the child folders.
    template <typename Source>
    void record(Folder& folder, SnapshotWalkStore& store, size_t count, const Source& source) {
        struct Found {
            std::string_view path;
            uint64_t inode;
            uint32_t item;
            bool recorded;
        };
        // Reused by each thread; record does not call itself, so one buffer per thread is enough.
        thread_local std::vector<Found> found;
        found.clear();
        bool badName = false;
        std::vector<std::string> badRootNames;
        // Space for every item is reserved up front; a folder whose path is not recorded reserves
        // none and commits nothing.
        SnapshotEntry* items = folder.recorded ? store.reserveEntries(count) : nullptr;
        uint32_t written = 0;
        // Whatever happens, the store keeps exactly what was written.
        struct Commit {
            Folder& folder;
            SnapshotWalkStore& store;
            SnapshotEntry* items;
            const uint32_t& written;
            ~Commit() {
                if (!items) return;
                // Reads the final count through the reference, so a break or an exception commits
                // only the entries actually built.
                folder.firstInStore = store.commit(written);
                folder.items = items;
                folder.itemCount = written;
            }
        } commit{folder, store, items, written};
        // The folder's path plus one slash: 4 for "a/b", 0 for the root.
        const size_t prefix = folder.isRoot ? 0 : folder.relativePath.size() + 1;

        for (size_t i = 0; i < count; ++i) {
            if (shouldStop()) break;
            Seen e;
            source(i, e);
            // Symbolic links are neither counted, recorded nor followed.
            if (e.isSymlink) continue;
            ++folder.pathsSeen;
            const std::string_view name = e.name;
            // A name that cannot go into the snapshot is not recorded, nor is
            // anything below it; its bytes still count for the folder.
            const bool validName = Text::isValidUtf8(name) && !name.empty() &&
                                   name.size() <= std::numeric_limits<uint16_t>::max();
            // Names are capped at 65535 bytes, besides being valid and non-empty.
            if (!validName) {
                badName = true;
                // Root names are kept in a displayable form, since each one becomes an issue's
                // path.
                if (folder.isRoot) badRootNames.push_back(Text::replacingInvalidUtf8(name));
            }
            const bool recorded = folder.recorded && validName;

            // An item on another device or mount is not recorded, counted or descended into.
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
                // For example, folder "a" (prefix 2) and subfolder "bc" take 5 bytes: "a/bc" and a
                // NUL.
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
                // Built in the reserved space, and written rises only after construction, so the
                // commit never counts an unbuilt entry.
                SnapshotEntry& entry = *new (items + written) SnapshotEntry();
                ++written;
                SnapshotEntries::setViewedPath(entry, path.data(), static_cast<uint32_t>(path.size()));
                // A folder's entry carries no size of its own; its bytes come from what lies below
                // it.
                entry.allocatedSize = e.isDirectory ? 0 : e.allocatedSize;
                if (!std::isnan(e.modified)) entry.modifiedAt = Date(e.modified);
                entry.kind = e.kind;
                entry.isDirectory = e.isDirectory;
            }
            // Every subfolder becomes a child, recorded or not, so its bytes still count; an
            // unrecorded one has item noItem.
            if (e.isDirectory) {
                found.push_back({path, e.inode, item, recorded});
            } else if (e.linkCount >= 2) {
                folder.rareParts().links.push_back({e.inode, e.allocatedSize, item});
            } else {
                folder.bytes = saturatingAdd(folder.bytes, e.allocatedSize);
            }
        }

        if (!found.empty()) {
            // The children's paths are views into the store's path bytes written above.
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
            // open counts this down as each child is opened through this folder's descriptor.
            folder.unopenedChildren.store(folder.childCount, std::memory_order_relaxed);
        }

        if (badName && folder.recorded) {
            if (!folder.isRoot) {
                // A folder with unusable names gets a single issue at its own path.
                folder.rareParts().issues.push_back({std::string(folder.relativePath), ScanIssue::Reason::unreadable});
            } else {
                // The root has no path of its own to carry the issue, so each
                // such name gets one at its displayable form.
                std::sort(badRootNames.begin(), badRootNames.end());
                // Duplicates are dropped, since distinct invalid names can share one displayable
                // form.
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
        // A place code from itemPlace or childPlace, and where its key lies in the shared key
        // buffer.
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
            // Such a name cannot be placed by names alone, so the folder falls back to the
            // whole-path order.
            if (Text::hasSlashWeight(name)) folder.needsWholeOrder = true;
            add(itemPlace(i), Text::standardPrimarySortKey(name));
        }
        for (uint32_t c = 0; c < folder.childCount; ++c) {
            const Folder& child = folder.children[c];
            // A subfolder whose name is not recorded has no entry to name its block and holds no
            // recorded items, so it gets no place.
            if (child.itemInParent == noItem) continue;
            // For example, a subfolder "src" is keyed as "src/".
            text.assign(folder.itemName(child.itemInParent)).append(1, '/');
            add(childPlace(c), Text::standardPrimarySortKey(text));
        }
        // Key offsets are kept in 32 bits, so a larger key buffer falls back to the whole-path
        // order.
        if (keys.size() > std::numeric_limits<uint32_t>::max()) folder.needsWholeOrder = true;
        if (folder.needsWholeOrder) return;
        auto key = [&](const Place& p) { return std::string_view(keys.data() + p.keyOffset, p.keyLength); };
        std::sort(places.begin(), places.end(), [&](const Place& a, const Place& b) {
            if (int c = key(a).compare(key(b)); c != 0) return c < 0;
            // A tie that involves a subfolder's block cannot be decided by names; the fallback is
            // flagged, and comparing place codes keeps the comparator consistent meanwhile.
            if ((a.place | b.place) & belowChild) {
                folder.needsWholeOrder = true;
                return a.place < b.place;
            }
            // Both are items here, so the code shifted right is the item index: place 6 is item 3.
            std::string_view pa = folder.items[a.place >> 1].relativePath();
            std::string_view pb = folder.items[b.place >> 1].relativePath();
            return Text::compareWithSortKeys(Text::standardSortKey(pa), pa, Text::standardSortKey(pb), pb) < 0;
        });
        if (folder.needsWholeOrder) return;
        // Left uninitialised, since every slot is written next.
        folder.places = std::make_unique_for_overwrite<uint32_t[]>(places.size());
        for (size_t i = 0; i < places.size(); ++i) folder.places[i] = places[i].place;
        folder.placeCount = static_cast<uint32_t>(places.size());
    }

    // References: the reader and the root URL belong to the caller.
    const SnapshotScanner::Reader& reader_;
    const bool direct_;
    std::stop_token stop_;
    ScanEngine::Volume volume_;
    const FileUrl& root_;
    UniqueFd rootFd_;
    std::vector<SnapshotWalkStore>& stores_;
    std::vector<std::thread> workers_;

    std::mutex mutex_;
    std::condition_variable workCv_;
    std::condition_variable listedCv_;
    // Folders waiting for a worker, guarded by mutex_.
    std::vector<Folder*> stack_;
    std::atomic<bool> quit_{false};
    std::exception_ptr fatal_;  // a failure other than the listing's own, guarded by mutex_
    // Lets run check for a fatal error without taking the mutex.
    std::atomic<bool> failed_{false};
};

}  // namespace

// The walk's destructor joins its workers even when run throws.
std::vector<Folder*> run(Folder& top, const SnapshotScanner::Reader& reader, bool direct, std::stop_token stop,
                         ScanEngine::Volume volume, const FileUrl& root, UniqueFd rootFd,
                         std::vector<SnapshotWalkStore>& stores, unsigned workers,
                         const SnapshotScanner::Progress& progress, std::vector<ScanIssue>& issues) {
    Walk walk(reader, direct, std::move(stop), volume, root, std::move(rootFd), stores);
    return walk.run(top, workers, progress, issues);
}

}  // namespace tessik::SnapshotWalk
