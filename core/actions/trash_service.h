#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "actions/file_identity.h"
#include "actions/restore_operation.h"
#include "actions/trash_operation.h"
#include "actions/trash_request.h"
#include "foundation/file_url.h"

namespace tessik {

// The only code that moves reviewed items to the Trash and puts them back.
// Each item is checked again right before it moves (inside the authorised
// root, not protected, not the root itself, still there, still the same
// object); put-back never overwrites. Every file-system operation is an
// injectable function; nothing is ever thrown to the caller.
class TrashService final {
public:
    // Returns the item's new location; throws (any std::exception) on failure.
    using TrashItemFunction = std::function<FileUrl(const FileUrl& item)>;
    using FileExistsFunction = std::function<bool(const FileUrl& url)>;
    // Moves without replacing; throws on failure.
    using MoveItemFunction = std::function<void(const FileUrl& from, const FileUrl& to)>;
    using IdentityReader = std::function<std::optional<FileIdentity>(const FileUrl& url)>;
    using VolumeRootFunction = std::function<FileUrl(const FileUrl& url)>;

    TrashService();
    TrashService(TrashItemFunction trashItem, FileExistsFunction fileExists, MoveItemFunction moveItem);
    TrashService(TrashItemFunction trashItem, FileExistsFunction fileExists, MoveItemFunction moveItem,
                 IdentityReader identityReader, VolumeRootFunction volumeRoot);

    TrashOperation trash(const std::vector<TrashRequest>& requests, const FileUrl& authorizedRoot) const;
    RestoreOperation restore(const std::vector<TrashedItem>& items) const;

    // The identity of the item at the standardised URL, read by the default
    // reader (never an injected one); nothing when it cannot be read.
    static std::optional<FileIdentity> identity(const FileUrl& url);

    // The defaults.
    static FileUrl defaultTrashItem(const FileUrl& item);
    // Whether the item itself is there: a dangling link counts as present, so
    // that a trashed dangling link can be put back and nothing is ever moved
    // over a link standing at the original place.
    static bool defaultFileExists(const FileUrl& url);
    static void defaultMoveItem(const FileUrl& from, const FileUrl& to);

private:
    TrashItemFunction trashItem_;
    FileExistsFunction fileExists_;
    MoveItemFunction moveItem_;
    IdentityReader identityReader_;
    VolumeRootFunction volumeRoot_;
};

}  // namespace tessik
