#include "actions/trash_service.h"

#include <sys/stat.h>

#include <exception>
#include <string>
#include <unordered_set>

#include "actions/path_safety.h"
#include "platform/freedesktop_trash.h"

namespace tessik {

namespace {

std::string describe(const std::exception& error) {
    std::string text = error.what();
    return text.empty() ? "Unknown filesystem error" : text;
}

}  // namespace

TrashService::TrashService()
    : TrashService(defaultTrashItem, defaultFileExists, defaultMoveItem) {}

TrashService::TrashService(TrashItemFunction trashItem, FileExistsFunction fileExists, MoveItemFunction moveItem)
    : TrashService(std::move(trashItem), std::move(fileExists), std::move(moveItem), FileIdentity::read,
                   PathSafety::volumeRoot) {}

TrashService::TrashService(TrashItemFunction trashItem, FileExistsFunction fileExists, MoveItemFunction moveItem,
                           IdentityReader identityReader, VolumeRootFunction volumeRoot)
    : trashItem_(std::move(trashItem)),
      fileExists_(std::move(fileExists)),
      moveItem_(std::move(moveItem)),
      identityReader_(std::move(identityReader)),
      volumeRoot_(std::move(volumeRoot)) {}

TrashOperation TrashService::trash(const std::vector<TrashRequest>& requests, const FileUrl& authorizedRoot) const {
    FileUrl root = authorizedRoot.standardized();
    std::unordered_set<FileUrl, FileUrlHash> seen;
    TrashOperation operation;
    for (const auto& request : requests) {
        FileUrl item = request.url.standardized();
        if (!seen.insert(item).second) continue;
        auto refuse = [&](TrashFailure::Reason reason) { operation.failures.push_back({item, std::move(reason)}); };

        if (!PathSafety::isInside(item, root)) {
            refuse(TrashFailure::Reason::outsideAuthorizedRoot());
            continue;
        }
        // Anything the volume-root lookup throws must not let a protected item through.
        bool isProtected = true;
        try {
            isProtected = PathSafety::isProtectedLocation(item, volumeRoot_(item));
        } catch (...) {
        }
        if (isProtected) {
            refuse(TrashFailure::Reason::protectedLocation());
            continue;
        }
        // By path: "/r" and "/r/" are the same folder, and the root never goes.
        if (item.samePath(root)) {
            refuse(TrashFailure::Reason::authorizedRoot());
            continue;
        }
        std::optional<FileIdentity> current;
        try {
            current = identityReader_(item);
        } catch (...) {
        }
        if (!current) {
            refuse(TrashFailure::Reason::missingAtReviewedPath());
            continue;
        }
        if (*current != request.expectedIdentity) {
            refuse(TrashFailure::Reason::itemChangedSinceReview());
            continue;
        }
        FileUrl trashURL;
        try {
            trashURL = trashItem_(item);
        } catch (const std::exception& error) {
            refuse(TrashFailure::Reason::couldNotTrash(describe(error)));
            continue;
        } catch (...) {
            refuse(TrashFailure::Reason::couldNotTrash("Unknown filesystem error"));
            continue;
        }
        // The move takes whatever stands at the path at that moment: another
        // program may have replaced the item, or a folder above it, since the
        // check. Such an item goes back where it was taken from (never over
        // anything); should that fail, it stays in the Trash with its record.
        std::optional<FileIdentity> movedIdentity;
        try {
            movedIdentity = identityReader_(trashURL);
        } catch (...) {
        }
        if (movedIdentity && *movedIdentity != request.expectedIdentity) {
            try {
                moveItem_(trashURL, item);
            } catch (...) {
            }
            refuse(TrashFailure::Reason::itemChangedSinceReview());
            continue;
        }
        operation.moved.push_back({item, trashURL, request.allocatedSize});
    }
    return operation;
}

RestoreOperation TrashService::restore(const std::vector<TrashedItem>& items) const {
    RestoreOperation operation;
    auto exists = [&](const FileUrl& url) {
        try {
            return fileExists_(url);
        } catch (...) {
            return true;  // unknown: never risk moving over something
        }
    };
    for (const auto& item : items) {
        if (exists(item.originalURL)) {
            operation.failures.push_back({item.originalURL, TrashFailure::Reason::destinationExists()});
            continue;
        }
        bool inTrash = false;
        try {
            inTrash = fileExists_(item.trashURL);
        } catch (...) {
        }
        if (!inTrash) {
            operation.failures.push_back({item.trashURL, TrashFailure::Reason::missingFromTrash()});
            continue;
        }
        try {
            moveItem_(item.trashURL, item.originalURL);
            operation.restored.push_back(item);
        } catch (const std::exception& error) {
            operation.failures.push_back({item.originalURL, TrashFailure::Reason::couldNotRestore(describe(error))});
        } catch (...) {
            operation.failures.push_back(
                {item.originalURL, TrashFailure::Reason::couldNotRestore("Unknown filesystem error")});
        }
    }
    return operation;
}

std::optional<FileIdentity> TrashService::identity(const FileUrl& url) {
    return FileIdentity::read(url.standardized());
}

FileUrl TrashService::defaultTrashItem(const FileUrl& item) { return platform::FreedesktopTrash::trashItem(item); }

bool TrashService::defaultFileExists(const FileUrl& url) {
    struct stat st {};
    return !url.path().empty() && ::lstat(url.path().c_str(), &st) == 0;
}

void TrashService::defaultMoveItem(const FileUrl& from, const FileUrl& to) {
    platform::FreedesktopTrash::restoreItem(from, to);
}

}  // namespace tessik
