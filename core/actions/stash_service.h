#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "actions/file_operations.h"
#include "actions/stash_operation.h"
#include "actions/stash_restore_operation.h"
#include "actions/stashed_item.h"
#include "foundation/file_url.h"

namespace tessik {

// Tidies a folder by moving its loose items into one new dated Hoard folder
// inside it, with a journal that lets a later stash recognise that Hoard, and
// puts moved items back (also those of an organise run). Put-back never
// overwrites. Every file-system operation goes through the given
// FileOperations; nothing is ever thrown to the caller.
class StashService final {
public:
    static constexpr std::string_view journalFileName = ".varneth-stash.json";

    StashService();
    explicit StashService(FileOperations operations);

    // Everything is reached from `authorizedRoot`: held, the folder checked
    // when it was opened, whatever stands at its path now.
    StashOperation stash(const FileUrl& folder, const platform::RealmRoot& authorizedRoot) const;
    // Puts what a stash or an organise run moved back, each item reached from
    // `root` (held: the folder the run happened in); a place outside it is
    // refused.
    StashRestoreOperation restore(const std::vector<StashedItem>& items, const platform::RealmRoot& root) const;
    // Removes each of the folders a run made that is empty now, each reached
    // from `root`, and nothing else; returns those still standing.
    std::vector<FileUrl> removeEmptyFolders(const std::vector<FileUrl>& folders, const platform::RealmRoot& root) const;
    // How many items a stash would move now; 0 when the folder cannot be
    // listed. The folder is reached from `within`, as a stash reaches it.
    int stashableCount(const FileUrl& folder, const platform::RealmRoot& within) const;
    // The Hoard folder name a stash would use now; listed as stashableCount() lists.
    std::string proposedHoardName(const FileUrl& folder, const platform::RealmRoot& within) const;

    // `name` when it is not taken, else the first free "name (2)", "name (3)", ...
    static std::string uniqueName(const std::string& name, const std::unordered_set<std::string>& taken);

private:
    // The listed items that are not Hoards, each listed folder's journal
    // looked at from `within`.
    std::vector<FileUrl> candidates(const FolderContents& listed, const platform::RealmRoot& within) const;
    std::string hoardName(const FileUrl& folder, const FolderContents& listed) const;
    // The folder's listing from `within`; nothing when it cannot be listed.
    std::optional<FolderContents> listingOf(const FileUrl& folder, const platform::RealmRoot& within) const;

    FileOperations operations_;
};

}  // namespace tessik
