#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/errors.h"
#include "foundation/file_url.h"
#include "snapshots/scan_snapshot.h"

namespace tessik {

class SnapshotStoreFile;

enum class SnapshotStoreError { incompleteSnapshot, corruptStore };

// Thrown for the two refusals of the store; a file that cannot be opened,
// read or written for any other reason throws FsError (anything but a regular
// file in its place reads as EINVAL, or EISDIR for a folder), and a snapshot
// holding a record the store would refuse to read back fails its save with
// json::EncodeError.
class SnapshotStoreException : public Error {
public:
    explicit SnapshotStoreException(SnapshotStoreError error) : error_(error) {}
    SnapshotStoreError error() const { return error_; }
    const char* what() const noexcept override;

private:
    SnapshotStoreError error_;
};

// The one place snapshots outlive the process: "snapshots.json", holding the
// newest eight snapshots of every realm. Every read and write of the file
// happens under `lock` and, across processes, under an advisory lock on a
// sidecar file. A symbolic link in the file's place is followed to a regular
// file in a folder of the user's, which a save replaces in its own folder so
// the link stays a link; a link to nothing or to anything else cannot be read
// and is never saved over.
//
// The file can reach gigabytes, so the store pays only for what is asked. The
// first read builds an index of the file (each snapshot's realm, id, capture
// date and place in the file), valid while the file's device, inode, size,
// modification time and change time are unchanged (bytes damaged in place and
// their modification time put back still change the change time), and keeps
// it beside the file so the next process need not read the file to answer
// from it. A query parses only the
// snapshots it returns, and a parsed snapshot is kept only while a caller
// holds it. A save copies the kept snapshots through as they stand in the
// file and writes only the new one.
class SnapshotStore {
public:
    static constexpr size_t retainedSnapshotsPerRoot = 8;
    using SnapshotPtr = std::shared_ptr<const ScanSnapshot>;

    struct Envelope {
        int64_t schemaVersion = 1;
        std::vector<SnapshotPtr> snapshots;
    };

    struct Options {
        // Seam for tests: replaces the rename that puts a written file in place.
        std::function<int(int dirfd, const char* from, const char* to)> renameFunction;
        // Threads a large snapshot is parsed on; 0 takes the process's parallel limit.
        unsigned parseThreads = 0;
        // Seam for tests: replaces the open of the store file (flags as for ::open).
        std::function<int(const char* path, int flags)> openFunction;
        // How long a call waits for another process's hold on the file before
        // it fails with FsError(EWOULDBLOCK) naming the lock file.
        int lockWaitMilliseconds = 2000;
    };

    explicit SnapshotStore(FileUrl fileURL) : SnapshotStore(std::move(fileURL), Options{}) {}
    SnapshotStore(FileUrl fileURL, Options options);
    ~SnapshotStore();
    SnapshotStore(const SnapshotStore&) = delete;
    SnapshotStore& operator=(const SnapshotStore&) = delete;

    const FileUrl& fileURL() const { return fileURL_; }

    // The stored snapshots of `rootPath` (compared byte for byte, nothing
    // standardised), oldest first; equal capture dates keep file order.
    // Throws SnapshotStoreException(corruptStore), or FsError when the file
    // is there but cannot be read or another process holds it too long.
    // Setting `stop` ends a wait for another process with Cancelled.
    std::vector<SnapshotPtr> snapshots(std::string_view rootPath, std::stop_token stop = {});
    // The newest `count` of them, oldest first; only those are read.
    std::vector<SnapshotPtr> newestSnapshots(std::string_view rootPath, size_t count, std::stop_token stop = {});
    // The capture date of the newest snapshot of `rootPath`, from the index alone.
    std::optional<Date> latestCaptureDate(std::string_view rootPath);
    // Refuses an incomplete snapshot before taking the lock; otherwise takes the lock and writes.
    void save(const ScanSnapshot& snapshot, std::stop_token stop = {});

    // Reads every snapshot of the file; throws and waits as snapshots() does.
    Envelope load(std::stop_token stop = {});

    // Where the index of the file is kept.
    std::string indexPath() const;

    struct FileIdentity {
        uint64_t device = 0, inode = 0, size = 0;
        int64_t modifiedSeconds = 0, modifiedNanoseconds = 0;
        int64_t changedSeconds = 0, changedNanoseconds = 0;
        bool operator==(const FileIdentity&) const = default;
    };
    struct IndexedSnapshot {
        std::string rootPath;
        Uuid id;
        Date capturedAt;
        uint64_t begin = 0, end = 0;                // the snapshot object in the file
        uint64_t entriesBegin = 0, entriesEnd = 0;  // inside the brackets of its entries
        uint64_t entryCount = 0;
    };
    struct Index {
        FileIdentity identity;
        std::vector<IndexedSnapshot> snapshots;  // in file order
    };

private:
    void writeLocked(const ScanSnapshot& snapshot, const std::stop_token& stop);
    // After a save of `size` bytes: the index of the file just written, in
    // memory and beside it, and the held snapshots at the places they `moved` to.
    void adoptWritten(Index next, uint64_t size, const std::map<uint64_t, uint64_t>& moved);

    // The index of the file as it is now (empty when there is none); `file` is left open on it.
    const Index& currentIndex(SnapshotStoreFile& file);
    // Writes the index beside the file where nothing but an index stands.
    void keepIndex(const Index& index) const;
    std::vector<size_t> matching(std::string_view rootPath) const;
    SnapshotPtr snapshotAt(SnapshotStoreFile& file, size_t position);
    std::vector<SnapshotPtr> read(SnapshotStoreFile& file, const std::vector<size_t>& positions);
    std::vector<size_t> newestPositions(std::string_view rootPath, size_t count) const;

    FileUrl fileURL_;
    Options options_;
    // Held by every call; the walk of a patrol runs without it.
    std::mutex lock_;
    std::optional<Index> index_;
    // Parsed snapshots that callers still hold, by where they begin in the file.
    std::map<uint64_t, std::weak_ptr<const ScanSnapshot>> held_;
};

}  // namespace tessik
