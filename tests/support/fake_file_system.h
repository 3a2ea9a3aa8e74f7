#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "actions/file_operations.h"

namespace tessik::test {

// An in-memory file system behind FileOperations, for tests of the Trash,
// stash and organise services and of the application that drives them.
//
// Items are kept by absolute path ("/" always exists); each new item gets a
// new inode on one device. Operations that take `within` refuse, as the real
// ones do, an item reached through a link or lying outside `within`
// (platform::PathEscapeError); unlike the real ones they never follow a link
// at `within` itself, and fileExists() looks the path up as written. The Trash
// is the folder `trashFolder`. `calls` records every change, one line each:
// "createDirectory /d/H", "moveItem /d/a -> /d/H/a", "trashItem /r/a ->
// /Trash/a", "restoreFromTrash /Trash/a -> /r/a", "writeJournal /d/H/.j".
// failOn() makes an operation throw FsError for one path. A listing holds no
// open folder: kindOf() takes a listed item as listed, with the screenshot
// mark the item at its path has when asked.
//
// Not thread-safe. The operations hold a pointer to the fake, which must
// outlive them.
class FakeFileSystem {
public:
    enum class Kind { file, folder, link };
    struct Item {
        Kind kind = Kind::file;
        uint64_t inode = 0;
        int64_t size = 0;
        std::string linkTarget;
        bool screenshot = false;
        std::optional<StashJournalFile> journal;
    };

    static constexpr uint64_t device = 42;

    FakeFileSystem();

    // Each makes the missing folders above it and replaces nothing.
    void addFolder(const std::string& path);
    void addFile(const std::string& path, int64_t size = 0, bool screenshot = false);
    void addLink(const std::string& path, const std::string& target);
    void addJournal(const std::string& folder, std::string_view fileName, const StashJournalFile& journal);
    // Removes the item and everything below it.
    void remove(const std::string& path);
    // Moves as another program would: no checks, nothing recorded.
    void rename(const std::string& from, const std::string& to);

    bool exists(const std::string& path) const { return items_.count(path) != 0; }
    const Item* item(const std::string& path) const;
    std::optional<FileIdentity> identity(const std::string& path) const;
    // The names directly inside a folder, sorted.
    std::vector<std::string> namesIn(const std::string& folder) const;

    // The next calls of `operation` (a member name of FileOperations) for
    // `path` (the item, or the source of a move) throw FsError with `code`.
    void failOn(std::string operation, std::string path, int code);

    FileOperations operations();

    std::string trashFolder = "/Trash";
    Date now = Date(818856000.0);  // 2026-12-13T12:00:00Z
    std::vector<std::string> calls;

private:
    void add(const std::string& path, Item item);
    void failIfTold(std::string_view operation, const std::string& path) const;
    // Throws PathEscapeError unless every folder from `within` down to the
    // item's parent is a folder here, not a link.
    void checkBeneath(const FileUrl& item, const FileUrl& within) const;
    void move(const std::string& from, const std::string& to);
    std::optional<std::string> resolve(const std::string& path) const;

    std::map<std::string, Item> items_;
    std::map<std::pair<std::string, std::string>, int> failures_;
    uint64_t nextInode_ = 2;
};

}  // namespace tessik::test
