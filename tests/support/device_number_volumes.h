#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "foundation/errors.h"
#include "foundation/unique_fd.h"
#include "platform/volume_identity.h"

namespace tessik::test {

// Presents every volume as a machine shows it whose kernel tells no UUID and
// that has no udev links (a container, some virtual machines): by its device
// number alone. As there, the volume of a folder that may not be read cannot
// be told (EACCES): without the links, only the kernel could tell it, and
// the kernel is asked through a readable open. In force for the whole process
// while it lives.
class DeviceNumberVolumes {
public:
    DeviceNumberVolumes() {
        previous_ = platform::VolumeReading::replace([](int fd) {
            if ((::fcntl(fd, F_GETFL) & O_PATH) != 0) {
                char self[32];
                std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
                const UniqueFd readable(::open(self, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
                if (!readable) throw FsError::posix(errno);
            }
            struct stat st {};
            if (::fstat(fd, &st) != 0) throw FsError::posix(errno);
            return platform::VolumeIdentity{"device:" + std::to_string(st.st_dev), true};
        });
    }
    ~DeviceNumberVolumes() { platform::VolumeReading::replace(std::move(previous_)); }
    DeviceNumberVolumes(const DeviceNumberVolumes&) = delete;
    DeviceNumberVolumes& operator=(const DeviceNumberVolumes&) = delete;

private:
    platform::VolumeReading::Reader previous_;
};

}  // namespace tessik::test
