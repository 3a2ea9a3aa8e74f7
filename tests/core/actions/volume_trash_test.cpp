/*
 * Runs TrashService on items that live on a tmpfs mounted at realm/vol, and checks that they go to
 * that volume's own trash instead of the home one. VolumeTrash mounts the tmpfs in its constructor
 * through ScopedTmpfs, and SetUp skips the test when the mount failed. uid holds the process's
 * user ID, from which the .Trash-UID and .Trash/UID names are built. Each case clears .Trash and
 * .Trash-0 on the volume, prepares its layout, then trashes an item, reads the .trashinfo, and
 * restores.
 */
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "actions/path_safety.h"
#include "actions/trash_service.h"
#include "core/actions/trash_fixture.h"

namespace tessik::test {
namespace {

using Reason = TrashFailure::Reason;

// Items on a second file system go to that file system's own Trash.
class VolumeTrash : public TrashFixture {
protected:
    // Members are initialized in declaration order. vol is declared before tmpfs, so the mount
    // receives a finished path; reordering these fields would hand it an unconstructed string.
    VolumeTrash() : vol(realm + "/vol"), tmpfs(vol), uid(std::to_string(::getuid())) {}

    void SetUp() override {
        if (!tmpfs.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root): " << std::strerror(errno);
    }

    std::string vol;
    ScopedTmpfs tmpfs;
    std::string uid;
};

TEST_F(VolumeTrash, ItemsGoToTheVolumesTrashWithPathsRelativeToItsTop) {
    struct Case {
        const char* what;
        std::function<void()> prepare;
        // The expected folder is .Trash/UID only when the shared .Trash is a real sticky folder. A
        // missing one, a non-sticky one or a link falls back to .Trash-UID.
        std::string trashFolder;
    } cases[] = {
        {"no shared .Trash", [] {}, vol + "/.Trash-" + uid},
        {"a sticky shared .Trash",
         [&] {
             ASSERT_EQ(::mkdir((vol + "/.Trash").c_str(), 0777), 0);
             ASSERT_EQ(::chmod((vol + "/.Trash").c_str(), 01777), 0);
         },
         vol + "/.Trash/" + uid},
        {"a shared .Trash without the sticky bit", [&] { ASSERT_EQ(::mkdir((vol + "/.Trash").c_str(), 0777), 0); },
         vol + "/.Trash-" + uid},
        {"a shared .Trash that is a link to a sticky folder",
         [&] {
             std::string real = temp.makeDir("sticky");
             ASSERT_EQ(::chmod(real.c_str(), 01777), 0);
             ASSERT_EQ(::symlink(real.c_str(), (vol + "/.Trash").c_str()), 0);
         },
         vol + "/.Trash-" + uid},
    };
    TrashService service;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both names may be left over as a tree or as a link from the previous case, so both
        // removals run. .Trash-0 matches .Trash-UID when the tests run as user 0.
        for (const char* name : {".Trash", ".Trash-0"}) {
            removeTree(vol + "/" + name);
            ::unlink((vol + "/" + name).c_str());
        }
        c.prepare();
        std::string path = temp.writeFile("home/realm/vol/sub dir/50% é.txt", "data");
        auto op = service.trash({request(path)}, realmRoot());
        ASSERT_EQ(op.moved.size(), 1u) << op.failures[0].reason.message();
        // The item's volume root must be the tmpfs mount.
        EXPECT_EQ(PathSafety::volumeRoot(FileUrl::fromPath(path)), FileUrl::fromPath(vol, true));

        std::string name = op.moved[0].trashURL.lastPathComponent();
        EXPECT_EQ(op.moved[0].trashURL.path(), c.trashFolder + "/files/" + name);
        auto info = readTrashInfo(c.trashFolder + "/info/" + name + ".trashinfo");
        ASSERT_TRUE(info);
        EXPECT_EQ(info->group, "[Trash Info]");
        // Path is relative to the volume top, with the space as %20, % as %25 and é as its UTF-8
        // bytes %C3%A9.
        EXPECT_EQ(info->keys["Path"], "sub%20dir/50%25%20%C3%A9.txt");
        EXPECT_EQ(PathText::join(vol, *PathText::percentDecode(info->keys["Path"])), path);
        struct stat st {};
        ASSERT_EQ(::lstat(c.trashFolder.c_str(), &st), 0);
        // The 07777 mask keeps the sticky and set-ID bits, so the per-user folder must be exactly
        // 0700.
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        // Trashing on another volume must not even create the home trash.
        EXPECT_FALSE(lexists(homeTrash()));

        auto back = service.restore(op.moved, held());
        ASSERT_TRUE(back.failures.empty()) << back.failures[0].reason.message();
        EXPECT_TRUE(lexists(path));
        EXPECT_TRUE(namesIn(c.trashFolder + "/files").empty());
        EXPECT_TRUE(namesIn(c.trashFolder + "/info").empty());
    }
}

TEST_F(VolumeTrash, ARealmReachedThroughALinkUsesTheTrashOfTheVolumeItLivesOn) {
    temp.writeFile("home/realm/vol/data/photo one.jpg", "jpeg");
    std::string linkedRealm = temp.symlink(vol + "/data", "home/linked");
    std::string path = linkedRealm + "/photo one.jpg";
    TrashService service;
    // The root is the link path itself, so the realm's folders are reached through a symbolic link
    // to vol/data.
    auto op = service.trash({request(path)}, platform::RealmRoot::unheld(FileUrl::fromPath(linkedRealm, true)));
    ASSERT_EQ(op.moved.size(), 1u) << op.failures[0].reason.message();
    // The original URL keeps the spelling through the link, while Path below is relative to the
    // volume's top.
    EXPECT_EQ(op.moved[0].originalURL.path(), path);
    std::string trash = vol + "/.Trash-" + uid;
    EXPECT_EQ(op.moved[0].trashURL.path(), trash + "/files/photo one.jpg");
    auto info = readTrashInfo(trash + "/info/photo one.jpg.trashinfo");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->keys["Path"], "data/photo%20one.jpg");
    EXPECT_FALSE(lexists(homeTrash()));
    // hold is given the link root and nullopt here, instead of the fixture's held().
    ASSERT_TRUE(service.restore(op.moved, platform::RealmRoot::hold(FileUrl::fromPath(linkedRealm, true), std::nullopt))
                    .failures.empty());
    EXPECT_TRUE(lexists(vol + "/data/photo one.jpg"));
}

