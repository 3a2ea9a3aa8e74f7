#include "actions/file_operations.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "actions/folder_listing.h"
#include "actions/path_safety.h"
#include "foundation/errors.h"
#include "platform/beneath.h"
#include "platform/freedesktop_trash.h"
#include "platform/listing.h"
#include "platform/move_no_replace.h"
#include "scan/metadata_reader.h"

namespace tessik {

namespace {

bool itemExists(const FileUrl& url) {
    struct stat st {};
    return !url.path().empty() && ::lstat(url.path().c_str(), &st) == 0;
}

// Every item below a granted folder is reached from that folder's descriptor,
// never through a link below it, so nothing outside it can be touched
// whatever the tree does between a check and a move.
std::string relativeTo(const FileUrl& item, const FileUrl& within) {
    std::optional<std::string> relative;
    if (!item.isEmpty() && !within.isEmpty())
        relative = PathText::relativePath(item.standardized().path(), within.standardized().path());
    if (!relative) throw platform::PathEscapeError("The item " + item.path() + " is not inside " + within.path());
    return *relative;
}

// From the granted folder's held descriptor; one not held is taken as the user
// gave it, a link included.
UniqueFd openWithin(const FileUrl& folder, const platform::RealmRoot& within) { return within.openBelow(folder); }

// An item below a granted folder: its folder, open, and its name.
struct Located {
    UniqueFd parent;
    std::string name;
};

Located locate(const FileUrl& item, const platform::RealmRoot& within) {
    FileUrl clean = item.standardized();
    if (relativeTo(clean, within.url()).empty()) throw FsError::posix(EINVAL, item.path());
    return {openWithin(clean.deletingLastPathComponent(), within), clean.lastPathComponent()};
}

FolderContents listWithin(const FileUrl& folder, const platform::RealmRoot& within, bool includeHidden) {
    platform::Directory directory = platform::Directory::adopt(openWithin(folder, within).release(), folder.path());
    return FolderListing::contents(std::move(directory), folder, includeHidden);
}

void makeFolder(const FileUrl& folder, const platform::RealmRoot& within) {
    Located place = locate(folder, within);
    if (::mkdirat(place.parent.get(), place.name.c_str(), 0777) != 0) throw FsError::posix(errno, folder.path());
}

void removeEmptyFolder(const FileUrl& folder, const platform::RealmRoot& within) {
    Located place = locate(folder, within);
    // The system removes only an empty folder, never a link or a file.
    if (::unlinkat(place.parent.get(), place.name.c_str(), AT_REMOVEDIR) != 0) throw FsError::posix(errno, folder.path());
}

void moveNoReplace(const FileUrl& from, const FileUrl& to, const platform::RealmRoot& within) {
    Located source = locate(from, within);
    Located destination = locate(to, within);
    platform::moveItemNoReplace(source.parent.get(), source.name, destination.parent.get(), destination.name);
}

std::optional<FileIdentity> identityOf(const FileUrl& item, const platform::RealmRoot& within) {
    try {
        if (relativeTo(item, within.url()).empty()) {
            UniqueFd folder = openWithin(item, within);
            return FileIdentity::readAt(folder.get(), "");
        }
        Located place = locate(item, within);
        return FileIdentity::readAt(place.parent.get(), place.name);
    } catch (const FsError& error) {
        // A folder on the way is gone: so is the item. Any other failure
        // (too many open files, an I/O error) tells nothing about it.
        if (error.isPosix(ENOENT) || error.isPosix(ENOTDIR)) return std::nullopt;
        throw;
    }
}

std::vector<ItemLook> lookInFolder(const FileUrl& folder, const std::vector<std::string>& names,
                                   const platform::RealmRoot& within) {
    UniqueFd open = openWithin(folder, within);
    std::vector<ItemLook> found;
    found.reserve(names.size());
    for (const std::string& name : names) {
        int error = 0;
        if (auto identity = FileIdentity::readAt(open.get(), name, error))
            found.push_back(ItemLook::of(*identity));
        else
            found.push_back(error == ENOENT || error == ENOTDIR ? ItemLook::nothing() : ItemLook::unknown());
    }
    return found;
}

FileUrl moveToTrash(const FileUrl& item, const platform::RealmRoot& within, const FileIdentity& expected) {
    Located place = locate(item, within);
    if (FileIdentity::readAt(place.parent.get(), place.name) != expected)
        throw ItemChangedError("The item " + item.path() + " changed since it was reviewed");
    FileUrl trashed = platform::FreedesktopTrash::trashItemAt(place.parent.get(), place.name, item.path());
    // The move takes whatever stands at the name at that moment: another
    // program may have replaced the item since the check. Such an item goes
    // back into the folder it was taken from (never over anything); should
    // that fail, it stays in the Trash with its record.
    if (auto moved = FileIdentity::read(trashed); moved && *moved != expected) {
        try {
            platform::FreedesktopTrash::restoreItemInto(trashed, place.parent.get(), place.name);
        } catch (...) {
        }
        throw ItemChangedError("The item " + item.path() + " changed while it was moved to the Trash");
    }
    return trashed;
}

void putBackFromTrash(const FileUrl& trashed, const FileUrl& original, const platform::RealmRoot& within) {
    Located place = [&] {
        try {
            return locate(original, within);
        } catch (const FsError& error) {
            // Name the item, not the folder on the way, in what the user reads.
            throw FsError(error.domain(), error.code(), original.path());
        }
    }();
    platform::FreedesktopTrash::restoreItemInto(trashed, place.parent.get(), place.name);
}

std::optional<std::string> realPath(const FileUrl& url) {
    char* resolved = ::realpath(url.path().c_str(), nullptr);
    if (!resolved) return std::nullopt;
    std::string out = resolved;
    std::free(resolved);
    return out;
}

void throwIfUnseen(const ListedItem& item) {
    if (item.lookError != 0) throw FsError::posix(item.lookError, item.url.path());
}

FileKind classify(const FolderContents& listing, const ListedItem& item) {
    throwIfUnseen(item);
    const std::string name = item.url.lastPathComponent();
    // Read in the folder that was listed, whatever its path leads to now.
    const bool screenshot = MetadataReader::isScreenshotAt(listing.folder.get(), name);
    return FileKind::classify(name, item.isFolder(), screenshot);
}

int64_t logicalSize(const ListedItem& item) {
    throwIfUnseen(item);
    return item.isFolder() ? 0 : item.size;
}

std::optional<StashJournalFile> readJournalIn(const FileUrl& folder, std::string_view fileName,
                                              const platform::RealmRoot& within) {
    try {
        // Never through a link: a Hoard is a folder of its own.
        UniqueFd open = openWithin(folder, within);
        return StashJournalFile::readRecord(open.get(), folder, fileName);
    } catch (...) {
        return std::nullopt;
    }
}

// "13 Dec 2026" in the current time zone, with the month abbreviations of
// British English locale data ("Sept" for September).
std::string hoardDate(Date date) {
    static constexpr const char* months[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                               "Jul", "Aug", "Sept", "Oct", "Nov", "Dec"};
    double unix = date.unixTime();
    std::time_t seconds = std::fabs(unix) < 1e15 ? static_cast<std::time_t>(std::floor(unix)) : 0;
    std::tm local {};
    ::tzset();
    if (!::localtime_r(&seconds, &local)) {
        seconds = 0;
        ::gmtime_r(&seconds, &local);
    }
    char text[64];
    std::snprintf(text, sizeof text, "%d %s %04d", local.tm_mday, months[local.tm_mon], local.tm_year + 1900);
    return text;
}

}  // namespace

FileOperations FileOperations::system() {
    FileOperations operations;
    operations.contentsOfDirectory = listWithin;
    operations.fileExists = itemExists;
    operations.createDirectory = makeFolder;
    operations.removeEmptyDirectory = removeEmptyFolder;
    operations.moveItem = moveNoReplace;
    operations.identity = identityOf;
    operations.lookIn = lookInFolder;
    operations.trashItem = moveToTrash;
    operations.restoreFromTrash = putBackFromTrash;
    operations.resolvedPath = realPath;
    operations.kindOf = classify;
    operations.fileSize = logicalSize;
    operations.volumeRoot = PathSafety::volumeRoot;
    operations.writeJournal = [](const StashJournalFile& journal, const FileUrl& folder, std::string_view fileName,
                                 const platform::RealmRoot& within) {
        UniqueFd open = openWithin(folder, within);
        journal.write(open.get(), folder, fileName);
    };
    operations.readJournal = readJournalIn;
    operations.now = Date::now;
    operations.dateNamer = hoardDate;
    return operations;
}

}  // namespace tessik
