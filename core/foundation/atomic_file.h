#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "foundation/unique_fd.h"

namespace tessik {

// Writes a file so that readers see either the old contents or the whole new
// contents, and the new contents survive a crash once commit() returns. Data
// goes to an unnamed file in the target's folder (O_TMPFILE) that gets a
// temporary name only at commit, just before it is renamed over the target;
// the folder is then synced. Where the file system has no unnamed files, the
// temporary is named from the start. Either way a writer killed at any moment
// leaves at most one ".NAME.tmp-<12 hex>" behind, and the next writer of the
// same target removes every such temporary whose writer is gone (each writer
// holds an exclusive flock on its temporary while it lives). Chunks may be
// written as they come: write() as often as needed, then commit(). Dropping
// the writer without commit() leaves the target untouched. Failures throw FsError.
class AtomicFileWriter {
public:
    struct Options {
        mode_t mode = 0600;
        // Seam for tests: replaces renameat(dirfd, from, dirfd, to).
        std::function<int(int dirfd, const char* from, const char* to)> renameFunction;
        // Seam for tests: false takes the named temporary even where unnamed ones work.
        bool unnamedTemporary = true;
        // The target's folder, open: written in through this descriptor (which
        // the writer does not take) instead of the folder its path names now.
        int folderFd = -1;
    };

    explicit AtomicFileWriter(std::string path) : AtomicFileWriter(std::move(path), Options{}) {}
    AtomicFileWriter(std::string path, Options options);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    void write(std::string_view data);
    // Appends `length` bytes of the open file `fd` from `offset`, copied by
    // the system where it can; a source shorter than that fails with EIO.
    void copyFrom(int fd, uint64_t offset, uint64_t length);
    void commit();

    // Whether a temporary name is ours: what the sweep removes.
    static bool isTemporaryName(std::string_view name, std::string_view targetName);

private:
    void discard() noexcept;
    void openNamedTemporary();
    void nameTemporary();

    std::string path_;
    std::string tempName_;  // empty while the temporary is unnamed
    Options options_;
    UniqueFd dirFd_;
    UniqueFd fd_;
    bool committed_ = false;
};

void writeFileAtomically(const std::string& path, std::string_view data, mode_t mode = 0600);

// Creates `path` and any missing parents with `mode`; an existing folder is left as it is.
void createDirectories(const std::string& path, mode_t mode = 0700);

// Reads a whole regular file; throws FsError. Refuses files larger than `maxBytes`
// and anything that is not a regular file (a pipe in its place never blocks it).
std::string readWholeFile(const std::string& path, size_t maxBytes = static_cast<size_t>(-1));

// The same for a file already opened for reading as `fd`; errors name `path`.
std::string readWholeOpenFile(int fd, const std::string& path, size_t maxBytes);

// How a store reads its file: readWholeFile, or a test's stand-in. Throws FsError.
using WholeFileReader = std::function<std::string(const std::string& path)>;

}  // namespace tessik
