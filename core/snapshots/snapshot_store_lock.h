#pragma once

#include <stop_token>
#include <string>

#include "foundation/unique_fd.h"

namespace tessik {

// An advisory lock on a sidecar file, so two processes never interleave a
// read and a write of the store. The store file itself is replaced on every
// write, so it cannot carry the lock.
class SnapshotStoreLock {
public:
    // Shared for reading, exclusive for writing. Waits at most
    // `waitMilliseconds` for another holder, and not at all once `stop` is
    // set: throws FsError(EWOULDBLOCK) naming the lock file, or Cancelled.
    SnapshotStoreLock(const std::string& storePath, bool exclusive, bool createFolder, int waitMilliseconds,
                      const std::stop_token& stop);

private:
    UniqueFd fd_;
};

}  // namespace tessik
