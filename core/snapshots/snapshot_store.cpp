/*
 * Persists realm snapshots in one JSON file, answering queries from an index of where each
 * snapshot lies in the file. The index is valid only while the file's identity matches.
 * currentIndex reuses the index in memory, then one kept beside the file, and otherwise rebuilds
 * it from the file and keeps it. Queries choose index positions, and snapshotAt parses only those
 * ranges, caching the results weakly in held_ keyed by start offset. A save copies the retained
 * snapshots' bytes into a new file, appends the new snapshot, and checks the old file is unchanged
 * before commit. adoptWritten then moves the index and held_ to the new offsets. Every public call
 * takes lock_, then the file lock, then opens the file.
 */
#include "snapshots/snapshot_store.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <optional>
#include <unordered_set>

#include "foundation/atomic_file.h"
#include "foundation/errors.h"
#include "foundation/parallel_work.h"
#include "snapshots/snapshot_envelope_reader.h"
#include "snapshots/snapshot_envelope_writer.h"
#include "snapshots/snapshot_index.h"
#include "snapshots/snapshot_store_file.h"
#include "snapshots/snapshot_store_lock.h"

namespace tessik {

// The message only names which of the two store errors occurred.
const char* SnapshotStoreException::what() const noexcept {
    return error_ == SnapshotStoreError::incompleteSnapshot ? "SnapshotStoreError.incompleteSnapshot"
                                                            : "SnapshotStoreError.corruptStore";
}

namespace {

[[noreturn]] void corrupt() { throw SnapshotStoreException(SnapshotStoreError::corruptStore); }

// In the list of what the file will hold, the snapshot being saved.
constexpr size_t incoming = std::numeric_limits<size_t>::max();

// The list as it will stand once `snapshot` is saved: the positions in `old`
// of the stored snapshots less any with its id, then `incoming`; of its realm
// only the newest retainedSnapshotsPerRoot stay.
std::vector<size_t> retainedWith(const SnapshotStore::Index& old, const ScanSnapshot& snapshot) {
    // A stored snapshot with the same id as the new one is left out, so saving a snapshot again
    // replaces it. With 8 stored for the realm plus the incoming one, the oldest is dropped. The
    // stable sort breaks equal dates by list order, and incoming comes last, so it counts as the
    // newest. Other realms are never trimmed.
    std::vector<size_t> list;
    for (size_t i = 0; i < old.snapshots.size(); ++i)
        if (old.snapshots[i].id != snapshot.id) list.push_back(i);
    list.push_back(incoming);
    auto rootOf = [&](size_t p) -> const std::string& {
        return p == incoming ? snapshot.rootPath : old.snapshots[p].rootPath;
    };
    auto dateOf = [&](size_t p) { return p == incoming ? snapshot.capturedAt : old.snapshots[p].capturedAt; };
    std::vector<size_t> sameRoot;
    for (size_t p : list)
        if (rootOf(p) == snapshot.rootPath) sameRoot.push_back(p);
    std::stable_sort(sameRoot.begin(), sameRoot.end(), [&](size_t a, size_t b) { return dateOf(a) < dateOf(b); });
    if (sameRoot.size() > SnapshotStore::retainedSnapshotsPerRoot) {
        // Everything in sameRoot except the last retainedSnapshotsPerRoot, which are the oldest.
        std::unordered_set<size_t> dropped(sameRoot.begin(), sameRoot.end() - SnapshotStore::retainedSnapshotsPerRoot);
        std::erase_if(list, [&](size_t p) { return dropped.count(p) != 0; });
    }
    return list;
}

}  // namespace

SnapshotStore::SnapshotStore(FileUrl fileURL, Options options)
    : fileURL_(std::move(fileURL)), options_(std::move(options)) {
    // A parseThreads of 0 takes ParallelWork::limit().
    if (options_.parseThreads == 0) options_.parseThreads = ParallelWork::limit();
}

SnapshotStore::~SnapshotStore() = default;

std::string SnapshotStore::indexPath() const { return SnapshotStoreFile::besidePath(fileURL_.path(), ".index"); }

const SnapshotStore::Index& SnapshotStore::currentIndex(SnapshotStoreFile& file) {
    // A missing file is the empty store, and any parsed snapshots still held from an earlier file
    // are forgotten.
    if (file.missing()) {
        held_.clear();
        index_ = Index{};
        return *index_;
    }
    // Same device, inode, size and times as when the index was built, so its offsets still apply.
    if (index_ && index_->identity == file.identity()) return *index_;
    held_.clear();
    index_.reset();
    try {
        // Reads at most 64 MiB. A kept index is used only if it was made for this exact file
        // identity; any failure to read or decode it falls through to rebuilding.
        std::string kept = readWholeFile(indexPath(), size_t(64) << 20);
        if (auto index = SnapshotIndex::decode(kept); index && index->identity == file.identity()) {
            index_ = std::move(index);
            return *index_;
        }
    } catch (const std::exception&) {
        // No usable index beside the file: build one.
    }
    // Rewinds so the envelope is read from the file's first byte.
    if (::lseek(file.fd(), 0, SEEK_SET) != 0) throw FsError::posix(errno, fileURL_.path());
    auto read = SnapshotEnvelopeReader::index(file.fd(), fileURL_.path());
    // An envelope that cannot be read, or that has a schema version other than 1, makes the whole
    // store corrupt.
    if (!read || read->schemaVersion != 1) corrupt();
    Index index{file.identity(), std::move(read->snapshots)};
    keepIndex(index);
    index_ = std::move(index);
    return *index_;
}

void SnapshotStore::keepIndex(const Index& index) const {
    // Only a saving, so it never replaces anything but an index of ours (or
    // nothing): whatever else stands at its place is left as it is.
    const std::string path = indexPath();
    struct stat st {};
    // Writes only where a regular file already stands or nothing stands. A link, folder or other
    // type is left alone, and so is a path that lstat cannot check for any reason other than
    // ENOENT.
    if (::lstat(path.c_str(), &st) == 0 ? !S_ISREG(st.st_mode) : errno != ENOENT) return;
    try {
        writeFileAtomically(path, SnapshotIndex::encode(index));
    } catch (const std::exception&) {
        // The next process builds it again.
    }
}

// Realm paths are compared as raw bytes. The stable sort keeps file order among equal capture
// dates.
std::vector<size_t> SnapshotStore::matching(std::string_view rootPath) const {
    std::vector<size_t> positions;
    for (size_t i = 0; i < index_->snapshots.size(); ++i)
        if (index_->snapshots[i].rootPath == rootPath) positions.push_back(i);
    std::stable_sort(positions.begin(), positions.end(), [&](size_t a, size_t b) {
        return index_->snapshots[a].capturedAt < index_->snapshots[b].capturedAt;
    });
    return positions;
}

std::vector<size_t> SnapshotStore::newestPositions(std::string_view rootPath, size_t count) const {
    std::vector<size_t> positions = matching(rootPath);
    // Keeps the last `count` positions, which are the newest. A count of 0 gives an empty list.
    if (positions.size() > count) positions.erase(positions.begin(), positions.end() - static_cast<ptrdiff_t>(count));
    return positions;
}

SnapshotStore::SnapshotPtr SnapshotStore::snapshotAt(SnapshotStoreFile& file, size_t position) {
    const IndexedSnapshot& place = index_->snapshots[position];
    // While any caller still holds the parsed snapshot at this offset, the same object is returned
    // without parsing again.
    auto& slot = held_[place.begin];
    if (auto alive = slot.lock()) return alive;

    // Maps only this snapshot's byte range, not the whole file.
    SnapshotStoreFile::MappedRange range(file.fd(), place.begin, place.end);
    std::string_view text = range.text();
    // The index stores file offsets, so they are made relative to the mapped text.
    size_t entriesBegin = static_cast<size_t>(place.entriesBegin - place.begin);
    size_t entriesEnd = static_cast<size_t>(place.entriesEnd - place.begin);
    // The snapshot without its entries, then the entries on their own.
    auto head = SnapshotEnvelopeReader::snapshotWithoutEntries(text.substr(0, entriesBegin), text.substr(entriesEnd));
    if (!head) corrupt();
    ScanSnapshot snapshot = std::move(*head);
    auto entries = SnapshotEnvelopeReader::entries(text.substr(entriesBegin, entriesEnd - entriesBegin),
                                                   options_.parseThreads);
    // The parsed snapshot must agree with the index on entry count, id, realm and date; otherwise
    // the store is corrupt.
    if (!entries || entries->size() != place.entryCount || snapshot.id != place.id ||
        snapshot.rootPath != place.rootPath || snapshot.capturedAt != place.capturedAt)
        corrupt();
    snapshot.entries = std::move(*entries);
    auto shared = std::make_shared<const ScanSnapshot>(std::move(snapshot));
    // Holds only a weak reference, so the snapshot is freed once its callers let go.
    slot = shared;
    return shared;
}

std::vector<SnapshotStore::SnapshotPtr> SnapshotStore::read(SnapshotStoreFile& file, const std::vector<size_t>& positions) {
    // Forget snapshots no caller holds any more.
    std::erase_if(held_, [](const auto& item) { return item.second.expired(); });
    std::vector<SnapshotPtr> out;
    out.reserve(positions.size());
    for (size_t p : positions) out.push_back(snapshotAt(file, p));
    return out;
}

std::vector<SnapshotStore::SnapshotPtr> SnapshotStore::snapshots(std::string_view rootPath, std::stop_token stop) {
    std::lock_guard guard(lock_);
    SnapshotStoreLock fileLock(fileURL_.path(), false, false, options_.lockWaitMilliseconds, stop);
    SnapshotStoreFile file(fileURL_.path(), options_.openFunction);
    currentIndex(file);
    return read(file, matching(rootPath));
}

std::vector<SnapshotStore::SnapshotPtr> SnapshotStore::newestSnapshots(std::string_view rootPath, size_t count,
                                                                        std::stop_token stop) {
    std::lock_guard guard(lock_);
    SnapshotStoreLock fileLock(fileURL_.path(), false, false, options_.lockWaitMilliseconds, stop);
    SnapshotStoreFile file(fileURL_.path(), options_.openFunction);
    currentIndex(file);
    return read(file, newestPositions(rootPath, count));
}

std::optional<Date> SnapshotStore::latestCaptureDate(std::string_view rootPath) {
    std::lock_guard guard(lock_);
    // Passes no stop token, so a wait for another process here can end only by timeout.
    SnapshotStoreLock fileLock(fileURL_.path(), false, false, options_.lockWaitMilliseconds, {});
    SnapshotStoreFile file(fileURL_.path(), options_.openFunction);
    currentIndex(file);
    auto newest = newestPositions(rootPath, 1);
    if (newest.empty()) return std::nullopt;
    return index_->snapshots[newest.front()].capturedAt;
}

SnapshotStore::Envelope SnapshotStore::load(std::stop_token stop) {
    std::lock_guard guard(lock_);
    SnapshotStoreLock fileLock(fileURL_.path(), false, false, options_.lockWaitMilliseconds, stop);
    SnapshotStoreFile file(fileURL_.path(), options_.openFunction);
    const Index& index = currentIndex(file);
    // Every position in file order, so load returns the file's snapshots as stored.
    std::vector<size_t> all(index.snapshots.size());
    for (size_t i = 0; i < all.size(); ++i) all[i] = i;
    return Envelope{1, read(file, all)};
}

void SnapshotStore::save(const ScanSnapshot& snapshot, std::stop_token stop) {
    // An incomplete snapshot is refused before any lock is taken or file opened.
    if (!snapshot.isComplete) throw SnapshotStoreException(SnapshotStoreError::incompleteSnapshot);
    std::lock_guard guard(lock_);
    writeLocked(snapshot, stop);
}

void SnapshotStore::writeLocked(const ScanSnapshot& snapshot, const std::stop_token& stop) {
    SnapshotStoreLock fileLock(fileURL_.path(), true, true, options_.lockWaitMilliseconds, stop);
    SnapshotStoreFile file(fileURL_.path(), options_.openFunction);
    // A copy, since index_ is replaced or reset before this function returns.
    const Index old = currentIndex(file);

    const std::vector<size_t> list = retainedWith(old, snapshot);

    const std::string& path = fileURL_.path();
    AtomicFileWriter::Options writerOptions;
    writerOptions.mode = 0600;
    writerOptions.renameFunction = options_.renameFunction;
    // Writes beside the link's target when the store path is a link, so the link itself is kept.
    AtomicFileWriter out(file.contentsPath(), writerOptions);
    Index next;
    uint64_t written = 0;
    // written tracks the current offset in the new file, so every snapshot's new offsets are known
    // as it is placed.
    auto put = [&](std::string_view bytes) {
        out.write(bytes);
        written += bytes.size();
    };
    put(SnapshotEnvelopeWriter::opening);
    // Maps each kept snapshot's old start offset to its new one, so held_ can follow the move.
    std::map<uint64_t, uint64_t> moved;  // where kept snapshots begin now
    bool first = true;
    for (size_t p : list) {
        if (!first) put(SnapshotEnvelopeWriter::separator);
        first = false;
        if (p == incoming) {
            // Given the current offset, so it returns the new snapshot's index record with its
            // offsets in the new file.
            next.snapshots.push_back(SnapshotEnvelopeWriter::writeSnapshot(snapshot, written, put));
            continue;
        }
        // Copied through as the file holds it: the index has vouched for these bytes.
        IndexedSnapshot place = old.snapshots[p];
        // Copies the raw bytes the index vouched for, without parsing them.
        out.copyFrom(file.fd(), place.begin, place.end - place.begin);
        // Unsigned arithmetic wraps, yet adding shift still moves each offset correctly. With
        // begin 500 and written 120, shift wraps around, and 500 plus shift gives 120.
        uint64_t shift = written - place.begin;
        moved[place.begin] = written;
        written += place.end - place.begin;
        place.begin += shift;
        place.end += shift;
        place.entriesBegin += shift;
        place.entriesEnd += shift;
        next.snapshots.push_back(std::move(place));
    }
    put(SnapshotEnvelopeWriter::closing);
    // The kept snapshots were copied, not read: they are what the index
    // vouched for only while the file they came from is unchanged.
    if (!file.missing()) {
        // If the old file changed while it was being copied, the copied bytes may not match the
        // index. The cached index and snapshots are dropped, and the save fails with EAGAIN before
        // commit.
        struct stat now {};
        if (::fstat(file.fd(), &now) != 0) throw FsError::posix(errno, path);
        if (SnapshotStoreFile::identityOf(now) != file.identity()) {
            index_.reset();
            held_.clear();
            throw FsError::posix(EAGAIN, path);
        }
    }
    // Commit first; adoptWritten then checks what actually stands at the path.
    out.commit();
    adoptWritten(std::move(next), written, moved);
}

void SnapshotStore::adoptWritten(Index next, uint64_t size, const std::map<uint64_t, uint64_t>& moved) {
    // The new file's identity, then its index: in memory, and beside it for
    // the next process. Should the file at the path already not be the one
    // just written, no index vouches for it.
    const std::string& path = fileURL_.path();
    struct stat st {};
    // Follows a link and requires a regular file whose size equals the bytes just written.
    // Anything else leaves no index in memory, so the next call rebuilds one from the file.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) != size) {
        index_.reset();
        held_.clear();
        return;
    }
    next.identity = SnapshotStoreFile::identityOf(st);
    std::map<uint64_t, std::weak_ptr<const ScanSnapshot>> held;
    // Held snapshots that were copied move to their new offsets. Those that were dropped are no
    // longer tracked.
    for (auto& [begin, snapshotHeld] : held_)
        if (auto it = moved.find(begin); it != moved.end()) held[it->second] = std::move(snapshotHeld);
    held_ = std::move(held);
    keepIndex(next);
    index_ = std::move(next);
}

}  // namespace tessik
