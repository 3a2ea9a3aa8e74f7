#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/errors.h"
#include "foundation/file_url.h"
#include "foundation/unique_fd.h"
#include "platform/listing.h"
#include "scan/directory_stats.h"
#include "scan/file_entry.h"
#include "scan/folder_handle.h"
#include "scan/scan_progress.h"

namespace tessik {

// Subtree totals for the browse view, remembered per folder. One walk at a
// time: calls from several threads wait their turn.
class ScanEngine {
public:
    using Reader = std::function<std::vector<FileEntry>(const FolderHandle&)>;
    using Progress = std::function<void(const ScanProgress&)>;

    // Where an item lives: a bind mount shares its device with the original
    // but not its mount, so both are compared.
    struct Volume {
        uint64_t device = 0;
        uint64_t mountID = 0;
        bool operator==(const Volume&) const = default;
        bool holds(const FileEntry& entry) const { return entry.deviceID == device && entry.mountID == mountID; }
    };

    // A folder a listing showed, as it showed it: the open folder holding it
    // (when still open) and its identity there.
    struct Origin {
        std::shared_ptr<const UniqueFd> parent;
        platform::FolderIdentity identity;
    };

    explicit ScanEngine(Reader reader);

    // The totals of everything below `directory` on its volume: files counted
    // (hard links once), links never followed, other volumes never entered.
    // A cached total is returned at once. Throws FsError when the folder
    // cannot be examined or a listing below it fails for a reason other than
    // permission, and Cancelled when `stop` is set before a folder is read; in
    // those cases nothing is cached. Progress follows the first folder read,
    // then comes at most every 0.1 s. With an `origin`, `directory` itself is
    // opened through the origin's folder (by its path when that is not open),
    // never through a link, and only while it is still the folder the origin
    // describes (else FsError ENOENT); without one it is opened by its path.
    DirectoryStats aggregate(const FileUrl& directory, std::stop_token stop = {}, const Progress& progress = {},
                             const std::optional<Origin>& origin = std::nullopt);

    // Forgets the total of one folder, or every total.
    void invalidate(const std::optional<FileUrl>& directory = std::nullopt);
    // Forgets the totals of `directory` and of every folder below it.
    void invalidateTree(const FileUrl& directory);

    // The device of the item at `path` itself (a final link is not followed).
    // Throws FsError (POSIX domain, errno).
    static uint64_t deviceID(const std::string& path);
    // Device and mount of `path`, following a final link only when asked.
    static Volume volume(const std::string& path, bool followLink);
    // Device and mount of the open item `fd`; `path` names it in errors.
    static Volume volumeOf(int fd, const std::string& path);
    // Permission refused, as FsError::isPermissionDenied tells it.
    static bool isPermissionDenied(const FsError& error);

private:
    Reader reader_;
    std::mutex mutex_;
    std::unordered_map<FileUrl, DirectoryStats, FileUrlHash> cache_;
};

}  // namespace tessik
