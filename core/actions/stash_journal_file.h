#pragma once

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "actions/stashed_item.h"
#include "foundation/date.h"
#include "foundation/errors.h"
#include "foundation/file_url.h"

namespace tessik {

// A journal that was refused: the text says why (not a regular file, too
// large, not JSON, a key missing, a path where it does not belong, ...).
class StashJournalError : public Error {
public:
    using Error::Error;
};

// What a stash or an organise run left behind in the folder it filled: the
// folder, what came from where, and when. Kept as compact JSON with absolute
// file URL strings and reference-date seconds.
struct StashJournalFile {
    // Far beyond any real journal; a bigger file is not one of ours.
    static constexpr size_t maximumFileBytes = 16u << 20;

    FileUrl hoardFolder;
    std::vector<StashedItem> items;
    Date createdAt;
    // The folders the run made inside hoardFolder, so a put-back can take
    // away those it leaves empty. Optional: older journals have none.
    std::vector<FileUrl> createdFolders = {};

    std::string encode() const;
    // All three keys and both item keys required, in any order, other keys
    // ignored; "createdFolders" optional; a wrong type or a malformed URL fails the whole file. Throws
    // StashJournalError.
    static StashJournalFile decode(std::string_view text);

    // Reads `fileName` inside `folder` as it stands, whatever folders it
    // names (a Hoard the user renamed or moved still names its old place):
    // enough to recognise the folder, never enough to act on. Neither the
    // folder nor the file may be a symbolic link, and the file must be a
    // regular file of at most maximumFileBytes. Throws StashJournalError.
    static StashJournalFile readRecord(const FileUrl& folder, std::string_view fileName);
    // The same, in the folder open as `folderFd` (`folder` names it).
    static StashJournalFile readRecord(int folderFd, const FileUrl& folder, std::string_view fileName);

    // readRecord(), then every URL the journal names must be standardised and
    // lie where a journal of this folder can point: the hoard folder is the
    // folder itself, every stashed item lies below it, every original below
    // the folder that holds it and every created folder directly inside it. Only such a journal may be acted on. Throws
    // StashJournalError.
    static StashJournalFile read(const FileUrl& folder, std::string_view fileName);

    // Writes the journal atomically as `fileName` inside `folder`, replacing an
    // earlier one, never anything that is not a regular file. Throws FsError
    // or json::EncodeError.
    void write(const FileUrl& folder, std::string_view fileName) const;
    // The same, in the folder open as `folderFd` (`folder` names it).
    void write(int folderFd, const FileUrl& folder, std::string_view fileName) const;

    bool operator==(const StashJournalFile&) const = default;
};

}  // namespace tessik
