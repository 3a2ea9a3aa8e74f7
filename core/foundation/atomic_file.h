#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>

namespace tessik {

// Writes a file so that readers see either the old contents or the whole new
// contents, and the new contents survive a crash once commit() returns: a
// temporary file in the same folder, written, synced, renamed over the target,
// then the folder synced. The temporary file is removed on any failure and when
// the writer is dropped without commit(). Failures throw FsError.
class AtomicFileWriter {
public:
    struct Options {
        mode_t mode = 0600;
        // Seam for tests: replaces renameat(dirfd, from, dirfd, to).
        std::function<int(int dirfd, const char* from, const char* to)> renameFunction;
    };

    explicit AtomicFileWriter(std::string path) : AtomicFileWriter(std::move(path), Options{}) {}
    AtomicFileWriter(std::string path, Options options);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    void write(std::string_view data);
    void commit();

private:
    void discard() noexcept;

    std::string path_;
    std::string tempName_;
    Options options_;
    int dirFd_ = -1;
    int fd_ = -1;
    bool committed_ = false;
};

void writeFileAtomically(const std::string& path, std::string_view data, mode_t mode = 0600);

// Creates `path` and any missing parents with `mode`; an existing folder is left as it is.
void createDirectories(const std::string& path, mode_t mode = 0700);

// Reads a whole regular file; throws FsError. Refuses files larger than `maxBytes`.
std::string readWholeFile(const std::string& path, size_t maxBytes = static_cast<size_t>(-1));

}  // namespace tessik
