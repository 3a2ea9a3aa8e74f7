// Who a granted folder is, on drives that come and go: the same drive under
// another device number is the same realm; another volume in its place, or a
// folder made again, is not.

#include "platform/realm_root.h"

#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "foundation/errors.h"
#include "foundation/unique_fd.h"
#include "platform/beneath.h"
#include "platform/folder_bookmark.h"
#include "platform/volume_identity.h"
#include "support/device_number_volumes.h"
#include "support/fat_like_volume.h"
#include "support/full_descriptor_table.h"
#include "support/loop_volume.h"
#include "support/mount.h"
#include "support/temp_dir.h"

namespace tessik::platform {
namespace {

using test::LoopVolume;
using test::TempDir;

std::optional<GrantedIdentity> recorded(const std::string& folder) {
    return FolderBookmark::identity(FolderBookmark::make(FileUrl::fromPath(folder, true)));
}

bool holds(const std::string& folder, const std::optional<GrantedIdentity>& granted) {
    try {
        return RealmRoot::hold(FileUrl::fromPath(folder, true), granted).isHeld();
    } catch (const RootChangedError&) {
        return false;
    } catch (const FsError&) {
        return false;
    }
}

dev_t deviceOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_dev;
}

// A drive granted at its mount point (the volume's root) and at a folder on
// it; then what stands at the mount point after it was unplugged.
TEST(GrantedIdentity, AGrantFollowsItsDriveAndNoOtherVolume) {
    if (auto why = LoopVolume::unavailable()) GTEST_SKIP() << *why;
    enum class Then { remounted, otherLoopDevice, otherDriveSameDevice, folderMadeAgain };
    struct Case {
        const char* name;
        Then then;
        bool rootHolds, folderHolds;
    } cases[] = {
        {"the same drive mounted again", Then::remounted, true, true},
        {"the same drive plugged in under another device number", Then::otherLoopDevice, true, true},
        {"another drive with 128-byte inodes at the same place and device number", Then::otherDriveSameDevice, false,
         false},
        {"the folder deleted and made again", Then::folderMadeAgain, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir temp;
        const std::string at = temp.makeDir("media/drive");
        const std::string photos = at + "/photos";
        LoopVolume drive(temp / "drive.img");
        LoopVolume other(temp / "other.img", true);
        ASSERT_TRUE(drive.made()) << drive.why();
        ASSERT_TRUE(other.made()) << other.why();
        const auto first = drive.attach();
        ASSERT_TRUE(first) << drive.why();
        ASSERT_TRUE(drive.mount(*first, at)) << drive.why();
        ASSERT_EQ(::mkdir(photos.c_str(), 0755), 0);
        const auto root = recorded(at);
        const auto folder = recorded(photos);
        ASSERT_TRUE(root && folder);
        ASSERT_TRUE(holds(at, root));
        ASSERT_TRUE(holds(photos, folder));
        const dev_t device = deviceOf(at);

        switch (c.then) {
        case Then::remounted:
            ASSERT_TRUE(drive.unmount(at)) << drive.why();
            ASSERT_TRUE(drive.mount(*first, at)) << drive.why();
            break;
        case Then::otherLoopDevice: {
            ASSERT_TRUE(drive.unmount(at)) << drive.why();
            // Attached again while the first device still holds it: surely another number.
            const auto second = drive.attach();
            ASSERT_TRUE(second) << drive.why();
            ASSERT_TRUE(drive.detach(*first)) << drive.why();
            ASSERT_TRUE(drive.mount(*second, at)) << drive.why();
            ASSERT_NE(deviceOf(at), device);
            break;
        }
        case Then::otherDriveSameDevice: {
            ASSERT_TRUE(drive.unmount(at)) << drive.why();
            ASSERT_TRUE(drive.detach(*first)) << drive.why();
            // The same loop device, so the same device number, unless another
            // program took it meanwhile; its root has inode 2 like every ext4 root.
            auto same = other.attach(*first);
            if (!same) same = other.attach();
            ASSERT_TRUE(same) << other.why();
            ASSERT_TRUE(other.mount(*same, at)) << other.why();
            ASSERT_EQ(::mkdir(photos.c_str(), 0755), 0);
            if (*same == *first) {
                EXPECT_EQ(deviceOf(at), device);
            }
            break;
        }
        case Then::folderMadeAgain:
            ASSERT_EQ(::rmdir(photos.c_str()), 0);
            ASSERT_EQ(::mkdir(photos.c_str(), 0755), 0);
            break;
        }
        EXPECT_EQ(holds(at, root), c.rootHolds);
        EXPECT_EQ(holds(photos, folder), c.folderHolds);
    }
}

ino_t inodeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_ino;
}

// What resolving the record gives: 0, or the error's code.
int resolveError(const std::string& bookmark) {
    try {
        FolderBookmark::resolve(bookmark);
        return 0;
    } catch (const FsError& error) {
        return error.code();
    }
}

// Known by its device number alone, a drive shares it with any other file
// system later made on the same loop device, and ext4 numbers every root, and
// the first folders made, alike: what the granted folder kept (a creation
// time, or a generation where there is none) must be there again.
TEST(GrantedIdentity, ADriveKnownByItsDeviceNumberAloneIsNotAnotherDriveOnThatDevice) {
    if (auto why = LoopVolume::unavailable()) GTEST_SKIP() << *why;
    test::DeviceNumberVolumes byDevice;
    struct Case {
        const char* name;
        bool grantedSmallInodes;
        std::optional<bool> otherSmallInodes;  // nothing: the same drive mounted again
    } cases[] = {
        {"a drive with creation times mounted again", false, std::nullopt},
        {"a drive without creation times mounted again", true, std::nullopt},
        {"a drive with creation times, then one without on the same device", false, true},
        {"a drive without creation times, then one with on the same device", true, false},
        // The drive formatted again as it was: a root, and the folders mkfs
        // makes, carry generation 0 on every such file system.
        {"a drive without creation times, then another like it on the same device", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir temp;
        const std::string at = temp.makeDir("media/drive");
        const std::string photos = at + "/photos";
        LoopVolume drive(temp / "drive.img", c.grantedSmallInodes);
        ASSERT_TRUE(drive.made()) << drive.why();
        const auto first = drive.attach();
        ASSERT_TRUE(first) << drive.why();
        ASSERT_TRUE(drive.mount(*first, at)) << drive.why();
        ASSERT_EQ(::mkdir(photos.c_str(), 0755), 0);
        const std::string rootBookmark = FolderBookmark::make(FileUrl::fromPath(at, true));
        const std::string folderBookmark = FolderBookmark::make(FileUrl::fromPath(photos, true));
        const auto root = FolderBookmark::identity(rootBookmark);
        const auto folder = FolderBookmark::identity(folderBookmark);
        ASSERT_TRUE(root && folder);
        ASSERT_EQ(root->volume, "device:" + std::to_string(deviceOf(at)));
        // ext4 tells its file system's id, and the record as written reads back as the folder is now.
        EXPECT_TRUE(root->fileSystem);
        EXPECT_EQ(*root, GrantedIdentity::of(openFolder(at).get()));
        EXPECT_EQ(*folder, GrantedIdentity::of(openFolder(photos).get()));
        const ino_t folderInode = inodeOf(photos);

        std::optional<LoopVolume> other;
        ASSERT_TRUE(drive.unmount(at)) << drive.why();
        if (!c.otherSmallInodes) {
            ASSERT_TRUE(drive.mount(*first, at)) << drive.why();
        } else {
            other.emplace(temp / "other.img", *c.otherSmallInodes);
            ASSERT_TRUE(other->made()) << other->why();
            ASSERT_TRUE(drive.detach(*first)) << drive.why();
            if (!other->attach(*first)) GTEST_SKIP() << "another program took " << *first << ": " << other->why();
            ASSERT_TRUE(other->mount(*first, at)) << other->why();
            ASSERT_EQ(::mkdir(photos.c_str(), 0755), 0);
            // What makes it a look-alike: the same device, root and folder numbers.
            const auto lookAlike = FolderBookmark::identity(FolderBookmark::make(FileUrl::fromPath(at, true)));
            ASSERT_EQ(lookAlike->volume, root->volume);
            ASSERT_EQ(inodeOf(photos), folderInode);
        }
        const bool same = !c.otherSmallInodes;
        EXPECT_EQ(holds(at, root), same);
        EXPECT_EQ(holds(photos, folder), same);
        EXPECT_EQ(resolveError(rootBookmark), same ? 0 : ESTALE);
        EXPECT_EQ(resolveError(folderBookmark), same ? 0 : ESTALE);
        if (!same) {
            EXPECT_THROW(RealmRoot::hold(FileUrl::fromPath(at, true), root), RootChangedError);
        } else {
            // A record made before the file system's id was recorded is checked as it was.
            const size_t line = rootBookmark.find("filesystem=");
            ASSERT_NE(line, std::string::npos) << rootBookmark;
            EXPECT_EQ(resolveError(rootBookmark.substr(0, line)), 0);
        }
    }
}

// ext4 with 128-byte inodes keeps no creation time and gives a folder made
// again the number of the one deleted: the inode's generation tells them apart.
TEST(GrantedIdentity, WithoutCreationTimesAFolderMadeAgainUnderItsInodeNumberIsAnotherFolder) {
    if (auto why = LoopVolume::unavailable()) GTEST_SKIP() << *why;
    TempDir temp;
    const std::string at = temp.makeDir("media/drive");
    const std::string photos = at + "/photos";
    LoopVolume drive(temp / "drive.img", true);
    ASSERT_TRUE(drive.made()) << drive.why();
    const auto device = drive.attach();
    ASSERT_TRUE(device) << drive.why();
    ASSERT_TRUE(drive.mount(*device, at)) << drive.why();
    ASSERT_EQ(::mkdir(photos.c_str(), 0755), 0);
    const std::string bookmark = FolderBookmark::make(FileUrl::fromPath(photos, true));
    const auto granted = FolderBookmark::identity(bookmark);
    ASSERT_TRUE(granted);
    EXPECT_EQ(granted->birth, "");
    EXPECT_TRUE(granted->generation);
    {
        // The record as written is read back as the folder is now.
        const UniqueFd fd = openFolder(photos);
        EXPECT_EQ(*granted, GrantedIdentity::of(fd.get()));
    }

    // The same folder mounted again keeps its generation.
    ASSERT_TRUE(drive.unmount(at)) << drive.why();
    ASSERT_TRUE(drive.mount(*device, at)) << drive.why();
    EXPECT_TRUE(holds(photos, granted));
    EXPECT_EQ(resolveError(bookmark), 0);

    const ino_t inode = inodeOf(photos);
    ASSERT_EQ(::rmdir(photos.c_str()), 0);
    ASSERT_EQ(::mkdir(photos.c_str(), 0755), 0);
    if (inodeOf(photos) != inode) GTEST_SKIP() << "ext4 gave the folder made again another inode number";
    EXPECT_THROW(RealmRoot::hold(FileUrl::fromPath(photos, true), granted), RootChangedError);
    EXPECT_EQ(resolveError(bookmark), ESTALE);
    // A record made before generations were recorded is checked as it was.
    const size_t line = bookmark.find("generation=");
    ASSERT_NE(line, std::string::npos) << bookmark;
    EXPECT_EQ(resolveError(bookmark.substr(0, line)), 0);
}

// A fresh tmpfs is another volume, whatever its device number and inodes.
TEST(GrantedIdentity, AFreshMemoryFileSystemAtTheSamePlaceIsAnotherVolume) {
    TempDir temp;
    const std::string at = temp.makeDir("memory");
    std::optional<GrantedIdentity> root, folder;
    {
        test::Mount first("none", at, "tmpfs", 0);
        if (!first.mounted()) GTEST_SKIP() << "cannot mount tmpfs: " << first.why();
        ASSERT_EQ(::mkdir((at + "/cache").c_str(), 0755), 0);
        root = recorded(at);
        folder = recorded(at + "/cache");
        ASSERT_TRUE(root && folder);
        EXPECT_TRUE(holds(at, root));
        EXPECT_TRUE(holds(at + "/cache", folder));
    }
    test::Mount second("none", at, "tmpfs", 0);
    ASSERT_TRUE(second.mounted()) << second.why();
    ASSERT_EQ(::mkdir((at + "/cache").c_str(), 0755), 0);
    EXPECT_FALSE(holds(at, root));
    EXPECT_FALSE(holds(at + "/cache", folder));
}

// FAT and exFAT number inodes afresh at each mount: the volume's serial and
// the folder's place on it tell the folder.
TEST(GrantedIdentity, OnAVolumeWithoutLastingInodeNumbersItsSerialAndPlaceTell) {
    TempDir temp;
    const std::string photos = temp.makeDir("stick/photos");
    const std::string other = temp.makeDir("stick/other");
    test::FatLikeVolume stick(temp.path());
    const auto granted = recorded(photos);
    ASSERT_TRUE(granted);
    EXPECT_EQ(granted->volume, "uuid:1234abcd");
    EXPECT_EQ(granted->inode, 0u);
    EXPECT_EQ(granted->birth, "");
    EXPECT_TRUE(holds(photos, granted));

    // Plugged in again: the folder comes back under another inode number.
    test::removeTree(photos);
    temp.makeDir("stick/photos");
    EXPECT_TRUE(holds(photos, granted));
    {
        // Another folder of the same stick in its place is not it.
        test::Mount bind(other.c_str(), photos, nullptr, MS_BIND);
        ASSERT_TRUE(bind.mounted()) << bind.why();
        EXPECT_FALSE(holds(photos, granted));
    }
    // Another stick at the same place.
    stick.changeSerial("cafe0001");
    EXPECT_FALSE(holds(photos, granted));
}

TEST(GrantedIdentity, AFolderSeenThroughABindMountIsInTheSamePlace) {
    TempDir temp;
    const std::string photos = temp.makeDir("volume/photos");
    const std::string view = temp.makeDir("view");
    test::Mount bind(photos.c_str(), view, nullptr, MS_BIND);
    if (!bind.mounted()) GTEST_SKIP() << "cannot bind-mount: " << bind.why();
    const auto granted = recorded(photos);
    const auto throughView = recorded(view);
    ASSERT_TRUE(granted && throughView);
    EXPECT_EQ(*throughView, *granted);
    EXPECT_TRUE(holds(view, granted));
    EXPECT_TRUE(holds(photos, throughView));
    // Where statx tells no mount id, the descriptor's own record gives the same place.
    const UniqueFd fd = openFolder(view);
    EXPECT_EQ(placeOnVolume(fd.get(), 0).value_or("none"), granted->place);
}

// Where the kernel tells no UUID (before Linux 6.9), udev's by-uuid links do,
// in the form the kernel would.
TEST(VolumeReading, UdevLinksNameTheVolumeOfTheirBlockDevice) {
    TempDir temp;
    const std::string links = temp.makeDir("by-uuid");
    const dev_t fat = makedev(7, 240), ext4 = makedev(7, 241), elsewhere = makedev(7, 242);
    if (::mknod((temp / "fat-node").c_str(), S_IFBLK | 0600, fat) != 0)
        GTEST_SKIP() << "cannot make device nodes: " << std::strerror(errno);
    ASSERT_EQ(::mknod((temp / "ext4-node").c_str(), S_IFBLK | 0600, ext4), 0);
    temp.symlink(temp / "fat-node", "by-uuid/1234-ABCD");
    temp.symlink(temp / "ext4-node", "by-uuid/d62c72f4-1a07-442b-be61-f457c1069b3f");
    temp.symlink(temp / "fat-node", "by-uuid/not a uuid");
    temp.symlink(temp / "gone", "by-uuid/5678-9ABC");
    struct Case {
        dev_t device;
        std::optional<std::string> uuid;
    } cases[] = {{fat, "1234abcd"}, {ext4, "d62c72f41a07442bbe61f457c1069b3f"}, {elsewhere, std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(minor(c.device)));
        EXPECT_EQ(VolumeReading::fromLinks(c.device, links), c.uuid);
    }
    EXPECT_EQ(VolumeReading::fromLinks(fat, temp / "no-such-folder"), std::nullopt);
    test::FullDescriptorTable exhausted;
    if (exhausted.full()) {
        EXPECT_THROW(VolumeReading::fromLinks(fat, links), FsError) << "no descriptor is no link";
    }
}

// With no descriptor left, whether a folder is the granted one cannot be
// told: that is an error of its own, never "another folder".
TEST(GrantedIdentity, WhatCannotBeToldForWantOfADescriptorIsNoOtherFolder) {
    TempDir temp;
    const std::string realm = temp.makeDir("realm");
    const auto granted = recorded(realm);
    ASSERT_TRUE(granted);
    const UniqueFd fd = openFolder(realm);
    test::FullDescriptorTable exhausted;
    if (!exhausted.full()) GTEST_SKIP() << "the descriptor limit cannot be lowered here";
    try {
        granted->verify(fd.get());
        ADD_FAILURE() << "told";
    } catch (const FsError& error) {
        EXPECT_TRUE(error.isPosix(EMFILE)) << error.description();
    }
    EXPECT_FALSE(granted->matches(fd.get()));
    try {
        RealmRoot::hold(FileUrl::fromPath(realm, true), granted);
        ADD_FAILURE() << "held";
    } catch (const RootChangedError&) {
        ADD_FAILURE() << "taken for another folder";
    } catch (const FsError& error) {
        EXPECT_TRUE(error.isPosix(EMFILE)) << error.description();
    }
}

TEST(VolumeReading, AUdevLinkToADriveNamesItAsTheKernelDoes) {
    if (auto why = LoopVolume::unavailable()) GTEST_SKIP() << *why;
    TempDir temp;
    const std::string at = temp.makeDir("drive");
    LoopVolume drive(temp / "drive.img");
    ASSERT_TRUE(drive.made()) << drive.why();
    const auto device = drive.attach();
    ASSERT_TRUE(device) << drive.why();
    ASSERT_TRUE(drive.mount(*device, at)) << drive.why();
    const auto uuid = test::runProgram({"blkid", "-s", "UUID", "-o", "value", *device});
    if (!uuid) GTEST_SKIP() << "no blkid";
    temp.makeDir("by-uuid");
    temp.symlink(*device, "by-uuid/" + uuid->substr(0, uuid->find('\n')));

    const UniqueFd fd = openFolder(at);
    const VolumeIdentity told = VolumeReading::standard(fd.get());
    EXPECT_EQ("uuid:" + VolumeReading::fromLinks(deviceOf(at), temp / "by-uuid").value_or("none"), told.volume);
    EXPECT_TRUE(told.keepsInodes);
}

}  // namespace
}  // namespace tessik::platform
