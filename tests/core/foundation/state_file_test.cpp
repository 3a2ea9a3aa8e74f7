/*
 * Checks that StateFile reads and replaces only regular files, whether named directly or through a
 * symbolic link, and refuses every other kind of item with a specific errno. Each test works in
 * its own TempDir. Refusals are compared as codes through errorOf. describeItem is taken before
 * and after, to show that a refused call changed nothing on disk.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "foundation/errors.h"
#include "foundation/state_file.h"
#include "support/odd_files.h"
#include "support/temp_dir.h"

using namespace tessik;
using tessik::test::OddFile;
using tessik::test::TempDir;

namespace {

// Runs the action and gives the code of the FsError it throws, or 0 if it returns; any other
// exception passes through to the test.
int errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const FsError& error) {
        return error.code();
    }
    return 0;
}

}  // namespace

TEST(StateFile, ARegularFileIsReadAndReplaced) {
    TempDir dir;
    const std::string path = dir.writeFile("state.json", "old");
    EXPECT_EQ(StateFile::read(path), "old");
    StateFile::write(path, "new");
    EXPECT_EQ(StateFile::read(path), "new");
    EXPECT_EQ(test::describeItem(path), "file");
    // Nothing there yet is "no file", and a write makes one.
    const std::string fresh = dir / "fresh.json";
    // A missing file reads as ENOENT rather than as empty text.
    EXPECT_EQ(errorOf([&] { StateFile::read(fresh); }), ENOENT);
    StateFile::write(fresh, "made");
    EXPECT_EQ(StateFile::read(fresh), "made");
}

TEST(StateFile, ALinkToAGoodFileStaysALinkAndItsTargetIsReplaced) {
    TempDir dir;
    const std::string target = dir.writeFile("dotfiles/varneth/state.json", "old");
    const std::string link = dir.symlink(target, "config/state.json");
    EXPECT_EQ(StateFile::read(link), "old");
    StateFile::write(link, "new");
    // describeItem gives "link:" plus the stored target, so the link itself must still point to
    // the same place after the write.
    EXPECT_EQ(test::describeItem(link), "link:" + target);
    EXPECT_EQ(test::describeItem(target), "file");
    EXPECT_EQ(StateFile::read(target), "new");
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    // 07777 keeps setuid, setgid and sticky along with the permission bits, so the replaced target
    // must have exactly 0600 and none of those.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // A relative link works the same.
    const std::string relative = dir.symlink("../dotfiles/varneth/state.json", "config/relative.json");
    StateFile::write(relative, "again");
    EXPECT_EQ(test::describeItem(relative), "link:../dotfiles/varneth/state.json");
    EXPECT_EQ(StateFile::read(target), "again");
}

// Whatever is not a regular file is neither read (nor waited on) nor replaced.
TEST(StateFile, WhatIsNotARegularFileIsRefusedWithoutBlockingAndLeftAlone) {
    struct Case {
        OddFile kind;
        int error;
    };
    const Case cases[] = {{OddFile::fifo, EINVAL},         {OddFile::socket, EINVAL},
                          {OddFile::device, EINVAL},       {OddFile::folder, EISDIR},
                          {OddFile::danglingLink, ENOLINK}, {OddFile::linkToFifo, EINVAL}};
    for (const Case& c : cases) {
        SCOPED_TRACE(test::oddFileName(c.kind));
        TempDir dir;
        const std::string path = dir / "state.json";
        if (!test::makeOddFile(path, c.kind)) {
            std::printf("cannot make a %s here; case not run\n", test::oddFileName(c.kind));
            continue;
        }
        const std::string before = test::describeItem(path);
        // A FIFO opened for reading with no writer would block; the two-second bound catches a
        // read or write that waits on it.
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(errorOf([&] { StateFile::read(path); }), c.error);
        EXPECT_EQ(errorOf([&] { StateFile::write(path, "data"); }), c.error);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
        EXPECT_EQ(test::describeItem(path), before);
        if (c.kind == OddFile::danglingLink) {
            // The write must not have created a file at the name the dangling link leads to.
            EXPECT_EQ(test::describeItem(path + ".nowhere"), "none");
        }
        if (c.kind == OddFile::linkToFifo) {
            EXPECT_EQ(test::describeItem(path + ".pipe"), "fifo");
        }
    }
}

TEST(StateFile, ALinkIntoAnotherUsersFolderIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another user";
    TempDir dir;
    const std::string target = dir.writeFile("theirs/state.json", "theirs");
    // Hands the folder to another uid and gid, so the link leads into a folder this user does not
    // own.
    ASSERT_EQ(::chown((dir / "theirs").c_str(), 65534, 65534), 0);
    const std::string link = dir.symlink(target, "state.json");
    EXPECT_EQ(errorOf([&] { StateFile::read(link); }), EACCES);
    EXPECT_EQ(errorOf([&] { StateFile::write(link, "mine"); }), EACCES);
    // The refused write left the other user's file as it was.
    EXPECT_EQ(StateFile::read(target), "theirs");
    EXPECT_EQ(test::describeItem(link), "link:" + target);
}
