/*
 * Builds one ScanSnapshot of a realm by running SnapshotWalk over the root's descriptor, with one
 * SnapshotWalkStore per worker thread plus one more. After the walk it gives each folder the total
 * of everything below it, taking the folders in reverse walk order. It then gathers the entries
 * from all stores and puts them in final order, either through the folder tree or through a
 * parallel sort on standard sort keys. Last, it sorts the issues the same way. walkMutex_ lets
 * only one scan run at a time on each scanner.
 */
#include "snapshots/snapshot_scanner.h"

#include <malloc.h>

#include <algorithm>
#include <limits>
#include <stdexcept>
#include <utility>

#include "foundation/parallel_work.h"
#include "foundation/saturating.h"
#include "foundation/text.h"
#include "scan/metadata_reader.h"
#include "scan/scan_engine.h"
#include "snapshots/snapshot_walk.h"
#include "snapshots/snapshot_walk_order.h"
#include "snapshots/snapshot_walk_store.h"

namespace tessik {

namespace {

// Checked together with FsError::cocoaDomain in issueReason; an error with this domain and code
// counts as a file that disappeared.
constexpr int cocoaNoSuchFile = 4;

using SnapshotWalk::Folder;
using SnapshotWalkOrder::KeyArena;
using SnapshotWalkOrder::SortItem;

}  // namespace

// A thread count of 0 takes ParallelWork::limit().
SnapshotScanner::SnapshotScanner(Reader reader, unsigned threads)
    : reader_(std::move(reader)), threads_(threads == 0 ? ParallelWork::limit() : threads) {}

SnapshotScanner::SnapshotScanner() : SnapshotScanner(MetadataReader::entries) {}

ScanIssue::Reason SnapshotScanner::issueReason(const FsError& error) {
    // Walks the chain of underlying errors from the outermost inward, and the first error that
    // matches decides. If a wrapper error matches nothing but wraps ENOENT, the result is
    // disappeared. If no error in the chain matches, the result is unreadable.
    for (const FsError* e = &error; e; e = e->underlying()) {
        if (e->deniesPermission()) return ScanIssue::Reason::permissionDenied;
        if (e->isPosix(ENOENT)) return ScanIssue::Reason::disappeared;
        if (e->domain() == FsError::cocoaDomain && e->code() == cocoaNoSuchFile) return ScanIssue::Reason::disappeared;
    }
    return ScanIssue::Reason::unreadable;
}

void SnapshotScanner::addSize(int64_t bytes, std::string_view relativePath,
                              std::unordered_map<std::string, int64_t>& totals) {
    // Empty pieces are dropped, so "a//b/" splits into "a" and "b". Only the pieces before the
    // last one count as ancestors. For "a/b/c.txt" with 10 bytes, "a" and "a/b" each gain 10. A
    // path with one piece adds nothing.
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
        // Saturates rather than wrapping, so a huge total stops at the int64 limit.
        total = saturatingAdd(total, bytes);
    }
}

