#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tessik::test {

// An ext4 file system in an image file, attached to loop devices and mounted
// as a drive is plugged in: what a grant on a removable drive meets. All it
// mounted and attached is undone when it goes, also after a failed assertion.
// Needs root, losetup and mkfs.ext4; tests skip with unavailable().
class LoopVolume {
public:
    // Why loop volumes cannot be made here (not root, no losetup or
    // mkfs.ext4, no free loop device); nothing when they can.
    static std::optional<std::string> unavailable();

    // Makes a 16 MiB ext4 image at `image`; `smallInodes` makes 128-byte
    // inodes, which keep no creation time. Check made() before use.
    LoopVolume(std::string image, bool smallInodes = false);
    ~LoopVolume();
    LoopVolume(const LoopVolume&) = delete;
    LoopVolume& operator=(const LoopVolume&) = delete;

    bool made() const { return made_; }
    // What went wrong last, for a failure message.
    const std::string& why() const { return why_; }

    // Attaches the image to a loop device, the one named or else the first
    // free one, as another port or another order of plugging gives another
    // device; the device, or nothing (see why()).
    std::optional<std::string> attach(const std::string& device = {});
    // Detaches it from that device.
    bool detach(const std::string& device);
    // Mounts the volume from `device` at `target`, and unmounts it as an
    // eject does.
    bool mount(const std::string& device, const std::string& target);
    bool unmount(const std::string& target);

private:
    std::string image_;
    bool made_ = false;
    std::string why_;
    std::vector<std::string> devices_;
    std::vector<std::string> mounted_;
};

// Runs a program with arguments; its standard output, or nothing when it
// could not run or did not exit with 0 (`why` then tells).
std::optional<std::string> runProgram(const std::vector<std::string>& argv, std::string* why = nullptr);

}  // namespace tessik::test
