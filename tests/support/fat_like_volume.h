#pragma once

#include <sys/stat.h>

#include <memory>
#include <mutex>
#include <string>

#include "platform/volume_identity.h"

namespace tessik::test {

// Presents the folders of one file system as a FAT drive would show them
// (CI cannot mount FAT or exFAT): a volume serial number that stays the same
// across mounts and inode numbers that do not, so that a folder made again
// at the same place stands for the folder the drive gives at its next mount.
// Changing the serial is another stick at the same place. Every other folder
// reads as the system tells. In force for the whole process while it lives.
class FatLikeVolume {
public:
    // The file system holding `folder`.
    explicit FatLikeVolume(const std::string& folder) : state_(std::make_shared<State>()) {
        struct stat st {};
        if (::stat(folder.c_str(), &st) == 0) state_->device = st.st_dev;
        previous_ = platform::VolumeReading::replace([state = state_](int fd) {
            struct stat seen {};
            if (::fstat(fd, &seen) == 0 && seen.st_dev == state->device) {
                std::lock_guard lock(state->mutex);
                return platform::VolumeIdentity{"uuid:" + state->serial, false};
            }
            return platform::VolumeReading::standard(fd);
        });
    }
    ~FatLikeVolume() { platform::VolumeReading::replace(std::move(previous_)); }
    FatLikeVolume(const FatLikeVolume&) = delete;
    FatLikeVolume& operator=(const FatLikeVolume&) = delete;

    // Another stick plugged in at the same place.
    void changeSerial(std::string serial) {
        std::lock_guard lock(state_->mutex);
        state_->serial = std::move(serial);
    }

private:
    struct State {
        std::mutex mutex;
        dev_t device = 0;
        std::string serial = "1234abcd";
    };
    std::shared_ptr<State> state_;
    platform::VolumeReading::Reader previous_;
};

}  // namespace tessik::test
