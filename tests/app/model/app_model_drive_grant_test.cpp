// A realm's grant follows its drive, through the model's own paths: the same
// drive plugged in again is the same realm; "Grant again…" records exactly
// the folder it checked; Browse holds each realm to its grant as the grant
// store has it now.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "file_action_fixture.h"
#include "foundation/atomic_file.h"
#include "foundation/base64.h"
#include "foundation/file_url.h"
#include "model/app_model_stager.h"
#include "model/grant_flow.h"
#include "model/realm_reachability.h"
#include "platform/folder_bookmark.h"
#include "platform/realm_root.h"
#include "realms/grant_store.h"
#include "realms/scoped_access.h"
#include "scan/scan_session.h"
#include "support/fat_like_volume.h"
#include "support/folder_swap.h"
#include "support/loop_volume.h"

namespace varneth::test {
namespace {

using tessik::test::LoopVolume;
using tessik::test::RootSwap;

class AppModelDriveGrant : public FileActionTest {
protected:
    tessik::Grant grantOf(const std::string& relative) {
        const std::string wanted = url(relative, true).standardized().path();
        for (const tessik::Grant& grant : model().grants())
            if (grant.path == wanted) return grant;
        ADD_FAILURE() << "no grant of " << wanted;
        return {};
    }

    // The names Browse lists after listing its folder again.
    std::vector<std::string> listedAgain() {
        model().session()->reload();
        listOpenFolder();
        std::vector<std::string> names;
        for (const auto& node : model().session()->nodes()) names.push_back(node.displayName());
        return names;
    }

    bool opens(const tessik::FileUrl& realm) {
        harness.publishGrants();
        return model().realmReachability().opens(realm);
    }
};

// Unplugged and plugged in again under another device number, as another
// port gives: the realm opens and lists without "Grant again…", whether it
// is the drive itself or a folder on it.
TEST_F(AppModelDriveGrant, ARealmOnADrivePluggedInUnderAnotherDeviceNumberIsTheSameRealm) {
    if (auto why = LoopVolume::unavailable()) GTEST_SKIP() << *why;
    const std::string at = harness.dir.makeDir("home/media/drive");
    LoopVolume drive(harness.dir / "drive.img");
    ASSERT_TRUE(drive.made()) << drive.why();
    const auto first = drive.attach();
    ASSERT_TRUE(first) << drive.why();
    ASSERT_TRUE(drive.mount(*first, at)) << drive.why();
    write("media/drive/photos/a.jpg", 5000);
    for (const char* relative : {"media/drive", "media/drive/photos"}) {
        stage(model()).grantStore()->grant(url(relative, true));
    }
    const tessik::FileUrl realm = grantAndSelect("media/drive/photos");
    ASSERT_EQ(listedAgain(), std::vector<std::string>{"a.jpg"});

    model().clearActiveRealm();
    harness.settle();
    listOpenFolder();
    ASSERT_TRUE(drive.unmount(at)) << drive.why();
    ASSERT_FALSE(opens(realm));
    const auto second = drive.attach();
    ASSERT_TRUE(second) << drive.why();
    ASSERT_TRUE(drive.detach(*first)) << drive.why();
    ASSERT_TRUE(drive.mount(*second, at)) << drive.why();

    EXPECT_TRUE(opens(url("media/drive", true)));
    EXPECT_TRUE(opens(realm));
    model().selectRealm(realm);
    harness.settle();
    listOpenFolder();
    EXPECT_TRUE(model().activeAccess());
    EXPECT_EQ(listedAgain(), std::vector<std::string>{"a.jpg"});
    model().clearActiveRealm();
    harness.settle();
    listOpenFolder();
}

// A grants file an earlier version wrote, one grant of `folder` in the record
// of that time (its device number, inode and creation time, no volume).
void writeEarlierGrant(const std::string& file, const std::string& folder) {
    struct statx sx {};
    ASSERT_EQ(::statx(AT_FDCWD, folder.c_str(), 0, STATX_INO | STATX_BTIME, &sx), 0) << folder;
    std::string birth;
    if (sx.stx_mask & STATX_BTIME)
        birth = std::to_string(sx.stx_btime.tv_sec) + "." + std::string(9 - std::to_string(sx.stx_btime.tv_nsec).size(), '0') +
                std::to_string(sx.stx_btime.tv_nsec);
    const std::string record = "tessik-bookmark 1\npath=" + tessik::PathText::percentEncodePath(folder) +
                               "\ndevice=" + std::to_string(makedev(sx.stx_dev_major, sx.stx_dev_minor)) +
                               "\ninode=" + std::to_string(sx.stx_ino) + "\nbirth=" + birth + "\n";
    tessik::createDirectories(tessik::FileUrl::fromPath(file).deletingLastPathComponent().path(), 0700);
    tessik::writeFileAtomically(file, R"([{"id":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F","path":")" + folder +
                                          R"(","bookmark":")" + tessik::Base64::encode(record) +
                                          R"(","dateGranted":1}])");
}

