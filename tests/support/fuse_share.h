#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace tessik::test {

// An ext4 image served through FUSE (fuse2fs) at a folder: a share whose
// server can stop answering. stop() freezes the daemon (SIGSTOP), as an NFS,
// SMB or sshfs server that went away does: every call under the mount, even a
// stat of the mount point, then waits until resume(). The daemon is always
// continued, unmounted and ended when the share goes, also after a failed
// assertion. Needs root, /dev/fuse, fuse2fs and mkfs.ext4; tests skip with
// unavailable().
class FuseShare {
public:
    static std::optional<std::string> unavailable();

    // Makes a 16 MiB image at `image` and mounts it at `mountPoint` (which
    // must exist) with no attribute or entry caching, so each look asks the
    // daemon. Check mounted() before use.
    FuseShare(std::string image, std::string mountPoint);
    ~FuseShare();
    FuseShare(const FuseShare&) = delete;
    FuseShare& operator=(const FuseShare&) = delete;

    bool mounted() const { return daemon_ > 0; }
    const std::string& why() const { return why_; }
    const std::string& mountPoint() const { return mountPoint_; }

    // The server stops answering / answers again.
    void stop();
    void resume();
    bool stopped() const { return stopped_; }

private:
    std::string image_;
    std::string mountPoint_;
    pid_t daemon_ = 0;
    bool stopped_ = false;
    std::string why_;
};

}  // namespace tessik::test
