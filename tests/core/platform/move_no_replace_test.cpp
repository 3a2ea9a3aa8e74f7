/*
 * Tests moveItemNoReplace, which moves an item but fails with EEXIST rather than replace anything
 * at the destination. Each check runs through the default rename and through refuseFlag, which
 * fails as a file system without RENAME_NOREPLACE would. Failures come out as FsError, and the
 * helpers read their code as an errno.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "foundation/errors.h"
#include "platform/move_no_replace.h"
#include "support/temp_dir.h"

namespace tessik::platform {
namespace {

using test::TempDir;

// Uses lstat, so a dangling link still counts as present.
bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

// Gives 0 on success and the FsError code otherwise; an empty function leaves the mover on its
// default rename.
int errnoOfMove(const std::string& from, const std::string& to, const RenameNoReplaceFunction& rename = {}) {
    try {
        moveItemNoReplace(from, to, rename);
        return 0;
    } catch (const FsError& e) {
        return e.code();
    }
}

// A file system that does not know RENAME_NOREPLACE.
int refuseFlag(int, const char*, int, const char*) {
    // errno must be set before returning -1: the EINVAL is what tells the mover that the flag was
    // refused.
    errno = EINVAL;
    return -1;
}

TEST(MoveNoReplace, NeverReplacesAnything) {
    for (bool fallback : {false, true}) {
        SCOPED_TRACE(fallback ? "link-then-unlink" : "renameat2");
        TempDir temp;
        // A default-constructed function keeps renameat2; refuseFlag drives the mover onto
        // link-then-unlink.
        RenameNoReplaceFunction rename = fallback ? RenameNoReplaceFunction(refuseFlag) : RenameNoReplaceFunction();
        std::string a = temp.writeFile("a", "a"), b = temp.writeFile("b", "b");
        std::string emptyFolder = temp.makeDir("empty");
        EXPECT_EQ(errnoOfMove(a, b, rename), EEXIST);
        // Even an empty folder at the destination counts as taken, and neither item is touched.
        EXPECT_EQ(errnoOfMove(a, emptyFolder, rename), EEXIST);
        EXPECT_TRUE(exists(a));
        EXPECT_TRUE(exists(b));

        EXPECT_EQ(errnoOfMove(a, temp / "c", rename), 0);
        EXPECT_FALSE(exists(a));
        EXPECT_TRUE(exists(temp / "c"));
        // A dangling link moves as itself.
        std::string link = temp.symlink("/nowhere", "dangling");
        // The link itself moves, not what it points to, so readlink at the new name still gives
        // "/nowhere".
        EXPECT_EQ(errnoOfMove(link, temp / "moved-link", rename), 0);
        char target[64] = {};
        // One byte of the zeroed buffer is kept back as terminator, since readlink writes none.
        ASSERT_GT(::readlink((temp / "moved-link").c_str(), target, sizeof target - 1), 0);
        EXPECT_STREQ(target, "/nowhere");
    }
}

TEST(MoveNoReplace, FolderFailsWhereTheFlagIsRefused) {
    TempDir temp;
    std::string folder = temp.makeDir("folder");
    // When the flag is refused, a folder cannot take the link-then-unlink path, so the EINVAL
    // comes back and the folder stays put.
    EXPECT_EQ(errnoOfMove(folder, temp / "elsewhere", refuseFlag), EINVAL);
    EXPECT_TRUE(exists(folder));
    EXPECT_EQ(errnoOfMove(folder, temp / "elsewhere"), 0);
}

TEST(MoveNoReplace, MissingDestinationFolderIsNamed) {
    TempDir temp;
    std::string a = temp.writeFile("a", "a");
    try {
        moveItemNoReplace(a, temp / "no/such/a");
        FAIL();
    } catch (const FsError& e) {
        EXPECT_EQ(e.code(), ENOENT);
        // The error names the destination path, not the source.
        EXPECT_EQ(e.path(), temp / "no/such/a");
    }
}

}  // namespace
}  // namespace tessik::platform
