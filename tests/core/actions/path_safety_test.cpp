/*
 * Tests three PathSafety checks. isInside compares whole path components, isProtectedLocation
 * flags the root, the home folder and a given volume root, and volumeRoot finds the mount point
 * holding an item.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>

#include "actions/path_safety.h"
#include "core/actions/trash_fixture.h"

namespace tessik::test {
namespace {

FileUrl url(const char* path) { return FileUrl::fromPath(path); }

// "/a/bc" is outside "/a/b" because components must match whole; comparison is case-sensitive, and
// a trailing slash on either side is ignored.
TEST(PathSafety, InsideComparesWholeComponentsByPath) {
    struct Case {
        const char* item;
        const char* root;
        bool inside;
    } cases[] = {
        {"/a/b", "/a/b", true},   {"/a/b/c", "/a/b", true},  {"/a/bc", "/a/b", false}, {"/a", "/a/b", false},
        {"/x/y", "/", true},      {"/", "/", true},          {"/A/b", "/a", false},    {"/a/b/", "/a/b", true},
        {"/a/b", "/a/b/", true},  {"/Users/annabel", "/Users/ann", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PathSafety::isInside(url(c.item), url(c.root)), c.inside) << c.item << " in " << c.root;
    // A default-constructed root contains nothing.
    EXPECT_FALSE(PathSafety::isInside(url("/a"), FileUrl()));
}

// HOME is set to a temporary folder. After normalising "." and "..", only an exact match with the
// root, home or the volume counts as protected, not things inside it.
TEST(PathSafety, ProtectedLocationsComparedByPath) {
    TempDir temp;
    std::string home = temp.makeDir("home");
    ScopedEnv homeEnv("HOME", home);
    FileUrl volume = FileUrl::fromPath("/media/data", true);
    struct Case {
        std::string item;
        bool isProtected;
    } cases[] = {
        {"/", true},
        {"/./", true},
        {home, true},
        {home + "/", true},
        {home + "/sub/..", true},
        {home + "/Desktop", false},
        {"/media/data", true},
        {"/media/data/", true},
        {"/media/data/x", false},
        {"/media", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PathSafety::isProtectedLocation(FileUrl::fromPath(c.item), volume), c.isProtected) << c.item;
    EXPECT_TRUE(PathSafety::isProtectedLocation(url("/"), FileUrl::fromPath("/elsewhere", true)));
}

// Needs a tmpfs mount, which requires root. A path not yet made maps to the mount that would hold
// it, and a link is placed by where it lives, not by its target.
TEST(PathSafety, VolumeRootIsTheMountPointOfTheItemsMount) {
    TempDir temp;
    std::string vol = temp.makeDir("vol");
    ScopedTmpfs tmpfs(vol);
    if (!tmpfs.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root): " << std::strerror(errno);
    temp.writeFile("vol/a/b.txt", "x");
    temp.symlink(vol, "linkToVol");
    // The disk's own mount point, found from the temporary folder, for the link case and the final
    // checks.
    std::string diskRoot = PathSafety::volumeRoot(FileUrl::fromPath(temp.path())).path();
    struct Case {
        std::string item;
        std::string root;
    } cases[] = {
        {vol + "/a/b.txt", vol},
        {vol + "/a", vol},
        {vol, vol},
        {vol + "/", vol},
        {vol + "/a/../a/b.txt", vol},
        {vol + "/not/there/yet", vol},
        {temp.path() + "/linkToVol", diskRoot},  // the link itself lives on the disk
        {"/", "/"},
    };
    for (const auto& c : cases) {
        FileUrl root = PathSafety::volumeRoot(FileUrl::fromPath(c.item));
        EXPECT_EQ(root, FileUrl::fromPath(c.root, true)) << c.item;
    }
    EXPECT_TRUE(PathSafety::isInside(FileUrl::fromPath(temp.path()), FileUrl::fromPath(diskRoot)));
    EXPECT_NE(diskRoot, vol);
}

}  // namespace
}  // namespace tessik::test
