#pragma once

#include <optional>
#include <vector>

#include "actions/file_identity.h"
#include "actions/file_operations.h"
#include "actions/restore_operation.h"
#include "actions/trash_operation.h"
#include "actions/trash_request.h"
#include "foundation/file_url.h"

namespace tessik {

// The only code that moves reviewed items to the Trash and puts them back.
// Each item is checked again right before it moves (inside the authorised
// root, not protected, not the root itself, still there, still the same
// object); put-back never overwrites. Every file-system operation goes through
// the given FileOperations; nothing is ever thrown to the caller.
class TrashService final {
public:
    TrashService();
    explicit TrashService(FileOperations operations);

    // Every item is reached from `authorizedRoot`: held, the folder checked
    // when it was opened, whatever stands at its path now.
    TrashOperation trash(const std::vector<TrashRequest>& requests, const platform::RealmRoot& authorizedRoot) const;
    // Puts each item back into its original folder reached from `root` (held:
    // the granted folder, wherever its path leads now), never through a link
    // below it; an original outside the root is refused and stays in the Trash.
    RestoreOperation restore(const std::vector<TrashedItem>& items, const platform::RealmRoot& root) const;

    // What stands at each item's place now, reached from `within` (held: the
    // granted folder, whatever stands at its path) never through a link below
    // it, in the order given. The items of one folder are looked at from it
    // opened once. An item whose folder is gone is nothing; one whose folder
    // cannot be opened for any other reason, or that lies outside `within`,
    // is unknown.
    std::vector<ItemLook> look(const std::vector<FileUrl>& items, const platform::RealmRoot& within) const;

    // The identity of the item at the standardised URL, read by the default
    // reader (never an injected one); nothing when it cannot be read.
    static std::optional<FileIdentity> identity(const FileUrl& url);

private:
    FileOperations operations_;
};

}  // namespace tessik
