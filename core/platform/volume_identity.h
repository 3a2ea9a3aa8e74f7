#pragma once

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>

namespace tessik::platform {

// The volume an open folder lies on, as a grant records it: what stays the
// same when the drive is plugged in again under another device number.
struct VolumeIdentity {
    // "uuid:<lower-case hex digits>" where the system tells the file system's
    // UUID (or serial number), else "device:<decimal device number>".
    std::string volume;
    // Whether the file system keeps its inode numbers (and so creation times)
    // across mounts; FAT and exFAT make them up afresh at every mount.
    bool keepsInodes = true;

    bool operator==(const VolumeIdentity&) const = default;
};

namespace VolumeReading {

// How a volume is read: given an open folder (possibly an O_PATH descriptor),
// its volume; throws FsError when it cannot be told.
using Reader = std::function<VolumeIdentity(int fd)>;

// The volume of the open folder `fd`, by the reader in force.
VolumeIdentity of(int fd);

// The system's reader: the FS_IOC_GETFSUUID ioctl (Linux 6.9 and later);
// where it tells no UUID, udev's /dev/disk/by-uuid link to the folder's
// block device; else the device number. Throws FsError when the ioctl cannot
// be asked (a folder that may not be read) and no udev link answers, or the
// links cannot be read.
VolumeIdentity standard(int fd);

// The UUID udev's links in `directory` give the block device `device`, in
// the same form as the ioctl's: the name of the link that leads to it.
// Nothing where there is no such folder; throws FsError when it cannot be read.
std::optional<std::string> fromLinks(dev_t device, const std::string& directory = "/dev/disk/by-uuid");

// Puts `reader` in force for the whole process (an empty one puts the
// system's back) and returns the one it replaced. For tests, which present
// volumes this machine cannot mount; set before anything reads a volume.
Reader replace(Reader reader);

}  // namespace VolumeReading

// The folder's place on its volume: its path within the file system (what
// the mount shows of it plus the folder's path below the mount point), "/"
// for the volume's root; the same through every mount of the volume, bind
// mounts included. Nothing for a folder that has no place now (deleted, or
// its mount no longer in this process's mount table). `mountId`: the
// descriptor's mount as statx tells it, 0 where it does not. Throws FsError
// when the mount table or the descriptor's path cannot be read.
std::optional<std::string> placeOnVolume(int fd, uint64_t mountId);

}  // namespace tessik::platform
