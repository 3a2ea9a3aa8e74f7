/*
 * Implements stashing and its undoing. stash refuses an unsafe folder, lists it from the
 * authorised root, keeps the items that are not themselves Hoards, makes a uniquely named Hoard,
 * moves each item in and writes the journal. restore and removeEmptyFolders undo a run item by
 * item and folder by folder. stashableCount and proposedHoardName preview a stash with the same
 * listing and naming. Failures become entries in the returned results.
 */
#include "actions/stash_service.h"

#include <algorithm>
#include <exception>

#include "actions/detail/service_steps.h"
#include "actions/file_action_errors.h"
#include "platform/beneath.h"

namespace tessik {

using FileActionErrors::attempt;

StashService::StashService() : StashService(FileOperations::system()) {}

StashService::StashService(FileOperations operations) : operations_(std::move(operations)) {}

std::vector<FileUrl> StashService::candidates(const FolderContents& listed,
                                              const platform::RealmRoot& within) const {
    std::vector<FileUrl> out;
    for (const auto& item : listed.items) {
        bool isHoard = false;
        // Only a folder can be a Hoard: what the listing saw as anything else
        // has no journal to read.
        if (item.isFolder() || item.lookError != 0) {
            try {
                // Only a readable journal, reached from within the root, marks a Hoard; a folder
                // merely named like one is still moved.
                isHoard = operations_.readJournal(item.url, journalFileName, within).has_value();
            } catch (...) {
            }
        }
        if (!isHoard) out.push_back(item.url);
    }
    // Plain byte order of the names: "B.txt" before "a.txt".
    std::stable_sort(out.begin(), out.end(), [](const FileUrl& a, const FileUrl& b) {
        return a.lastPathComponent() < b.lastPathComponent();
    });
    return out;
}

std::string StashService::hoardName(const FileUrl& folder, const FolderContents& listed) const {
    // Every listed name, Hoard or not, is taken, so the new folder never collides with anything
    // the listing saw.
    std::unordered_set<std::string> taken;
    for (const auto& item : listed.items) taken.insert(item.url.lastPathComponent());
    // With dateNamer giving D for folder Docs, the base is "Docs Hoard — D", or "Docs Hoard — D
    // (2)" when that name is already listed.
    std::string base = folder.lastPathComponent() + " Hoard \u2014 " + operations_.dateNamer(operations_.now());
    return uniqueName(base, taken);
}

StashOperation StashService::stash(const FileUrl& folderUrl, const platform::RealmRoot& authorizedRoot) const {
    FileUrl folder = folderUrl.standardized();
    FileUrl root = authorizedRoot.url().standardized();
    StashOperation operation;
    // Records one failure and returns the operation so far, so an early refusal leaves hoardFolder
    // empty and nothing moved.
    auto refuse = [&](const FileUrl& url, StashFailure::Reason reason) {
        operation.failures.push_back({url, std::move(reason)});
        return operation;
    };

    if (auto refusal = ServiceSteps::placeRefusal<StashFailure::Reason>(operations_, folder, root))
        return refuse(folder, std::move(*refusal));

    FolderContents listed;
    try {
        listed = operations_.contentsOfDirectory(folder, authorizedRoot, false);
    } catch (const platform::PathEscapeError&) {
        // Reached through a link below the root: the folder is elsewhere.
        return refuse(folder, StashFailure::Reason::outsideAuthorizedRoot());
    } catch (const std::exception& error) {
        return refuse(folder, StashFailure::Reason::couldNotStash(FileActionErrors::describe(error)));
    } catch (...) {
        return refuse(folder, StashFailure::Reason::couldNotStash(FileActionErrors::unknown));
    }

    std::vector<FileUrl> loose = candidates(listed, authorizedRoot);
    // Only the listing's items are used from here on.
    listed.folder.reset();  // nothing more is read in it
    // Nothing loose means no Hoard, no journal and an operation without hoardFolder.
    if (loose.empty()) return operation;

    FileUrl hoard = folder.appending(hoardName(folder, listed), true);
    // If something took the chosen name after the listing, creating the Hoard fails and the whole
    // stash is refused before any move.
    if (auto error = attempt([&] { operations_.createDirectory(hoard, authorizedRoot); }))
        return refuse(hoard, StashFailure::Reason::couldNotStash(*error));
    operation.hoardFolder = hoard;

    // Each move stands alone: a failed item is recorded and the loop carries on; the destination
    // keeps the item's name and its directory mark.
    for (const auto& item : loose) {
        FileUrl destination = hoard.appending(item.lastPathComponent(), item.hasDirectoryPath());
        if (auto error = attempt([&] { operations_.moveItem(item, destination, authorizedRoot); }))
            operation.failures.push_back({item, StashFailure::Reason::couldNotStash(*error)});
        else
            operation.moved.push_back({item, destination});
    }

    // Written once, after all the moves, from the operation as it then stands.
    ServiceSteps::writeJournal(operations_, operation, hoard, journalFileName, authorizedRoot);
    return operation;
}

StashRestoreOperation StashService::restore(const std::vector<StashedItem>& items,
                                            const platform::RealmRoot& root) const {
    const FileUrl rootUrl = root.url().standardized();
    // Both places are looked at from the root too, not by a path that may lead elsewhere now.
    auto present = [&](const FileUrl& url) { return operations_.identity(url, root).has_value(); };
    return ServiceSteps::putBack<StashFailure>(
        items, &StashedItem::stashedURL, StashFailure::Reason::missingFromHoard(),
        [&](const StashedItem& item) -> std::optional<StashFailure::Reason> {
            // Both places must standardise to inside the root, whatever the journal says.
            if (!PathSafety::isInside(item.originalURL.standardized(), rootUrl) ||
                !PathSafety::isInside(item.stashedURL.standardized(), rootUrl))
                return StashFailure::Reason::outsideAuthorizedRoot();
            return std::nullopt;
        },
        present, present,
        [&](const StashedItem& item) { operations_.moveItem(item.stashedURL, item.originalURL, root); });
}

std::vector<FileUrl> StashService::removeEmptyFolders(const std::vector<FileUrl>& folders,
                                                      const platform::RealmRoot& root) const {
    std::vector<FileUrl> standing;
    for (const auto& folder : folders) {
        const FileUrl clean = folder.standardized();
        // A folder with anything in it, or no longer a folder, stays.
        if (!operations_.removeEmptyDirectory ||
            attempt([&] { operations_.removeEmptyDirectory(clean, root); }))
            standing.push_back(folder);
    }
    return standing;
}

std::optional<FolderContents> StashService::listingOf(const FileUrl& folder,
                                                      const platform::RealmRoot& within) const {
    FolderContents listed;
    // attempt yields an error only when the listing threw, and then the caller sees no listing.
    if (attempt([&] { listed = operations_.contentsOfDirectory(folder, within, false); })) return std::nullopt;
    return listed;
}

int StashService::stashableCount(const FileUrl& folderUrl, const platform::RealmRoot& within) const {
    const FileUrl folder = folderUrl.standardized();
    const auto listed = listingOf(folder, within);
    // A folder that cannot be listed reads as 0, just like an empty folder.
    return listed ? static_cast<int>(candidates(*listed, within).size()) : 0;
}

std::string StashService::proposedHoardName(const FileUrl& folderUrl, const platform::RealmRoot& within) const {
    const FileUrl folder = folderUrl.standardized();
    // An unlistable folder still gets a name, made from an empty listing with nothing taken.
    return hoardName(folder, listingOf(folder, within).value_or(FolderContents{}));
}

std::string StashService::uniqueName(const std::string& name, const std::unordered_set<std::string>& taken) {
    if (!taken.count(name)) return name;
    // With "H" and "H (2)" taken, the loop returns "H (3)"; it ends because taken is finite.
    for (unsigned long long n = 2;; ++n) {
        std::string candidate = name + " (" + std::to_string(n) + ")";
        if (!taken.count(candidate)) return candidate;
    }
}

}  // namespace tessik
