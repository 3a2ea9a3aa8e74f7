#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/unique_fd.h"

namespace tessik {

// The small files the application keeps its state in (grants, shields,
// preferences). What the user put in their place is respected and never
// trusted blindly:
// - a regular file is read and replaced atomically, as any store file;
// - a symbolic link (dotfile managers make them) is followed to its target,
//   which must be a regular file in a folder the user owns; the target is
//   replaced atomically in its own folder, so the link stays a link;
// - anything else (a pipe, a socket, a device, a folder, a dangling link, a
//   link to any of these or into someone else's folder) cannot be read: it is
//   never opened in a way that could block, and never written over.
// Failures throw FsError; ENOENT means nothing at all is at the path.
namespace StateFile {

// Where the contents live: the path itself, or the target of the link at it.
// A dangling link throws ENOLINK, a target that is not a regular file EINVAL
// (EISDIR for a folder), a target in a folder of another user EACCES.
std::string contentsPath(const std::string& path);

// The whole file; larger than `maxBytes` throws EFBIG.
std::string read(const std::string& path, size_t maxBytes = static_cast<size_t>(-1));

// Replaces the contents durably and atomically; the folder that holds `path`
// must exist. Refuses (as contentsPath) to replace anything but a regular
// file or a link to one.
void write(const std::string& path, std::string_view data, mode_t mode = 0600);

}  // namespace StateFile

// Keeps two processes from interleaving a read and a change of one state
// file: an advisory lock (flock) on ".NAME.lock" beside it. The file itself
// is replaced on every save, so it cannot carry the lock. Never waits long:
// a holder stuck for seconds makes the lock fail with EWOULDBLOCK.
class StateFileLock {
public:
    enum class Mode { shared, exclusive };
    // Shared: nothing is created and, when there is no lock file to take
    // (no folder yet, a read-only disk), the reader goes on without.
    // Exclusive: creates the folder (0700) and the lock file; throws FsError
    // when it cannot hold the lock.
    StateFileLock(const std::string& path, Mode mode);
    bool held() const { return static_cast<bool>(fd_); }

private:
    UniqueFd fd_;
};

// What tells the contents of a state file apart from those of another save
// (device, inode, size, modification and change times): nothing when there
// is no regular file (or link to one) at the path.
struct StateFileStamp {
    uint64_t device = 0, inode = 0;
    int64_t size = 0, modified = 0, changed = 0;  // times in nanoseconds
    bool operator==(const StateFileStamp&) const = default;
    static std::optional<StateFileStamp> of(const std::string& path);
};

}  // namespace tessik