ScanSnapshot SnapshotScanner::scan(const platform::RealmRoot& root, Date capturedAt, std::stop_token stop,
                                   const Progress& progress) {
    // Held for the whole scan, so a second caller blocks here until the first scan returns or
    // throws.
    std::lock_guard lock(walkMutex_);
    const FileUrl start = root.url().standardized();
    // The root itself may be a link to the granted folder; nothing below it
    // is followed, and its path is not looked at again.
    UniqueFd rootFd = root.open();
    const ScanEngine::Volume volume = ScanEngine::volumeOf(rootFd.get(), start.path());

    Folder top;
    top.isRoot = true;
    SnapshotWalk::Dismantle dismantle{top};
    std::vector<ScanIssue> issues;
    std::vector<Folder*> order;
    // With one thread there are no workers, and stores holds only the caller's store.
    const unsigned workers = threads_ > 1 ? threads_ : 0;
    std::vector<SnapshotWalkStore> stores(workers + 1);
    {
        using Plain = std::vector<FileEntry> (*)(const FolderHandle&);
        // Non-null only when reader_ holds a plain function pointer; run is told whether that
        // pointer is MetadataReader::entries.
        const Plain* plain = reader_.target<Plain>();
        order = SnapshotWalk::run(top, reader_, plain && *plain == &MetadataReader::entries, stop, volume, start,
                                  std::move(rootFd), stores, workers, progress, issues);
    }

    // Totals bottom-up: in reverse walk order every folder comes after the folders below it.
    bool wholeOrder = Text::standardOrderIgnoresSlash();
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        Folder& folder = **it;
        int64_t total = folder.bytes;
        // Children appear later in walk order, so they are already totalled here: a folder's own
        // bytes plus each child's finished total.
        for (uint32_t c = 0; c < folder.childCount; ++c) total = saturatingAdd(total, folder.children[c].bytes);
        folder.bytes = total;
        // Copies the total into the folder's item in its parent's listing. The root and folders
        // marked noItem have no such item.
        if (folder.parent && folder.itemInParent != SnapshotWalk::noItem) folder.parent->items[folder.itemInParent].allocatedSize = total;
        wholeOrder = wholeOrder || folder.needsWholeOrder;
    }
    // A folder that could not be listed counts nothing, whatever it saw before failing.
    std::vector<uint32_t> storeFirst(stores.size() + 1, 0);
    size_t count = 0;
    // storeFirst[s] is where store s's entries begin once all stores are concatenated. For
    // committed counts 3 and 5 this gives 0 and 3, with count 8.
    for (size_t s = 0; s < stores.size(); ++s) {
        storeFirst[s] = static_cast<uint32_t>(std::min<size_t>(count, std::numeric_limits<uint32_t>::max()));
        count += stores[s].committed();
    }
    // Positions are stored as uint32, so a count that reaches the uint32 maximum is refused before
    // any positions are written.
    if (count >= std::numeric_limits<uint32_t>::max()) throw std::length_error("too many entries for one snapshot");

    std::vector<uint32_t> destination(count);
    // Without whole-order sorting, each entry's final position comes from the folder tree.
    // Otherwise destination is filled after the sort below.
    if (!wholeOrder) SnapshotWalkOrder::placeInOrder(top, storeFirst, destination);
    // The folders are done with: give their memory and the listings' back
    // before the entries are gathered.
    std::vector<Folder*>().swap(order);
    // Frees the folder tree before the entries are copied out, so both are not held at once.
    dismantle.now();
    ::malloc_trim(0);

    ScanSnapshot snapshot;
    snapshot.id = Uuid::random();
    snapshot.rootPath = start.path();
    snapshot.capturedAt = capturedAt;
    // The entries in the order the threads listed them, each thread's storage
    // given back as it is copied.
    snapshot.entries.reserve(count);
    // Concatenates the entries in store order, which matches the offsets in storeFirst.
    for (SnapshotWalkStore& store : stores) store.moveEntriesTo(snapshot.entries);

    // Each slice covers entries from count*slice/slices up to count*(slice+1)/slices; for 10
    // entries in 3 slices that is 0–3, 3–6 and 6–10. Each slice writes only its own range of
    // sorted and its own arena.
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
        // The arenas must live until the sort is done, because the keys in sorted point into them.
        SnapshotWalkOrder::parallelSort(sorted.data(), sorted.data() + sorted.size(), threads_, snapshot.entries);
        std::vector<KeyArena>().swap(arenas);
        // Inverts the sort. sorted[i].index is an entry's concatenated position, and destination
        // maps it to its sorted position i.
        for (size_t i = 0; i < count; ++i) destination[sorted[i].index] = static_cast<uint32_t>(i);
    }
    // Both paths fill destination with the same meaning, so one permute serves either order.
    SnapshotWalkOrder::permute(snapshot.entries, destination);
    std::vector<uint32_t>().swap(destination);
    // Paths are handed over only after the entries are in their final positions.
    for (SnapshotWalkStore& store : stores) store.movePathsTo(snapshot.entries);

    std::vector<std::pair<std::string, size_t>> issueKeys;
    issueKeys.reserve(issues.size());
    // Each issue's sort key is computed once here, not on every comparison.
    for (size_t i = 0; i < issues.size(); ++i) issueKeys.emplace_back(Text::standardSortKey(issues[i].relativePath), i);
    // A stable sort, so issues that compare equal keep the order the walk reported them in.
    std::stable_sort(issueKeys.begin(), issueKeys.end(), [&](const auto& a, const auto& b) {
        return Text::compareWithSortKeys(a.first, issues[a.second].relativePath, b.first,
                                         issues[b.second].relativePath) < 0;
    });
    snapshot.issues.reserve(issues.size());
    for (const auto& [key, index] : issueKeys) snapshot.issues.push_back(std::move(issues[index]));
    // Reached only after a full walk; cancellation or failure throws before this line, so no
    // partial snapshot escapes.
    snapshot.isComplete = true;
    return snapshot;
}

}  // namespace tessik
