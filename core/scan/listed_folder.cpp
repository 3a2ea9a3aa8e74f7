/*
 * Opens a folder and reads all its names up front into one buffer. Each entry call later stats one
 * name relative to a directory descriptor, lists its attribute names and builds the FileEntry
 * through MetadataReader::entryFrom. openDescriptor hands out extra descriptors, so each thread
 * can use its own.
 */
#include "scan/listed_folder.h"

#include <fcntl.h>

#include <string_view>
#include <utility>

#include "platform/xattr.h"
#include "scan/metadata_reader.h"

namespace tessik {

ListedFolder::ListedFolder(const FileUrl& folder, const std::optional<platform::FolderIdentity>& expected)
    : dir_(expected ? platform::Directory::openExpected(AT_FDCWD, folder.path().c_str(), *expected, folder.path())
                    : platform::Directory::open(folder.path())),
      base_(folder.path()) {
    readNames();
}

ListedFolder::ListedFolder(platform::Directory dir, const FileUrl& folder) : dir_(std::move(dir)), base_(folder.path()) {
    readNames();
}

void ListedFolder::readNames() {
    if (base_.empty() || base_.back() != '/') base_ += '/';
    std::string_view name;
    while (dir_.next(name)) {
        // Names sit back to back, each NUL-terminated, and are found by offset, which survives
        // reallocation of the buffer: "a" and "bc" give "a\0bc\0" with starts {0, 2}.
        starts_.push_back(names_.size());
        names_.append(name);
        names_.push_back('\0');
    }
}

FileEntry ListedFolder::entry(size_t index, int dirfd) const {
    const char* name = names_.data() + starts_[index];
    std::string path = base_ + name;
    platform::ItemStat st;
    bool ok = platform::statAt(dirfd, name, st);
    std::string attributeNames = platform::xattr::listNamesAt(dirfd, name, path.c_str());
    // A failed stat passes nullptr, so the entry keeps its defaults instead of failing.
    return MetadataReader::entryFrom(FileUrl::fromPath(path), ok ? &st : nullptr, attributeNames);
}

}  // namespace tessik

namespace tessik {

UniqueFd ListedFolder::openDescriptor() const {
    return UniqueFd(::openat(dir_.fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

}  // namespace tessik
