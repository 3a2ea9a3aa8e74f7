/*
 * Tests RealmRoot::hold, which opens a granted folder only while it is still the folder whose
 * identity a FolderBookmark recorded. Granted builds a temporary tree with a realm and an outside
 * folder, a URL for the realm and its recorded identity. RootSwap then puts something else at the
 * realm's path. Once held, open and openBelow reach the folder through the held root rather than
 * its path, and refuse anything outside it.
 */
#include "platform/realm_root.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

#include "foundation/errors.h"
#include "platform/folder_bookmark.h"
#include "support/folder_swap.h"
#include "support/temp_dir.h"

namespace tessik::platform {
namespace {

using test::RootSwap;
using test::TempDir;

// Members are set up in declaration order: temp first, then the two folders, then url from realm.
// identity is left for the constructor because it is made after the files exist.
struct Granted {
    TempDir temp;
    std::string realm = temp.makeDir("realm");
    std::string outside = temp.makeDir("outside");
    FileUrl url = FileUrl::fromPath(realm, true);
    std::optional<GrantedIdentity> identity;

    Granted() {
        temp.writeFile("realm/sub/own.txt", "o");
        temp.writeFile("outside/sub/secret.txt", "s");
        // If the bookmark cannot be read back, identity stays empty, which the tests check before
        // using it.
        identity = FolderBookmark::identity(FolderBookmark::make(url));
    }
};

// stat follows links, so a path through a link gives the inode of what it leads to.
ino_t inodeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_ino;
}

ino_t inodeOf(int fd) {
    struct stat st {};
    EXPECT_EQ(::fstat(fd, &st), 0);
    return st.st_ino;
}

// For each kind of swap: if nothing stands at the path, the hold fails with ENOENT; anything else
// there throws RootChangedError.
TEST(RealmRoot, AFolderThatIsNoLongerTheGrantedOneIsNeverHeld) {
    for (const auto& c : RootSwap::cases()) {
        SCOPED_TRACE(c.name);
        Granted granted;
        ASSERT_TRUE(granted.identity);
        // Before the swap the same url and identity are held, so the failure below comes from the
        // swap alone.
        EXPECT_TRUE(RealmRoot::hold(granted.url, granted.identity).isHeld());
        RootSwap::swap(granted.realm, c.kind, granted.outside);
        if (c.kind == RootSwap::nothing) {
            try {
                RealmRoot::hold(granted.url, granted.identity);
                FAIL() << "held";
            } catch (const FsError& error) {
                EXPECT_TRUE(error.isPosix(ENOENT)) << error.description();
            }
        } else {
            EXPECT_THROW(RealmRoot::hold(granted.url, granted.identity), RootChangedError);
        }
    }
}

TEST(RealmRoot, AHeldRootReachesTheGrantedFolderWhateverStandsAtItsPathAfterwards) {
    Granted granted;
    const RealmRoot held = RealmRoot::hold(granted.url, granted.identity);
    RootSwap::swap(granted.realm, RootSwap::linkToFolder, granted.outside);
    // After the swap the realm's own folder sits at realm + ".swapped"; equal inodes show that the
    // held root still opens that folder, not the link's target.
    const std::string aside = granted.realm + ".swapped";
    EXPECT_EQ(inodeOf(held.open().get()), inodeOf(aside));
    EXPECT_EQ(inodeOf(held.openBelow(FileUrl::fromPath(granted.realm + "/sub")).get()), inodeOf(aside + "/sub"));
    // Nothing outside the root is reached from it.
    EXPECT_THROW(held.openBelow(FileUrl::fromPath(granted.outside + "/sub")), PathEscapeError);
    // A ".." step that climbs out of the root is refused just like a path that starts outside it.
    EXPECT_THROW(held.openBelow(FileUrl::fromPath(granted.realm + "/../outside")), PathEscapeError);
}

// The URL is the link's path, so the identity is that of the folder the link leads to.
TEST(RealmRoot, AFolderGrantedThroughALinkIsHeldThroughIt) {
    TempDir temp;
    temp.writeFile("real/sub/own.txt", "o");
    const std::string link = temp.symlink(temp / "real", "realm");
    const FileUrl url = FileUrl::fromPath(link, true);
    const auto identity = FolderBookmark::identity(FolderBookmark::make(url));
    const RealmRoot held = RealmRoot::hold(url, identity);
    EXPECT_EQ(inodeOf(held.openBelow(FileUrl::fromPath(link + "/sub")).get()), inodeOf(temp / "real/sub"));
    // The link led to another folder since: that one is not the granted folder.
    temp.makeDir("elsewhere");
    // The link is removed and made again under the same name, so the URL stays the same while its
    // target changes.
    ASSERT_EQ(::unlink(link.c_str()), 0);
    temp.symlink(temp / "elsewhere", "realm");
    EXPECT_THROW(RealmRoot::hold(url, identity), RootChangedError);
}

TEST(RealmRoot, OnlyAWellFormedRecordTellsWhoTheFolderIs) {
    Granted granted;
    ASSERT_TRUE(granted.identity);
    // The recorded inode is the realm's own, as stat reports it.
    EXPECT_EQ(granted.identity->inode, inodeOf(granted.realm));
    // An empty string, free text and a version-1 record whose device is not a number are all
    // refused.
    for (const char* bytes : {"", "bookmark-bytes", "tessik-bookmark 1\npath=%2Fa\ndevice=x\ninode=1\nbirth=\n"})
        EXPECT_FALSE(FolderBookmark::identity(bytes)) << bytes;
}

}  // namespace
}  // namespace tessik::platform
