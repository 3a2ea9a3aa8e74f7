#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/date.h"
#include "foundation/errors.h"
#include "foundation/file_url.h"
#include "platform/realm_root.h"
#include "scan/file_entry.h"
#include "scan/folder_handle.h"
#include "scan/hard_link_key.h"
#include "snapshots/scan_issue.h"
#include "snapshots/scan_snapshot.h"

namespace tessik {

// Walks a whole realm into one snapshot: every folder and file below the root
// on the root's volume (same device and same mount), links never followed
// below the root, each hard-linked file's bytes counted once, every folder
// given the total of the files below it. What cannot be seen becomes an issue;
// only an unreadable root or cancellation ends the walk.
//
// Folders are listed on a few threads at once, but the result is that of one
// depth-first walk: the caller's thread replays the walk order, so the link of
// a hard-linked file that carries the bytes, the issues and every progress
// report are those a walk on one thread would give.
// A file with several links is counted once per (root device, inode).
using SnapshotHardLinkKey = HardLinkKey;

class SnapshotScanner {
public:
    using Reader = std::function<std::vector<FileEntry>(const FolderHandle&)>;
    // Paths seen so far and the realm-relative path of the folder just listed.
    using Progress = std::function<void(int64_t pathsSeen, const std::string& relativePath)>;

    // `reader` must be safe to call from several threads at once. `threads`
    // 0 takes the process's parallel limit; 1 lists every folder on the
    // caller's thread.
    explicit SnapshotScanner(Reader reader, unsigned threads = 0);
    // Lists with MetadataReader::entries.
    SnapshotScanner();

    // One walk at a time per scanner; a second caller waits its turn. The
    // root is opened once (a held root's descriptor is used as it is) and
    // everything is reached from that descriptor. Throws FsError when the
    // root cannot be examined or listed, Cancelled when `stop` is set during
    // the walk; nothing partial is returned.
    ScanSnapshot scan(const platform::RealmRoot& root, Date capturedAt, std::stop_token stop = {},
                      const Progress& progress = {});

    // The issue a failed listing becomes, following underlying errors.
    static ScanIssue::Reason issueReason(const FsError& error);
    // Adds `bytes` to the total of every proper ancestor folder of `relativePath`.
    static void addSize(int64_t bytes, std::string_view relativePath, std::unordered_map<std::string, int64_t>& totals);

private:
    Reader reader_;
    unsigned threads_;
    std::mutex walkMutex_;
};

}  // namespace tessik
