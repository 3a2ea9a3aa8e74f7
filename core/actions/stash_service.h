#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "actions/stash_journal_file.h"
#include "actions/stash_operation.h"
#include "actions/stash_restore_operation.h"
#include "actions/stashed_item.h"
#include "foundation/date.h"
#include "foundation/file_url.h"

namespace tessik {

// Tidies a folder by moving its loose items into one new dated Hoard folder
// inside it, with a journal that lets a later stash recognise that Hoard, and
// puts moved items back (also those of an organise run). Put-back never
// overwrites. Every file-system operation is an injectable function; nothing is
// ever thrown to the caller.
class StashService final {
public:
    // Throws (any std::exception) when the folder cannot be listed.
    using ContentsOfDirectoryFunction = std::function<std::vector<FileUrl>(const FileUrl& folder)>;
    using FileExistsFunction = std::function<bool(const FileUrl& url)>;
    // Fails (throws) when the folder exists.
    using CreateDirectoryFunction = std::function<void(const FileUrl& folder)>;
    // Moves without replacing; throws on failure.
    using MoveItemFunction = std::function<void(const FileUrl& from, const FileUrl& to)>;
    using WriteJournalFunction = std::function<void(const StashJournalFile& journal, const FileUrl& folder)>;
    using ReadJournalFunction = std::function<std::optional<StashJournalFile>(const FileUrl& folder)>;
    using NowFunction = std::function<Date()>;
    using DateNamerFunction = std::function<std::string(Date date)>;
    using VolumeRootFunction = std::function<FileUrl(const FileUrl& url)>;

    static constexpr std::string_view journalFileName = ".varneth-stash.json";

    StashService();
    StashService(ContentsOfDirectoryFunction contentsOfDirectory, FileExistsFunction fileExists,
                 CreateDirectoryFunction createDirectory, MoveItemFunction moveItem, WriteJournalFunction writeJournal,
                 ReadJournalFunction readJournal, NowFunction now, DateNamerFunction dateNamer,
                 VolumeRootFunction volumeRoot);

    StashOperation stash(const FileUrl& folder, const FileUrl& authorizedRoot) const;
    StashRestoreOperation restore(const std::vector<StashedItem>& items) const;
    // How many items a stash would move now; 0 when the folder cannot be listed.
    int stashableCount(const FileUrl& folder) const;
    // The Hoard folder name a stash would use now.
    std::string proposedHoardName(const FileUrl& folder) const;

    // `name` when it is not taken, else the first free "name (2)", "name (3)", ...
    static std::string uniqueName(const std::string& name, const std::unordered_set<std::string>& taken);

    // The defaults.
    // The folder's children without hidden ones.
    static std::vector<FileUrl> defaultContentsOfDirectory(const FileUrl& folder);
    // The item itself, with lstat: a dangling link counts as present.
    static bool defaultFileExists(const FileUrl& url);
    static void defaultCreateDirectory(const FileUrl& folder);
    static void defaultMoveItem(const FileUrl& from, const FileUrl& to);
    static void defaultWriteJournal(const StashJournalFile& journal, const FileUrl& folder);
    // Nothing on any failure: no journal, not a folder, or a journal refused
    // by StashJournalFile::read.
    static std::optional<StashJournalFile> defaultReadJournal(const FileUrl& folder);
    // "13 Dec 2026" in the current time zone, with British English month
    // abbreviations ("Sept" for September).
    static std::string defaultDateNamer(Date date);

private:
    std::vector<FileUrl> candidates(const std::vector<FileUrl>& listed) const;
    std::string hoardName(const FileUrl& folder, const std::vector<FileUrl>& listed) const;

    ContentsOfDirectoryFunction contentsOfDirectory_;
    FileExistsFunction fileExists_;
    CreateDirectoryFunction createDirectory_;
    MoveItemFunction moveItem_;
    WriteJournalFunction writeJournal_;
    ReadJournalFunction readJournal_;
    NowFunction now_;
    DateNamerFunction dateNamer_;
    VolumeRootFunction volumeRoot_;
};

}  // namespace tessik
