#pragma once

#include <sys/types.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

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
    // Also let go by a ShareWatchdog's thread.
    std::atomic<bool> stopped_ = false;
    std::string why_;
};

// Lets a frozen share answer again after a generous bound, so a test whose
// thread waits on the share fails instead of hanging, and tells whether it
// had to. Until end() the test leaves the share alone.
class ShareWatchdog {
public:
    ShareWatchdog(FuseShare& share, std::chrono::seconds bound);
    ~ShareWatchdog() { end(); }
    ShareWatchdog(const ShareWatchdog&) = delete;
    ShareWatchdog& operator=(const ShareWatchdog&) = delete;

    // True when it had to let the share answer.
    bool end();

private:
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    std::atomic<bool> hadTo_ = false;
    std::thread thread_;
};

}  // namespace tessik::test
