/*
 * Sums a folder subtree's bytes and file count on the subtree's own volume by a depth-first walk,
 * caching the totals per standardised start URL. Each folder is opened through its parent's shared
 * descriptor and checked against the device, mount and inode that the parent's listing reported.
 * It is then read through the injected reader, and its subfolders are pushed with that descriptor.
 * Folders refused for permission are counted; any other error aborts the walk without caching.
 */
#include "scan/scan_engine.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <unordered_set>

#include "foundation/saturating.h"
#include "platform/listing.h"
#include "foundation/unique_fd.h"
#include "scan/hard_link_key.h"

namespace tessik {

namespace {

constexpr auto progressInterval = std::chrono::milliseconds(100);

}  // namespace

ScanEngine::ScanEngine(Reader reader) : reader_(std::move(reader)) {}

uint64_t ScanEngine::deviceID(const std::string& path) { return volume(path, false).device; }

ScanEngine::Volume ScanEngine::volume(const std::string& path, bool followLink) {
    struct statx sx{};
    int flags = AT_NO_AUTOMOUNT | (followLink ? 0 : AT_SYMLINK_NOFOLLOW);
    if (::statx(AT_FDCWD, path.c_str(), flags, STATX_TYPE | STATX_MNT_ID, &sx) != 0) throw FsError::posix(errno);
    Volume v;
    v.device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    // When the kernel does not report STATX_MNT_ID, the mask bit is clear and the mount id is 0.
    v.mountID = (sx.stx_mask & STATX_MNT_ID) ? sx.stx_mnt_id : 0;
    return v;
}

ScanEngine::Volume ScanEngine::volumeOf(int fd, const std::string& path) {
    struct statx sx{};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_TYPE | STATX_MNT_ID, &sx) != 0) throw FsError::posix(errno, path);
    Volume v;
    v.device = makedev(sx.stx_dev_major, sx.stx_dev_minor);
    v.mountID = (sx.stx_mask & STATX_MNT_ID) ? sx.stx_mnt_id : 0;
    return v;
}

bool ScanEngine::isPermissionDenied(const FsError& error) { return error.isPermissionDenied(); }

DirectoryStats ScanEngine::aggregate(const FileUrl& directory, std::stop_token stop, const Progress& progress,
                                     const std::optional<Origin>& origin) {
    // The lock is held for the whole walk, so concurrent aggregate calls run one after another. A
    // repeated call for the same start then finds the cached totals.
    std::lock_guard lock(mutex_);
    const FileUrl start = directory.standardized();
    if (auto it = cache_.find(start); it != cache_.end()) return it->second;

    // With an origin, its recorded identity defines the home volume and the path is not stat'ed.
    // Otherwise the start's own volume is used, without following a final link.
    const Volume home = origin ? Volume{origin->identity.device, origin->identity.mountId} : volume(start.path(), false);
    DirectoryStats stats;
    // A folder below the start is opened through its parent's descriptor,
    // never through a link, and only while it is the folder the parent's
    // listing showed (a folder swapped meanwhile reads as gone), so nothing
    // outside the subtree is ever counted.
    struct Pending {
        FileUrl url;
        uint64_t inode = 0;
        std::shared_ptr<const UniqueFd> parent;
        bool checked = true;  // false only for a start without an origin, opened by its path
    };
    std::vector<Pending> pending;
    if (origin)
        pending.push_back({start, origin->identity.inode, origin->parent && *origin->parent ? origin->parent : nullptr});
    else
        pending.push_back({start, 0, nullptr, false});
    std::unordered_set<HardLinkKey, HardLinkKeyHash> counted;
    std::optional<std::chrono::steady_clock::time_point> lastReport;

    while (!pending.empty()) {
        Pending folder = std::move(pending.back());
        pending.pop_back();
        if (stop.stop_requested()) throw Cancelled();

        std::vector<FileEntry> entries;
        std::shared_ptr<UniqueFd> fd;
        try {
            const platform::FolderIdentity expected{home.device, home.mountID, folder.inode};
            platform::Directory dir =
                folder.parent ? platform::Directory::openExpected(folder.parent->get(),
                                                                  std::string(folder.url.lastPathComponent()).c_str(),
                                                                  expected, folder.url.path())
                : folder.checked
                    ? platform::Directory::openExpected(AT_FDCWD, folder.url.path().c_str(), expected, folder.url.path())
                    : platform::Directory::open(folder.url.path());
            // Dropping the parent reference once this folder is open lets the parent's descriptor
            // close as soon as its last subfolder is opened.
            folder.parent.reset();
            entries = reader_(FolderHandle(folder.url, dir.fd()));
            // The descriptor becomes shared only after a successful read, so that the subfolders
            // pushed below can open through it.
            fd = std::make_shared<UniqueFd>(dir.release());
        } catch (const FsError& error) {
            // Any other error propagates out of the walk and leaves the cache untouched.
            if (!isPermissionDenied(error)) throw;
            ++stats.restrictedCount;
            continue;
        }
        for (auto& entry : entries) {
            if (entry.isSymlink || !home.holds(entry)) continue;
            if (entry.isDirectory) {
                pending.push_back({std::move(entry.id), entry.inode, fd});
                continue;
            }
            ++stats.fileCount;
            // The key uses the home device, since every entry counted here is held by it. A second
            // name of a hard-linked file counts in fileCount but adds no bytes.
            if (entry.linkCount >= 2 && !counted.insert(HardLinkKey{home.device, entry.inode}).second) continue;
            stats.allocated = saturatingAdd(stats.allocated, entry.allocatedSize);
            stats.logical = saturatingAdd(stats.logical, entry.logicalSize);
        }
        if (progress) {
            auto now = std::chrono::steady_clock::now();
            // Reports at most once every 100 ms; the first report follows the first folder read.
            if (!lastReport || now - *lastReport >= progressInterval) {
                lastReport = now;
                progress(ScanProgress{stats.fileCount, stats.allocated});
            }
        }
    }
    cache_[start] = stats;
    return stats;
}

void ScanEngine::invalidate(const std::optional<FileUrl>& directory) {
    std::lock_guard lock(mutex_);
    if (directory)
        cache_.erase(directory->standardized());
    else
        cache_.clear();
}

void ScanEngine::invalidateTree(const FileUrl& directory) {
    const std::string top = directory.standardized().path();
    std::lock_guard lock(mutex_);
    // Unlike invalidate, this removes every cached start whose path lies inside the standardised
    // top path, as PathText::isInside judges.
    std::erase_if(cache_, [&](const auto& item) { return PathText::isInside(item.first.path(), top); });
}

}  // namespace tessik
