#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "foundation/unique_fd.h"
#include "snapshots/snapshot_store.h"

namespace tessik {

// The store file, open for reading, or its absence.
class SnapshotStoreFile {
public:
    using OpenFunction = std::function<int(const char* path, int flags)>;

    // Opens the file at `path` (through `open` when given); a missing file is
    // the empty store. Throws FsError for anything else that is not a
    // regular file it can read.
    SnapshotStoreFile(const std::string& path, const OpenFunction& open);

    bool missing() const { return !fd_; }
    int fd() const { return fd_.get(); }
    const SnapshotStore::FileIdentity& identity() const { return identity_; }
    // Where the contents are, and so where a save writes: the path, or the target of the link at it.
    const std::string& contentsPath() const { return contentsPath_; }

    static SnapshotStore::FileIdentity identityOf(const struct stat& st);
    // The folder holding `path`.
    static std::string folderOf(const std::string& path);
    // A dotfile beside the store: "<folder>/.<name><suffix>".
    static std::string besidePath(const std::string& storePath, std::string_view suffix);

    // A read-only view of a part of the file.
    class MappedRange {
    public:
        MappedRange(int fd, uint64_t begin, uint64_t end);
        ~MappedRange();
        MappedRange(const MappedRange&) = delete;
        MappedRange& operator=(const MappedRange&) = delete;
        std::string_view text() const { return text_; }

    private:
        const char* base_ = nullptr;
        size_t length_ = 0;
        std::string_view text_;
    };

private:
    std::string contentsPath_;
    UniqueFd fd_;
    SnapshotStore::FileIdentity identity_;
};

}  // namespace tessik