// After an upgrade, a realm on a drive granted by an earlier version is
// recorded anew, with its drive, as soon as its folder is found (the first
// look, a patrol): the drive plugged in again under another device number is
// then the same realm, with no "Grant again…" between.
TEST_F(AppModelDriveGrant, AGrantOfAnEarlierVersionGainsItsDriveOnceItsFolderIsFound) {
    if (auto why = LoopVolume::unavailable()) GTEST_SKIP() << *why;
    const std::string at = harness.dir.makeDir("home/media/drive");
    LoopVolume drive(harness.dir / "drive.img");
    ASSERT_TRUE(drive.made()) << drive.why();
    const auto first = drive.attach();
    ASSERT_TRUE(first) << drive.why();
    ASSERT_TRUE(drive.mount(*first, at)) << drive.why();
    write("media/drive/photos/a.jpg", 5000);
    const tessik::FileUrl realm = url("media/drive/photos", true);
    writeEarlierGrant(harness.supportPath() + "/grants.json", realm.path());

    // The window opens: its first look finds the folder.
    ASSERT_EQ(model().grants().size(), 1u);
    const auto recorded = tessik::platform::FolderBookmark::identity(model().grants().front().bookmark);
    ASSERT_TRUE(recorded);
    EXPECT_FALSE(recorded->volume.empty()) << "recorded anew with its drive";
    EXPECT_EQ(stage(model()).grantStore()->grants(), model().grants()) << "and saved";

    ASSERT_TRUE(drive.unmount(at)) << drive.why();
    const auto second = drive.attach();
    ASSERT_TRUE(second) << drive.why();
    ASSERT_TRUE(drive.detach(*first)) << drive.why();
    ASSERT_TRUE(drive.mount(*second, at)) << drive.why();
    EXPECT_TRUE(opens(realm));
    model().selectRealm(realm);
    harness.settle();
    listOpenFolder();
    EXPECT_EQ(listedAgain(), std::vector<std::string>{"a.jpg"});
    model().clearActiveRealm();
    harness.settle();
    listOpenFolder();
}

// A realm an earlier version granted, under Stand Guard, is removed while the
// first look (which records it anew) is under way: it stays removed, and its
// folder is no longer watched.
TEST_F(AppModelDriveGrant, ARealmRemovedWhileALookRecordsItAnewIsNoLongerWatched) {
    // The looks wait for the test, apart from the rest of the work.
    auto looks = std::make_shared<ManualExecutor>();
    harness.looks = looks;
    write("photos/a.jpg", 5000);
    const tessik::FileUrl realm = url("photos", true);
    writeEarlierGrant(harness.supportPath() + "/grants.json", realm.path());
    harness.preferences->setString(QStringLiteral("cadence.E621E1F8-C36C-495A-93FC-0C247A3E6E5F"),
                                   QStringLiteral("standGuard"));
    ASSERT_EQ(model().grants().size(), 1u);
    ASSERT_EQ(harness.fakes.watchers->runningCount(), 1u);

    model().grantFlow().removeRealm(model().grants().front());
    looks->runAll();
    harness.settle();
    EXPECT_TRUE(model().grants().empty());
    EXPECT_TRUE(stage(model()).grantStore()->grants().empty());
    EXPECT_TRUE(model().realmWatchers().empty());
    EXPECT_EQ(harness.fakes.watchers->runningCount(), 0u) << "the removed realm's folder is still watched";
}

// The same, moved rather than removed: "Grant again…" on a realm an earlier
// version granted, its drive away, and another folder picked, while the drive
// came back and a look records the realm's grant anew. Only the folder the
// realm moved to is watched; its old folder is no realm's any more.
TEST_F(AppModelDriveGrant, ARealmMovedWhileALookRecordsItAnewIsWatchedAtItsNewFolderAlone) {
    auto looks = std::make_shared<ManualExecutor>();
    harness.looks = looks;
    write("photos/a.jpg", 5000);
    write("albums/b.jpg", 5000);
    const tessik::FileUrl realm = url("photos", true);
    writeEarlierGrant(harness.supportPath() + "/grants.json", realm.path());
    harness.preferences->setString(QStringLiteral("cadence.E621E1F8-C36C-495A-93FC-0C247A3E6E5F"),
                                   QStringLiteral("standGuard"));
    ASSERT_EQ(model().grants().size(), 1u);
    ASSERT_EQ(harness.fakes.watchers->runningCount(), 1u);

    // Away when granted again: the user is asked for the folder.
    ASSERT_EQ(::rename(path("photos").c_str(), path("photos-away").c_str()), 0);
    model().grantFlow().regrant(model().grants().front());
    harness.settle();
    ASSERT_EQ(harness.fakes.folderPicker->pendingCount(), 1u);
    // Back meanwhile; the user picks another folder all the same.
    ASSERT_EQ(::rename(path("photos-away").c_str(), path("photos").c_str()), 0);
    harness.fakes.folderPicker->respond(url("albums", true));
    harness.fakes.executor->runAll();
    drainEvents();  // the realm's watcher stops and the move is under way
    looks->runAll();  // the look finds the realm's folder and records it anew
    harness.fakes.executor->runAll();  // the move is saved
    harness.settle();

    ASSERT_EQ(model().grants().size(), 1u);
    EXPECT_EQ(model().grants().front().path, url("albums", true).standardized().path());
    ASSERT_EQ(model().realmWatchers().size(), 1u);
    EXPECT_EQ(model().realmWatchers().begin()->first, model().grants().front().id);
    EXPECT_EQ(harness.fakes.watchers->runningCount(), 1u) << "the realm's old folder is still watched";
}

