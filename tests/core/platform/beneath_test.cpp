/*
 * Checks that folders below a root descriptor are reached only by plain steps. Any symbolic link
 * on the way, a step up out of the root, or an absolute path throws PathEscapeError. A missing
 * item or a non-folder throws FsError with the errno and the full path. openFolderBeneath takes
 * the root descriptor, the relative path to walk and the full path that errors report, and
 * openFolderWithoutLinks applies the same no-link rule to an absolute path.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>

#include "foundation/errors.h"
#include "platform/beneath.h"
#include "support/temp_dir.h"

namespace tessik::platform {
namespace {

using test::TempDir;

TEST(Beneath, FoldersAreReachedOnlyBelowTheRootAndNeverThroughALink) {
    TempDir temp;
    std::string root = temp.makeDir("root");
    temp.makeDir("root/a/b");
    temp.makeDir("outside");
    temp.writeFile("root/file", "x");
    temp.symlink(temp.path() + "/outside", "root/link");
    temp.symlink("b", "root/a/inner");
    // Every case walks from this one descriptor of root.
    UniqueFd rootFd = openFolder(root);

    enum class Outcome { opens, escapes, fails };
    struct Case {
        const char* relative;
        Outcome outcome;
        int code;
    } cases[] = {
        {"", Outcome::opens, 0},
        {"a", Outcome::opens, 0},
        {"a/b", Outcome::opens, 0},
        {"link", Outcome::escapes, 0},
        {"a/inner", Outcome::escapes, 0},  // a link even when it stays inside
        {"link/x", Outcome::escapes, 0},
        {"../outside", Outcome::escapes, 0},
        {"a/../../outside", Outcome::escapes, 0},
        {"/tmp", Outcome::escapes, 0},
        {"missing", Outcome::fails, ENOENT},
        {"file", Outcome::fails, ENOTDIR},
    };
    struct stat expectedRoot {};
    ASSERT_EQ(::stat(root.c_str(), &expectedRoot), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.relative);
        // Full path of the same item: it is what errors must report, and stat uses it to find the
        // expected inode.
        std::string path = root + "/" + c.relative;
        switch (c.outcome) {
            case Outcome::opens: {
                UniqueFd fd = openFolderBeneath(rootFd.get(), c.relative, path);
                struct stat opened {}, expected {};
                ASSERT_EQ(::fstat(fd.get(), &opened), 0);
                ASSERT_EQ(::stat(path.c_str(), &expected), 0);
                // The same inode shows the descriptor is the folder named; for the empty relative
                // path that is root itself.
                EXPECT_EQ(opened.st_ino, expected.st_ino);
                break;
            }
            case Outcome::escapes:
                EXPECT_THROW(openFolderBeneath(rootFd.get(), c.relative, path), PathEscapeError);
                break;
            case Outcome::fails:
                try {
                    openFolderBeneath(rootFd.get(), c.relative, path);
                    ADD_FAILURE() << "opened";
                } catch (const FsError& error) {
                    EXPECT_TRUE(error.isPosix(c.code)) << error.what();
                    // The error names the full path, not only the relative part.
                    EXPECT_EQ(error.path(), path);
                }
                break;
        }
    }

    // By absolute path: no link anywhere on the way.
    EXPECT_NO_THROW(openFolderWithoutLinks(root + "/a/b"));
    EXPECT_THROW(openFolderWithoutLinks(root + "/link"), PathEscapeError);
    EXPECT_THROW(openFolderWithoutLinks(root + "/a/inner"), PathEscapeError);
}

}  // namespace
}  // namespace tessik::platform
