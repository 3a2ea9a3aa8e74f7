#pragma once

#include <ctime>
#include <stdexcept>
#include <string>
#include <string_view>

#include "foundation/errors.h"
#include "foundation/file_url.h"

namespace tessik::platform {

// A Trash folder that must not be used (a symbolic link, not a folder, not
// ours), or an item no Trash can take; what() says which and where.
class TrashError : public Error {
public:
    using Error::Error;
};

// The freedesktop.org Trash, as file managers read it. Items on the volume of
// the data home go to $XDG_DATA_HOME/Trash; items on another volume go to
// $topdir/.Trash/$uid when $topdir/.Trash is a sticky folder, not a link, and
// our folder can be made in it, else to $topdir/.Trash-$uid. Every Trash
// folder we use or create (0700) must be a real folder owned by us. Each item
// gets info/NAME.trashinfo, created first with O_EXCL so that it reserves
// NAME, then moves to files/NAME without replacing anything; nothing is ever
// copied across volumes. Each action in progress is recorded first at the
// Trash folder's top (".varneth-pending-<hex>"), so a process killed midway
// leaves nothing the next action does not clear.
namespace FreedesktopTrash {

// $XDG_DATA_HOME/Trash (empty when no data home is known).
std::string homeTrashPath();

// Moves the item `name` of the open folder `parentFd` itself (a link is
// moved, never its target) and returns where it is now; `path` names it in
// errors. Throws FsError or TrashError; then the item has not moved and no
// .trashinfo is left behind.
FileUrl trashItemAt(int parentFd, const std::string& name, const std::string& path);
// The same for the item at a path (its folder's path is followed).
FileUrl trashItem(const FileUrl& item);

// Moves a trashed item back as `name` into the open folder `parentFd`, never
// over anything, then removes its .trashinfo. Throws FsError.
void restoreItemInto(const FileUrl& trashed, int parentFd, const std::string& name);

// Removes the .trashinfo records that Trash actions killed midway (by this or
// an earlier process) left without their item in the Trash folder at
// `trashFolder`, and nothing else. Every Trash action does the same for the
// Trash it uses; the application also calls this for the home Trash at start.
void finishInterruptedActions(const std::string& trashFolder);

// The contents of a .trashinfo file: the path percent-encoded as in URLs and
// the deletion time in local time, "YYYY-MM-DDThh:mm:ss".
std::string trashInfoText(std::string_view originalPath, std::time_t deletionTime);

}  // namespace FreedesktopTrash

}  // namespace tessik::platform
