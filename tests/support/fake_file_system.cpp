/*
 * Keeps an in-memory tree as a map from absolute path to item, so an item's descendants are found
 * by a prefix test rather than by links between nodes. The add helpers, remove, rename and the
 * lookups read and change that map directly. operations() returns a FileOperations whose members
 * are lambdas over this object: each first consults the failure table, then checks the path lies
 * beneath the realm root, then edits the map and appends a line to calls. Moves rekey whole
 * subtrees and keep each item's inode, so identity survives them.
 */
#include "support/fake_file_system.h"

#include <cerrno>

#include "foundation/errors.h"
#include "platform/beneath.h"

namespace tessik::test {

namespace {

std::string parentOf(const std::string& path) { return FileUrl::fromPath(path).deletingLastPathComponent().path(); }

// Whether `path` is `root` or lies below it.
bool isAtOrBelow(const std::string& path, const std::string& root) { return PathText::isInside(path, root); }

}  // namespace

// The root takes inode 1, which is why nextInode_ starts at 2; it is made here rather than through
// add, whose parent recursion stops at it.
FakeFileSystem::FakeFileSystem() { Item root;
    root.kind = Kind::folder;
    root.inode = 1;
    items_["/"] = root; }

void FakeFileSystem::add(const std::string& path, Item item) {
    std::string parent = parentOf(path);
    // Recurses through addFolder up to an existing ancestor, so addFile("/a/b/c") on a fresh fake
    // also makes /a and /a/b, each with its own inode, before c.
    if (!exists(parent)) addFolder(parent);
    // An existing item keeps its inode and contents; writeJournal erases before adding for this
    // reason.
    if (exists(path)) return;
    item.inode = nextInode_++;
    items_[path] = std::move(item);
}

void FakeFileSystem::addFolder(const std::string& path) {
    Item item;
    item.kind = Kind::folder;
    add(path, std::move(item));
}

void FakeFileSystem::addFile(const std::string& path, int64_t size, bool screenshot) {
    Item item;
    item.size = size;
    item.screenshot = screenshot;
    add(path, std::move(item));
}

void FakeFileSystem::addLink(const std::string& path, const std::string& target) {
    Item item;
    item.kind = Kind::link;
    item.linkTarget = target;
    add(path, std::move(item));
}

void FakeFileSystem::addJournal(const std::string& folder, std::string_view fileName,
                                const StashJournalFile& journal) {
    Item item;
    item.journal = journal;
    // The size is the encoded length, so listings report the bytes a real journal file would hold.
    item.size = static_cast<int64_t>(journal.encode().size());
    add(PathText::join(folder, fileName), std::move(item));
}

void FakeFileSystem::remove(const std::string& path) {
    for (auto it = items_.begin(); it != items_.end();)
        it = path != "/" && isAtOrBelow(it->first, path) ? items_.erase(it) : std::next(it);
}

void FakeFileSystem::rename(const std::string& from, const std::string& to) { move(from, to); }

const FakeFileSystem::Item* FakeFileSystem::item(const std::string& path) const {
    auto found = items_.find(path);
    return found == items_.end() ? nullptr : &found->second;
}

std::optional<FileIdentity> FakeFileSystem::identity(const std::string& path) const {
    const Item* found = item(path);
    if (!found) return std::nullopt;
    // Every item shares the one device, so the inode alone tells items apart, and a moved item
    // keeps it.
    FileIdentity::Kind kind = found->kind == Kind::folder ? FileIdentity::Kind::directory
                              : found->kind == Kind::link ? FileIdentity::Kind::symbolicLink
                                                          : FileIdentity::Kind::file;
    return FileIdentity{device, found->inode, kind};
}

std::vector<std::string> FakeFileSystem::namesIn(const std::string& folder) const {
    std::vector<std::string> names;
    // Scans every entry, so cost grows with the whole tree; the result comes out sorted because
    // keys sharing a parent compare by their last component.
    for (const auto& [path, item] : items_)
        if (path != "/" && parentOf(path) == folder) names.push_back(PathText::lastComponent(path));
    return names;
}

void FakeFileSystem::failOn(std::string operation, std::string path, int code) {
    // Entries are never erased, so every later call for that operation and path throws, not just
    // the next; a second failOn for the same pair replaces the code.
    failures_[{std::move(operation), std::move(path)}] = code;
}

void FakeFileSystem::failIfTold(std::string_view operation, const std::string& path) const {
    auto found = failures_.find({std::string(operation), path});
    if (found != failures_.end()) throw FsError::posix(found->second, path);
}

void FakeFileSystem::checkBeneath(const FileUrl& item, const FileUrl& within) const {
    const std::string& root = within.path();
    const std::string& path = item.path();
    // An empty root or an item outside it fails at once, before any lookup.
    if (root.empty() || !isAtOrBelow(path, root))
        throw platform::PathEscapeError("The item " + path + " is not inside " + root);
    // Walks up from the item's parent, or from the root itself when the item is the root, so the
    // item may be a link or missing but every folder above it must exist as a real folder: for
    // /r/a/b within /r it checks /r/a, then /r.
    for (std::string folder = path == root ? path : parentOf(path);; folder = parentOf(folder)) {
        const Item* found = this->item(folder);
        if (!found) throw FsError::posix(ENOENT, folder);
        if (found->kind == Kind::link)
            throw platform::PathEscapeError("The folder " + folder + " is a symbolic link");
        if (found->kind != Kind::folder) throw FsError::posix(ENOTDIR, folder);
        if (folder == root || folder == "/") return;
    }
}

void FakeFileSystem::move(const std::string& from, const std::string& to) {
    // Collects the subtree first and merges afterwards rather than inserting while iterating. Keys
    // are rebuilt by prefix: moving /d/a to /d/H/a turns /d/a/x into /d/H/a/x, and each item keeps
    // its inode.
    std::map<std::string, Item> moved;
    for (auto it = items_.begin(); it != items_.end();) {
        if (isAtOrBelow(it->first, from)) {
            moved[to + it->first.substr(from.size())] = std::move(it->second);
            it = items_.erase(it);
        } else {
            ++it;
        }
    }
    // merge keeps any key already in items_, so a moved entry landing on an existing path stays in
    // moved and is dropped with it.
    items_.merge(moved);
}

std::optional<std::string> FakeFileSystem::resolve(const std::string& start) const {
    std::string path = start;
    // Follows at most 40 links in all; a longer chain or a loop gives nullopt, as does any missing
    // component.
    for (int hops = 0; hops < 40; ++hops) {
        // Resolve the first link on the way, then start over.
        std::string walked = "/";
        bool changed = false;
        // start must be absolute: the leading '/' is dropped here and the walk begins from "/".
        std::string rest = path.substr(1);
        while (!rest.empty()) {
            size_t slash = rest.find('/');
            std::string name = rest.substr(0, slash);
            rest = slash == std::string::npos ? std::string() : rest.substr(slash + 1);
            walked = PathText::join(walked, name);
            const Item* found = item(walked);
            if (!found) return std::nullopt;
            if (found->kind == Kind::link) {
                // A relative target is taken from the link's own folder: with link /a/l to "b",
                // asking for /a/l/c becomes /a/b/c, and the walk restarts from "/".
                std::string target = found->linkTarget.front() == '/'
                                         ? found->linkTarget
                                         : PathText::join(parentOf(walked), found->linkTarget);
                path = PathText::standardize(rest.empty() ? target : PathText::join(target, rest));
                changed = true;
                break;
            }
        }
        // A full walk with no link means every component exists, so path is the answer.
        if (!changed) return path;
    }
    return std::nullopt;
}

FileOperations FakeFileSystem::operations() {
    // Starts from the system operations so any member not replaced here keeps its real behaviour;
    // every lambda captures this.
    FileOperations ops = FileOperations::system();
    ops.contentsOfDirectory = [this](const FileUrl& folder, const platform::RealmRoot& within, bool includeHidden) {
        failIfTold("contentsOfDirectory", folder.path());
        checkBeneath(folder, within.url());
        const Item* found = item(folder.path());
        if (!found) throw FsError::posix(ENOENT, folder.path());
        if (found->kind != Kind::folder) throw FsError::posix(ENOTDIR, folder.path());
        FolderContents out;
        for (const auto& name : namesIn(folder.path())) {
            // Hidden means a leading dot, checked on the name alone.
            if (!includeHidden && name.front() == '.') continue;
            std::string path = PathText::join(folder.path(), name);
            const Item* child = item(path);
            const bool isFolder = child->kind == Kind::folder;
            // Folders are listed with size 0, whatever their Item holds.
            out.items.push_back({FileUrl::fromPath(path, isFolder), 0, isFolder ? 0 : child->size});
        }
        return out;
    };
    ops.fileExists = [this](const FileUrl& url) {
        failIfTold("fileExists", url.path());
        // Not checked against a realm and no link is followed: the path is looked up as written.
        return exists(url.path());
    };
    ops.createDirectory = [this](const FileUrl& folder, const platform::RealmRoot& within) {
        failIfTold("createDirectory", folder.path());
        checkBeneath(folder, within.url());
        // checkBeneath has already required the parent chain to exist as folders, so only the
        // target itself can clash.
        if (exists(folder.path())) throw FsError::posix(EEXIST, folder.path());
        Item made;
        made.kind = Kind::folder;
        made.inode = nextInode_++;
        items_[folder.path()] = made;
        calls.push_back("createDirectory " + folder.path());
    };
    ops.removeEmptyDirectory = [this](const FileUrl& folder, const platform::RealmRoot& within) {
        failIfTold("removeEmptyDirectory", folder.path());
        checkBeneath(folder, within.url());
        const Item* found = item(folder.path());
        if (!found) throw FsError::posix(ENOENT, folder.path());
        if (found->kind != Kind::folder) throw FsError::posix(ENOTDIR, folder.path());
        // Any entry below the folder, hidden or not, makes it non-empty; this scans the whole map.
        for (const auto& [path, other] : items_)
            if (path != folder.path() && isAtOrBelow(path, folder.path()))
                throw FsError::posix(ENOTEMPTY, folder.path());
        items_.erase(folder.path());
        calls.push_back("removeEmptyDirectory " + folder.path());
    };
    ops.moveItem = [this](const FileUrl& from, const FileUrl& to, const platform::RealmRoot& within) {
        // Failures are keyed on the source path only, so failOn for the destination has no effect
        // here.
        failIfTold("moveItem", from.path());
        checkBeneath(from, within.url());
        checkBeneath(to, within.url());
        if (!exists(from.path())) throw FsError::posix(ENOENT, from.path());
        if (exists(to.path())) throw FsError::posix(EEXIST, to.path());
        const Item* parent = item(parentOf(to.path()));
        if (!parent || parent->kind != Kind::folder) throw FsError::posix(ENOENT, to.path());
        // Refuses moving a folder into its own subtree, such as /d/a to /d/a/b, which the prefix
        // rekeying in move would otherwise carry out.
        if (isAtOrBelow(to.path(), from.path())) throw FsError::posix(EINVAL, from.path());
        move(from.path(), to.path());
        calls.push_back("moveItem " + from.path() + " -> " + to.path());
    };
    ops.identity = [this](const FileUrl& url, const platform::RealmRoot& within) -> std::optional<FileIdentity> {
        failIfTold("identity", url.path());
        // An FsError from the check, such as a missing or non-folder parent, reads as no item
        // rather than a throw; exceptions of other types still propagate.
        try {
            checkBeneath(url, within.url());
        } catch (const FsError&) {
            return std::nullopt;
        }
        return identity(url.path());
    };
    ops.trashItem = [this](const FileUrl& url, const platform::RealmRoot& within, const FileIdentity& expected) {
        failIfTold("trashItem", url.path());
        checkBeneath(url, within.url());
        // A missing item compares as nullopt against expected, so it also reports a change.
        if (identity(url.path()) != expected)
            throw ItemChangedError("The item " + url.path() + " changed since it was reviewed");
        // The Trash folder is not checked against the realm and is made on first use.
        if (!exists(trashFolder)) addFolder(trashFolder);
        std::string name = url.lastPathComponent();
        std::string target = PathText::join(trashFolder, name);
        // A taken name gets a counter suffix: a second a becomes /Trash/a.2, a third /Trash/a.3.
        for (int n = 2; exists(target); ++n) target = PathText::join(trashFolder, name + "." + std::to_string(n));
        // Read before the move, while the item still sits at its old path.
        bool folder = item(url.path())->kind == Kind::folder;
        move(url.path(), target);
        calls.push_back("trashItem " + url.path() + " -> " + target);
        return FileUrl::fromPath(target, folder);
    };
    ops.restoreFromTrash = [this](const FileUrl& trashed, const FileUrl& original, const platform::RealmRoot& within) {
        failIfTold("restoreFromTrash", trashed.path());
        // Only the destination is checked against the realm; the trashed path is used as given,
        // and failures are keyed on it.
        checkBeneath(original, within.url());
        if (!exists(trashed.path())) throw FsError::posix(ENOENT, trashed.path());
        if (exists(original.path())) throw FsError::posix(EEXIST, original.path());
        const Item* parent = item(parentOf(original.path()));
        if (!parent || parent->kind != Kind::folder) throw FsError::posix(ENOENT, original.path());
        move(trashed.path(), original.path());
        calls.push_back("restoreFromTrash " + trashed.path() + " -> " + original.path());
    };
    ops.resolvedPath = [this](const FileUrl& url) { return resolve(url.path()); };
    ops.kindOf = [this](const FolderContents&, const ListedItem& listed) {
        // A look error recorded in the listing wins over what the fake now holds.
        if (listed.lookError != 0) throw FsError::posix(listed.lookError, listed.url.path());
        // As listed, with the mark the item has now, as the real one reads it.
        const Item* found = item(listed.url.path());
        // The screenshot mark is read at call time, so a file removed since the listing reads as
        // unmarked.
        return FileKind::classify(listed.url.lastPathComponent(), listed.isFolder(), found && found->screenshot);
    };
    // Every path lies on the one volume rooted at "/".
    ops.volumeRoot = [](const FileUrl&) { return FileUrl::fromPath("/", true); };
    ops.writeJournal = [this](const StashJournalFile& journal, const FileUrl& folder, std::string_view fileName,
                              const platform::RealmRoot&) {
        // The realm root is ignored and the path is not checked beneath it.
        std::string path = PathText::join(folder.path(), fileName);
        failIfTold("writeJournal", path);
        const Item* parent = item(folder.path());
        if (!parent) throw FsError::posix(ENOENT, folder.path());
        if (parent->kind != Kind::folder) throw FsError::posix(ENOTDIR, folder.path());
        // Erased first because add never replaces, so a rewrite takes a new inode and the new
        // size.
        items_.erase(path);
        addJournal(folder.path(), fileName, journal);
        calls.push_back("writeJournal " + path);
    };
    ops.readJournal = [this](const FileUrl& folder, std::string_view fileName,
                             const platform::RealmRoot& within) -> std::optional<StashJournalFile> {
        try {
            // Any failure of the check, whatever its type, reads as no journal.
            checkBeneath(folder, within.url());
        } catch (...) {
            return std::nullopt;
        }
        const Item* parent = item(folder.path());
        if (!parent || parent->kind != Kind::folder) return std::nullopt;
        const Item* found = item(PathText::join(folder.path(), fileName));
        // A plain file without a journal returns its empty optional, the same as no file.
        if (!found || found->kind != Kind::file) return std::nullopt;
        return found->journal;
    };
    // Reads the member on each call, so a test can move time after taking the operations.
    ops.now = [this] { return now; };
    return ops;
}

}  // namespace tessik::test