// A FAT stick gives its folders new inode numbers at each mount: the realm
// is known by the stick's serial and the folder's place on it. Another
// stick at the same place is not the realm.
TEST_F(AppModelDriveGrant, ARealmOnAStickWithoutLastingInodeNumbersIsKnownByItsVolumeAndPlace) {
    tessik::test::FatLikeVolume stick(home);
    write("stick/photos/a.jpg");
    const tessik::FileUrl realm = grantAndSelect("stick/photos");
    ASSERT_EQ(listedAgain(), std::vector<std::string>{"a.jpg"});

    // Plugged in again: the folder comes back under another inode number.
    tessik::test::removeTree(path("stick/photos"));
    write("stick/photos/b.jpg");
    EXPECT_TRUE(opens(realm));
    EXPECT_EQ(listedAgain(), std::vector<std::string>{"b.jpg"});

    stick.changeSerial("cafe0001");
    EXPECT_FALSE(opens(realm));
    EXPECT_TRUE(listedAgain().empty());
}

// Browse keeps no identity of its own: a realm granted again while another is
// shown lists as its new record has it once selected again, and Back from the
// realm shown leads neither into it nor into a realm removed since.
TEST_F(AppModelDriveGrant, BrowseHoldsEachRealmToItsGrantAsTheStoreHasItNow) {
    write("films/old.mkv");
    write("docs/letter.txt");
    write("music/song.mp3");
    const tessik::FileUrl films = grantAndSelect("films");
    grantAndSelect("music");
    harness.publishGrants();

    // Made again and granted again while another realm is shown.
    tessik::test::removeTree(path("films"));
    write("films/new.mkv");
    model().grantFlow().regrant(grantOf("films"));
    harness.settle();
    ASSERT_EQ(harness.fakes.folderPicker->pendingCount(), 1u);
    harness.fakes.folderPicker->respond(films);
    harness.settle();
    ASSERT_FALSE(model().errorMessage());
    // Back stays in the realm shown; the realm made again lists its new folder.
    model().session()->goBack();
    listOpenFolder();
    EXPECT_EQ(listedAgain(), std::vector<std::string>{"song.mp3"});
    model().selectRealm(films);
    harness.settle();
    EXPECT_EQ(listedAgain(), std::vector<std::string>{"new.mkv"});

    // Removed while another realm is shown.
    grantAndSelect("docs");
    grantAndSelect("music");
    harness.publishGrants();
    model().grantFlow().removeRealm(grantOf("docs"));
    harness.settle();
    model().session()->goBack();
    listOpenFolder();
    EXPECT_EQ(listedAgain(), std::vector<std::string>{"song.mp3"});
}

// "Grant again…" while another program puts a link to another folder in the
// realm's place between the grant store's look at the folder and its new
// record: neither Browse nor the active realm's access ever reach the
// folder now at the path.
TEST_F(AppModelDriveGrant, GrantAgainNeverHandsOnAFolderPutInTheRealmsPlaceMeanwhile) {
    write("photos/own.jpg");
    write("photos-outside/private.txt");
    bool armed = false;
    tessik::GrantStore::Platform seam = tessik::GrantStore::Platform::standard();
    seam.startAccessing = [&](const tessik::FileUrl&) {
        if (std::exchange(armed, false)) RootSwap::swap(path("photos"), RootSwap::linkToFolder, path("photos-outside"));
        return true;
    };
    Services services = harness.services();
    services.grantStore = std::make_shared<tessik::GrantStore>(
        tessik::FileUrl::fromPath(harness.supportPath() + "/grants.json"), tessik::LogSink{}, seam);
    harness.makeModel(std::move(services));
    const tessik::FileUrl realm = grantAndSelect("photos");
    harness.publishGrants();
    ASSERT_EQ(listedAgain(), std::vector<std::string>{"own.jpg"});

    armed = true;
    model().grantFlow().regrant(grantOf("photos"));
    harness.settle();
    ASSERT_FALSE(armed) << "the folder was not swapped";
    listOpenFolder();

    EXPECT_FALSE(opens(realm));
    EXPECT_TRUE(listedAgain().empty());
    if (const auto& access = model().activeAccess()) {
        EXPECT_THROW(access->holdRoot(), tessik::platform::RootChangedError);
    }
}

}  // namespace
}  // namespace varneth::test
