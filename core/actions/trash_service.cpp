#include "actions/trash_service.h"

#include <cerrno>
#include <exception>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "actions/detail/service_steps.h"
#include "actions/file_action_errors.h"
#include "platform/beneath.h"

namespace tessik {

using FileActionErrors::describe;

TrashService::TrashService() : TrashService(FileOperations::system()) {}

TrashService::TrashService(FileOperations operations) : operations_(std::move(operations)) {}

TrashOperation TrashService::trash(const std::vector<TrashRequest>& requests,
                                   const platform::RealmRoot& authorizedRoot) const {
    FileUrl root = authorizedRoot.url().standardized();
    std::unordered_set<FileUrl, FileUrlHash> seen;
    TrashOperation operation;
    for (const auto& request : requests) {
        FileUrl item = request.url.standardized();
        if (!seen.insert(item).second) continue;
        auto refuse = [&](TrashFailure::Reason reason) { operation.failures.push_back({item, std::move(reason)}); };

        if (auto refusal = ServiceSteps::placeRefusal<TrashFailure::Reason>(operations_, item, root)) {
            refuse(std::move(*refusal));
            continue;
        }
        // By path: "/r" and "/r/" are the same folder, and the root never goes.
        if (item.samePath(root)) {
            refuse(TrashFailure::Reason::authorizedRoot());
            continue;
        }
        std::optional<FileIdentity> current;
        try {
            current = operations_.identity(item, authorizedRoot);
        } catch (const platform::PathEscapeError&) {
            // Reached through a link below the root: what stands there is
            // outside it, whatever its path says.
            refuse(TrashFailure::Reason::outsideAuthorizedRoot());
            continue;
        } catch (const std::exception& error) {
            // Not an answer about the item (too many open files, an I/O
            // error, a system without openat2): the reason is said as it is.
            refuse(TrashFailure::Reason::couldNotTrash(describe(error)));
            continue;
        } catch (...) {
            refuse(TrashFailure::Reason::couldNotTrash(FileActionErrors::unknown));
            continue;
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
            trashURL = operations_.trashItem(item, authorizedRoot, request.expectedIdentity);
        } catch (const ItemChangedError&) {
            refuse(TrashFailure::Reason::itemChangedSinceReview());
            continue;
        } catch (const platform::PathEscapeError&) {
            // It passed the checks a moment ago: the tree changed since.
            refuse(TrashFailure::Reason::itemChangedSinceReview());
            continue;
        } catch (const std::exception& error) {
            refuse(TrashFailure::Reason::couldNotTrash(describe(error)));
            continue;
        } catch (...) {
            refuse(TrashFailure::Reason::couldNotTrash(FileActionErrors::unknown));
            continue;
        }
        operation.moved.push_back({item, trashURL, request.allocatedSize});
    }
    return operation;
}

RestoreOperation TrashService::restore(const std::vector<TrashedItem>& items, const platform::RealmRoot& root) const {
    const FileUrl rootUrl = root.url().standardized();
    // The original is looked at from the root, the Trash item where it is.
    return ServiceSteps::putBack<TrashFailure>(
        items, &TrashedItem::trashURL, TrashFailure::Reason::missingFromTrash(),
        [&](const TrashedItem& item) -> std::optional<TrashFailure::Reason> {
            if (!PathSafety::isInside(item.originalURL.standardized(), rootUrl))
                return TrashFailure::Reason::outsideAuthorizedRoot();
            return std::nullopt;
        },
        [&](const FileUrl& url) { return operations_.identity(url, root).has_value(); },
        [&](const FileUrl& url) { return operations_.fileExists(url); },
        [&](const TrashedItem& item) { operations_.restoreFromTrash(item.trashURL, item.originalURL, root); });
}

std::vector<ItemLook> TrashService::look(const std::vector<FileUrl>& items, const platform::RealmRoot& within) const {
    std::vector<ItemLook> found(items.size());
    const FileUrl root = within.url().standardized();
    struct Folder {
        FileUrl url;
        std::vector<std::string> names;
        std::vector<size_t> positions;
    };
    std::vector<Folder> folders;
    std::unordered_map<std::string, size_t> folderByPath;
    for (size_t i = 0; i < items.size(); ++i) {
        const FileUrl item = items[i].standardized();
        if (!PathSafety::isInside(item, root)) continue;
        // The root itself is looked at as the open folder.
        const bool isRoot = item.samePath(root);
        const FileUrl folder = isRoot ? root : item.deletingLastPathComponent().standardized();
        auto [at, added] = folderByPath.try_emplace(folder.path(), folders.size());
        if (added) folders.push_back({folder, {}, {}});
        folders[at->second].names.push_back(isRoot ? std::string() : item.lastPathComponent());
        folders[at->second].positions.push_back(i);
    }
    for (const Folder& folder : folders) {
        std::vector<ItemLook> looks;
        try {
            looks = operations_.lookIn(folder.url, folder.names, within);
        } catch (const FsError& error) {
            // A folder on the way is gone, and so are its items; any other
            // failure (no permission, too many open files) tells nothing of them.
            const bool gone = error.isPosix(ENOENT) || error.isPosix(ENOTDIR);
            looks.assign(folder.names.size(), gone ? ItemLook::nothing() : ItemLook::unknown());
        } catch (const std::exception&) {
            // Reached only through a link, or the system cannot tell.
            looks.assign(folder.names.size(), ItemLook::unknown());
        }
        for (size_t j = 0; j < folder.positions.size() && j < looks.size(); ++j) found[folder.positions[j]] = looks[j];
    }
    return found;
}

std::optional<FileIdentity> TrashService::identity(const FileUrl& url) {
    return FileIdentity::read(url.standardized());
}

}  // namespace tessik
