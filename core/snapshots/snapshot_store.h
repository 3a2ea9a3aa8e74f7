#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/file_url.h"
#include "snapshots/scan_snapshot.h"

namespace tessik {

enum class SnapshotStoreError { incompleteSnapshot, corruptStore };

// Thrown for the two refusals of the store; other failures of a write throw FsError.
class SnapshotStoreException : public std::exception {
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
// sidecar file. The file can reach gigabytes, so it is read and written as a
// stream, and the parsed contents are kept while the file's device, inode,
// size and modification time are unchanged.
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
        // Files larger than this are parsed anew for every call instead of kept in memory.
        uint64_t cacheLimitBytes = uint64_t(4) << 30;
    };

    explicit SnapshotStore(FileUrl fileURL) : SnapshotStore(std::move(fileURL), Options{}) {}
    SnapshotStore(FileUrl fileURL, Options options);
    ~SnapshotStore();
    SnapshotStore(const SnapshotStore&) = delete;
    SnapshotStore& operator=(const SnapshotStore&) = delete;

    const FileUrl& fileURL() const { return fileURL_; }

    // The stored snapshots of `rootPath` (compared byte for byte, nothing
    // standardised), oldest first; equal capture dates keep file order.
    // Throws SnapshotStoreException(corruptStore).
    std::vector<SnapshotPtr> snapshots(std::string_view rootPath);
    // Refuses an incomplete snapshot before taking the lock; otherwise takes the lock and writes.
    void save(const ScanSnapshot& snapshot);

    // For callers that hold `lock` themselves (the patrol coordinator).
    std::mutex lock;
    void writeLocked(const ScanSnapshot& snapshot);
    // Reads the file; the caller holds `lock`.
    Envelope load();

private:
    struct FileState;
    class CrossProcessLock;

    Envelope loadWithFileLock();
    void writeEnvelope(const std::vector<SnapshotPtr>& snapshots);

    FileUrl fileURL_;
    Options options_;
    std::unique_ptr<FileState> cache_;
};

}  // namespace tessik
