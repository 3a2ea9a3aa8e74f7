#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "actions/file_identity.h"
#include "actions/folder_listing.h"
#include "actions/stash_journal_file.h"
#include "foundation/date.h"
#include "foundation/errors.h"
#include "foundation/file_url.h"
#include "platform/realm_root.h"
#include "scan/file_kind.h"

namespace tessik {

// The item at a place is no longer the one the caller checked: it was
// replaced, or a folder on the way changed, between the check and the move.
class ItemChangedError : public Error {
public:
    using Error::Error;
};

// Every operation the Trash, stash and organise services perform on the file
// system, by name, so that a caller can replace any one of them (tests run the
// services on an in-memory file system; see tests/support/fake_file_system.h).
// system() gives the real ones. Failing operations throw (any std::exception;
// the services report its what()).
//
// Operations that look at or change an item below a granted folder take that
// folder as `within`: the folder that bounds them. The real ones start from
// `within`'s held descriptor (a root not held is opened by its path, a link
// there followed, as for any granted folder) and reach the item from it
// without following any link below it, acting on the item's folder by
// descriptor, so nothing outside `within` is touched whatever other programs
// do to the tree, or to the path of `within` itself, meanwhile. They throw
// platform::PathEscapeError when the item can only be reached through a link
// or lies outside `within`, and platform::UnsupportedSystemError where the
// system cannot resolve paths that way (Linux before 5.6).
struct FileOperations {
    // The folder's direct children in the file system's order, a folder (not
    // a link to one) carrying the directory mark, each as one look at it told;
    // names starting with "." only when `includeHidden`.
    std::function<FolderContents(const FileUrl& folder, const platform::RealmRoot& within, bool includeHidden)>
        contentsOfDirectory;
    // Whether the item itself is there: a dangling link counts as present, so
    // nothing is ever moved over a link standing at a place.
    std::function<bool(const FileUrl& url)> fileExists;
    // Makes one folder; fails when anything stands there.
    std::function<void(const FileUrl& folder, const platform::RealmRoot& within)> createDirectory;
    // Removes one folder that is empty; fails for anything else (a folder
    // with anything in it, a file, a link).
    std::function<void(const FileUrl& folder, const platform::RealmRoot& within)> removeEmptyDirectory;
    // Moves the item itself (a link, never its target) to a place that must be
    // free; never replaces anything, never copies across volumes.
    std::function<void(const FileUrl& from, const FileUrl& to, const platform::RealmRoot& within)> moveItem;
    // What the item itself is now; nothing when it is not there (nor a folder
    // on the way to it). Throws when that cannot be told.
    std::function<std::optional<FileIdentity>(const FileUrl& item, const platform::RealmRoot& within)> identity;
    // What each item named in `folder` (at or below `within`) itself is now,
    // one look at each from the folder opened once: nothing for a name not
    // there, unknown for one that cannot be looked at. Throws when the folder
    // itself cannot be opened.
    std::function<std::vector<ItemLook>(const FileUrl& folder, const std::vector<std::string>& names,
                                        const platform::RealmRoot& within)>
        lookIn;
    // Moves the item to the Trash when it is still `expected` and returns its
    // new place. Throws ItemChangedError when it is not, also when what
    // arrived in the Trash turns out to be another item (which then goes back
    // where it came from, never over anything).
    std::function<FileUrl(const FileUrl& item, const platform::RealmRoot& within, const FileIdentity& expected)> trashItem;
    // Moves a trashed item back to `original`, never over anything, and drops
    // the Trash's record of it.
    std::function<void(const FileUrl& trashed, const FileUrl& original, const platform::RealmRoot& within)>
        restoreFromTrash;
    // The path with every link resolved; nothing when it cannot be resolved.
    std::function<std::optional<std::string>(const FileUrl& url)> resolvedPath;
    // What a listed item itself is (a link is not followed): a folder or not
    // as its listing saw it, its screenshot mark read in the listed folder.
    // Throws when the listing could not look at it.
    std::function<FileKind(const FolderContents& listing, const ListedItem& item)> kindOf;
    // Logical size of a listed item when it is not a folder, else 0, as its
    // listing saw it. Throws when the listing could not look at it.
    std::function<int64_t(const ListedItem& item)> fileSize;
    // The root of the volume that holds the item, as a directory URL.
    std::function<FileUrl(const FileUrl& url)> volumeRoot;
    // Writes the journal atomically as `fileName` inside `folder`.
    std::function<void(const StashJournalFile& journal, const FileUrl& folder, std::string_view fileName,
                       const platform::RealmRoot& within)>
        writeJournal;
    // The journal `fileName` inside `folder` as it stands, whatever places it
    // names: it tells that the folder is a Hoard, nothing more. Nothing on any
    // failure, also when `folder` is a link.
    std::function<std::optional<StashJournalFile>(const FileUrl& folder, std::string_view fileName,
                                                  const platform::RealmRoot& within)>
        readJournal;
    std::function<Date()> now;
    // The date in a Hoard folder's name: "13 Dec 2026".
    std::function<std::string(Date date)> dateNamer;

    // The real file system, the system Trash, the wall clock and the current
    // time zone.
    static FileOperations system();
};

}  // namespace tessik
