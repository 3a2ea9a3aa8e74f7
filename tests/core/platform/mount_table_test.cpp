/*
 * Checks that MountTable::parse turns mountinfo text into entries, and that mountPointFor gives
 * the mount point covering a path for one mount id. Parsing skips the optional fields before "-",
 * undoes octal escapes and drops lines it cannot use.
 */
#include <gtest/gtest.h>

#include "platform/mount_table.h"

namespace tessik::platform {
namespace {

TEST(MountTable, ParsesMountinfoLinesAndUndoesEscapes) {
    auto mounts = MountTable::parse(
        "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
        "40 22 0:40 / /media/My\\040Disk rw,nosuid master:3 unbindable - vfat /dev/sdb1 rw\n"
        "41 22 8:1 /srv/data /mnt/bind rw - ext4 /dev/sda1 rw\n"
        "garbage line\n"
        "42 22 0:41 / relative rw - tmpfs tmpfs rw\n");
    // Five lines go in and three come out: "garbage line" has no fields, and the tmpfs line's
    // mount point "relative" is not absolute.
    ASSERT_EQ(mounts.size(), 3u);
    EXPECT_EQ(mounts[0].mountId, 22u);
    EXPECT_EQ(mounts[0].mountPoint, "/");
    EXPECT_EQ(mounts[0].fsType, "ext4");
    // In mountinfo, "\\040" is the octal escape for a space.
    EXPECT_EQ(mounts[1].mountPoint, "/media/My Disk");
    EXPECT_EQ(mounts[1].parentId, 22u);
    EXPECT_EQ(mounts[1].fsType, "vfat");
    EXPECT_EQ(mounts[2].root, "/srv/data");
}

TEST(MountTable, LongestMountPointWithTheItemsMountId) {
    auto mounts = MountTable::parse(
        "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
        "40 22 0:40 / /media/disk rw - vfat /dev/sdb1 rw\n"
        "50 40 0:41 / /media/disk rw - tmpfs tmpfs rw\n"  // mounted over the first
        "60 22 0:42 / /media/disk2 rw - tmpfs tmpfs rw\n");
    // Entries 40 and 50 share "/media/disk", so the answer depends on the id only through which
    // entry is matched, and both ids give the same point.
    EXPECT_EQ(MountTable::mountPointFor("/media/disk/x", 50, mounts), "/media/disk");
    EXPECT_EQ(MountTable::mountPointFor("/media/disk/x", 40, mounts), "/media/disk");
    EXPECT_EQ(MountTable::mountPointFor("/media/disk2/x", 60, mounts), "/media/disk2");
    // A prefix inside a name is no mount point of the item.
    EXPECT_EQ(MountTable::mountPointFor("/media/disk2/x", 40, mounts), std::nullopt);
    // Mount 22 is "/", which covers any absolute path.
    EXPECT_EQ(MountTable::mountPointFor("/home/u", 22, mounts), "/");
}

}  // namespace
}  // namespace tessik::platform