TEST_F(VolumeTrash, ASharedTrashThatCannotTakeOurFolderFallsBackToOurOwn) {
    // A sticky .Trash in which the system refuses to make our folder (here it
    // is read-only) is passed over for $topdir/.Trash-$uid.
    std::string shared = vol + "/.Trash";
    ASSERT_EQ(::mkdir(shared.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    // The folder is bind-mounted onto itself and then remounted read-only, because the read-only
    // flag takes effect only on a remount of the bind.
    if (::mount(shared.c_str(), shared.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        ::mount(nullptr, shared.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
        GTEST_SKIP() << "cannot make a read-only bind mount here: " << std::strerror(errno);
    // The destructor detaches the bind mount even when an assertion returns early.
    struct Unmount {
        std::string path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{shared};
    // This confirms that the shared .Trash refuses new folders before trash is tried.
    ASSERT_NE(::mkdir((shared + "/probe").c_str(), 0700), 0);

    std::string path = temp.writeFile("home/realm/vol/kept.txt", "x");
    TrashService service;
    auto op = service.trash({request(path)}, realmRoot());
    ASSERT_EQ(op.moved.size(), 1u) << op.failures[0].reason.message();
    std::string trash = vol + "/.Trash-" + uid;
    EXPECT_EQ(op.moved[0].trashURL.path(), trash + "/files/kept.txt");
    auto info = readTrashInfo(trash + "/info/kept.txt.trashinfo");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->keys["Path"], "kept.txt");
    // Nothing was created in the shared .Trash.
    EXPECT_TRUE(namesIn(shared).empty());
    ASSERT_TRUE(service.restore(op.moved, held()).failures.empty());
    EXPECT_TRUE(lexists(path));
}

// Each case spoils the volume's trash folder in one way. trash must refuse with couldNotTrash and
// an explanatory message.
TEST_F(VolumeTrash, UnusableVolumeTrashFoldersAreRefused) {
    std::string elsewhere = temp.makeDir("elsewhere");
    struct Case {
        const char* what;
        std::function<void()> spoil;
        const char* message;
    } cases[] = {
        {".Trash-uid is a link",
         [&] { ASSERT_EQ(::symlink(elsewhere.c_str(), (vol + "/.Trash-" + uid).c_str()), 0); }, "symbolic link"},
        {".Trash-uid belongs to someone else",
         [&] {
             ASSERT_EQ(::mkdir((vol + "/.Trash-" + uid).c_str(), 0700), 0);
             ASSERT_EQ(::chown((vol + "/.Trash-" + uid).c_str(), 4242, 4242), 0);
         },
         "does not belong"},
        {".Trash/uid in a sticky .Trash is a link",
         [&] {
             ASSERT_EQ(::mkdir((vol + "/.Trash").c_str(), 0777), 0);
             ASSERT_EQ(::chmod((vol + "/.Trash").c_str(), 01777), 0);
             ASSERT_EQ(::symlink(elsewhere.c_str(), (vol + "/.Trash/" + uid).c_str()), 0);
         },
         "symbolic link"},
        {".Trash-uid/info is a link",
         [&] {
             ASSERT_EQ(::mkdir((vol + "/.Trash-" + uid).c_str(), 0700), 0);
             ASSERT_EQ(::symlink(elsewhere.c_str(), (vol + "/.Trash-" + uid + "/info").c_str()), 0);
         },
         "symbolic link"},
    };
    TrashService service;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* name : {".Trash", ".Trash-0"}) {
            removeTree(vol + "/" + name);
            ::unlink((vol + "/" + name).c_str());
        }
        c.spoil();
        std::string path = temp.writeFile("home/realm/vol/item", "x");
        auto before = TrashService::identity(FileUrl::fromPath(path));
        auto op = service.trash({request(path)}, realmRoot());
        EXPECT_TRUE(op.moved.empty());
        ASSERT_EQ(op.failures.size(), 1u);
        EXPECT_EQ(op.failures[0].reason.kind(), Reason::Case::couldNotTrash);
        EXPECT_NE(op.failures[0].reason.message().find(c.message), std::string::npos)
            << op.failures[0].reason.message();
        EXPECT_EQ(TrashService::identity(FileUrl::fromPath(path)), before);
        EXPECT_TRUE(namesIn(elsewhere).empty());
        // A refused volume trash does not fall back to the home trash.
        EXPECT_FALSE(lexists(homeTrash()));
    }
}

}  // namespace
}  // namespace tessik::test
