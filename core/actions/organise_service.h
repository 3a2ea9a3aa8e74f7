#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "actions/organise_plan.h"
#include "actions/stash_journal_file.h"
#include "actions/stash_operation.h"
#include "foundation/date.h"
#include "foundation/file_url.h"
#include "scan/file_kind.h"

namespace tessik {

// Files a folder's loose files into one subfolder per kind, in two steps: a
// plan that only looks, then applying it, never overwriting anything and
// never moving anything out of the folder, with a journal of what moved. The
// result has the shape of a stash, so the stash service's put-back undoes it.
// Every file-system operation is an injectable function; nothing is ever
// thrown to the caller. plan() lists and classifies a folder: it blocks, so
// the application runs it off the GUI thread (the service holds no state and
// may be used from any thread).
class OrganiseService final {
public:
    using Overrides = std::map<FileKind::Value, std::string>;

    // All children, hidden ones included; throws (any std::exception) on failure.
    using ContentsOfDirectoryFunction = std::function<std::vector<FileUrl>(const FileUrl& folder)>;
    using FileExistsFunction = std::function<bool(const FileUrl& url)>;
    using CreateDirectoryFunction = std::function<void(const FileUrl& folder)>;
    // Moves without replacing; throws on failure.
    using MoveItemFunction = std::function<void(const FileUrl& from, const FileUrl& to)>;
    using WriteJournalFunction = std::function<void(const StashJournalFile& journal, const FileUrl& folder)>;
    using KindFunction = std::function<FileKind(const FileUrl& item)>;
    using FileSizeFunction = std::function<int64_t(const FileUrl& item)>;
    using VolumeRootFunction = std::function<FileUrl(const FileUrl& url)>;
    using NowFunction = std::function<Date()>;
    // Whether the item itself is a symbolic link.
    using IsSymbolicLinkFunction = std::function<bool(const FileUrl& url)>;
    // The path with every link resolved; nothing when it cannot be resolved.
    using ResolvedPathFunction = std::function<std::optional<std::string>(const FileUrl& url)>;

    OrganiseService();
    // The link checks keep their defaults, which see nothing on a file system
    // that exists only in the other functions.
    OrganiseService(ContentsOfDirectoryFunction contentsOfDirectory, FileExistsFunction fileExists,
                    CreateDirectoryFunction createDirectory, MoveItemFunction moveItem,
                    WriteJournalFunction writeJournal, KindFunction kindOf, FileSizeFunction fileSize,
                    VolumeRootFunction volumeRoot, NowFunction now);
    OrganiseService(ContentsOfDirectoryFunction contentsOfDirectory, FileExistsFunction fileExists,
                    CreateDirectoryFunction createDirectory, MoveItemFunction moveItem,
                    WriteJournalFunction writeJournal, KindFunction kindOf, FileSizeFunction fileSize,
                    VolumeRootFunction volumeRoot, NowFunction now, IsSymbolicLinkFunction isSymbolicLink,
                    ResolvedPathFunction resolvedPath);

    // Never fails: a folder that is not authorised, protected or cannot be
    // listed gives a plan without moves.
    OrganisePlan plan(const FileUrl& realm, const FileUrl& authorizedRoot, const Overrides& overrides) const;
    StashOperation apply(const OrganisePlan& plan, const FileUrl& authorizedRoot) const;

    // The defaults.
    static std::vector<FileUrl> defaultContentsOfDirectory(const FileUrl& folder);
    static bool defaultFileExists(const FileUrl& url);
    static void defaultCreateDirectory(const FileUrl& folder);
    static void defaultMoveItem(const FileUrl& from, const FileUrl& to);
    static void defaultWriteJournal(const StashJournalFile& journal, const FileUrl& folder);
    static FileKind defaultKindOf(const FileUrl& item);
    // Logical size of anything but a folder; 0 when unknown.
    static int64_t defaultFileSize(const FileUrl& item);
    static bool defaultIsSymbolicLink(const FileUrl& url);
    static std::optional<std::string> defaultResolvedPath(const FileUrl& url);

private:
    // Why a planned file may not move now, or nothing when it may.
    std::optional<std::string> refusalFor(const FileUrl& file, const FileUrl& realm,
                                          const std::optional<std::string>& realmResolved) const;

    ContentsOfDirectoryFunction contentsOfDirectory_;
    FileExistsFunction fileExists_;
    CreateDirectoryFunction createDirectory_;
    MoveItemFunction moveItem_;
    WriteJournalFunction writeJournal_;
    KindFunction kindOf_;
    FileSizeFunction fileSize_;
    VolumeRootFunction volumeRoot_;
    NowFunction now_;
    IsSymbolicLinkFunction isSymbolicLink_;
    ResolvedPathFunction resolvedPath_;
};

}  // namespace tessik
