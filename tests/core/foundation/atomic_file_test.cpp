/*
 * Checks that AtomicFileWriter and writeFileAtomically replace a file only at commit, never leave
 * a half-written target, and that each new write sweeps temporaries abandoned by killed writers.
 * The sweep must spare a live writer's temporary and any entry that does not match the file's own
 * spelling. Killed writers run in forked children that are stopped by SIGKILL either after writing
 * or inside an injected rename hook, and the parent then counts directory entries with namesIn.
 * Each case uses a fresh TempDir, so the counts start from the one seeded file.
 */
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/atomic_file.h"
#include "foundation/errors.h"
#include "support/temp_dir.h"

using namespace tessik;

namespace {

// Lists the entries of folder without . and .., sorted so that comparisons do not depend on
// readdir order. A folder that cannot be opened yields an empty list.
std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(dir)) {
            std::string name = e->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Returns default options that differ only in unnamedTemporary, so each test can run both kinds of
// temporary through the same code.
AtomicFileWriter::Options withTemporary(bool unnamed) {
    AtomicFileWriter::Options options;
    options.unnamedTemporary = unnamed;
    return options;
}

// With midWrite, the parent kills the child after its data is written but before commit. With
// beforeRename, the child kills itself from inside the rename step of commit.
enum class KillPoint { midWrite, beforeRename };

// Runs a writer in a child and kills it with SIGKILL at `point`.
void killWriterAt(const std::string& path, bool unnamed, KillPoint point) {
    // The pipe carries one readiness byte from child to parent, so that in midWrite the kill
    // cannot land before the payload is written.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(ready[0]);
        AtomicFileWriter::Options options = withTemporary(unnamed);
        // Replacing the rename with one that raises SIGKILL stops the child at the last step of
        // commit, while the temporary holds all the data. The return is never reached.
        if (point == KillPoint::beforeRename) options.renameFunction = [](int, const char*, const char*) {
            ::raise(SIGKILL);
            return -1;
        };
        AtomicFileWriter writer(path, options);
        // Writes one mebibyte (1 << 20 = 1,048,576 bytes) of 'k'.
        writer.write(std::string(1 << 20, 'k'));
        if (point == KillPoint::beforeRename) writer.commit();
        char byte = 1;
        // If the byte cannot be sent, the child exits with status 2. That is a normal exit, so the
        // parent's WIFSIGNALED check reports it as a failure.
        if (::write(ready[1], &byte, 1) != 1) ::_exit(2);
        // Waits for the parent's SIGKILL. The child never returns into gtest, so no test teardown
        // runs twice.
        for (;;) ::pause();
    }
    ::close(ready[1]);
    if (point == KillPoint::midWrite) {
        char byte = 0;
        // Blocks until the child's byte arrives, which places the kill after the whole write and
        // before commit.
        EXPECT_EQ(::read(ready[0], &byte, 1), 1);
        ::kill(child, SIGKILL);
    }
    ::close(ready[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Any ending other than death by SIGKILL fails here and prints the raw status.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
}

}  // namespace

TEST(AtomicFile, AKilledWriteLeavesNothingAfterTheNextWrite) {
    struct Case {
        const char* name;
        bool unnamed;
        KillPoint point;
        size_t leftBehind;  // temporaries a killed write leaves until the next write
    } cases[] = {
        {"unnamed, killed while writing", true, KillPoint::midWrite, 0},
        {"unnamed, killed once named", true, KillPoint::beforeRename, 1},
        {"named, killed while writing", false, KillPoint::midWrite, 1},
        {"named, killed before the rename", false, KillPoint::beforeRename, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        std::string path = dir / "store.json";
        // Seeds the target so the test can show that no killed write ever replaces it.
        writeFileAtomically(path, "old");
        // Each killed writer also sweeps what the one before it left.
        for (int i = 0; i < 3; ++i) {
            // Because each writer sweeps the previous leftover, the count stays at store.json plus
            // leftBehind on every pass instead of growing with i.
            killWriterAt(path, c.unnamed, c.point);
            EXPECT_EQ(namesIn(dir.path()).size(), 1 + c.leftBehind);
        }
        // No killed writer finished its rename, so the seeded content survives.
        EXPECT_EQ(readWholeFile(path), "old");

        // Next writes of both kinds must clear leftovers of either kind.
        for (bool nextUnnamed : {true, false}) {
            AtomicFileWriter writer(path, withTemporary(nextUnnamed));
            writer.write("new");
            writer.commit();
            EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"store.json"});
            EXPECT_EQ(readWholeFile(path), "new");
        }
    }
}

TEST(AtomicFile, ALiveWritersTemporaryOutlastsAnotherWritersSweep) {
    for (bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "unnamed" : "named");
        test::TempDir dir;
        std::string path = dir / "store.json";
        AtomicFileWriter::Options options = withTemporary(unnamed);
        // Another write of the same file lands while this one has its temporary
        // named, just before the rename.
        options.renameFunction = [&](int dirfd, const char* from, const char* to) {
            // A whole second atomic write replaces store.json while this writer's named temporary
            // exists. Its sweep must spare that temporary, hence two entries.
            writeFileAtomically(path, "between");
            EXPECT_EQ(namesIn(dir.path()).size(), 2u);
            // Then performs the real rename, so this commit completes and overwrites "between".
            return ::renameat(dirfd, from, dirfd, to);
        };
        AtomicFileWriter writer(path, options);
        writer.write("first part, ");
        // A write that lands between two chunks must not touch the open writer's temporary. The
        // final text is only this writer's two chunks.
        writeFileAtomically(path, "meanwhile");
        writer.write("second part");
        writer.commit();
        EXPECT_EQ(readWholeFile(path), "first part, second part");
        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"store.json"});
    }
}

TEST(AtomicFile, TheSweepTakesOnlyAbandonedTemporariesOfItsOwnFile) {
    test::TempDir dir;
    const std::vector<std::string> kept = {
        ".other.json.tmp-0123456789ab",   // another file's
        ".store.json.tmp-0123456789AB",   // not our spelling
        ".store.json.tmp-0123456789a",    // too short
        ".store.json.tmp-0123456789abc",  // too long
        "store.json.tmp-0123456789ab",    // not hidden
        ".store.json.tmp-aaaaaaaaaaaa",   // a folder
        ".store.json.tmp-bbbbbbbbbbbb",   // a link to a file elsewhere
        "store.json",
    };
    for (const auto& name : kept) {
        // The folder is created by writing a file inside it. The link points into elsewhere/ so
        // the test can check that neither the link nor its target is removed.
        if (name == ".store.json.tmp-aaaaaaaaaaaa") dir.writeFile(name + "/inside", "x");
        else if (name == ".store.json.tmp-bbbbbbbbbbbb") dir.symlink(dir / "elsewhere/file", name);
        else dir.writeFile(name, "x");
    }
    dir.writeFile("elsewhere/file", "x");
    // Only these two exactly matching regular files, with twelve characters from 0-9 and a-f after
    // the dot-name-tmp prefix, may be swept by the next line.
    dir.writeFile(".store.json.tmp-0123456789ab", "abandoned");
    dir.writeFile(".store.json.tmp-fedcba987654", "abandoned");
    writeFileAtomically(dir / "store.json", "new");
    std::vector<std::string> expected = kept;
    // elsewhere is the folder that holds the link's target.
    expected.push_back("elsewhere");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(namesIn(dir.path()), expected);
    // The link's target survives, so the sweep did not follow the link.
    EXPECT_EQ(readWholeFile(dir / "elsewhere/file"), "x");
}

TEST(AtomicFile, ChunksWrittenAsTheyComeBecomeTheFileOnlyAtCommit) {
    for (bool unnamed : {true, false}) {
        test::TempDir dir;
        std::string path = dir / "big";
        writeFileAtomically(path, "old");
        AtomicFileWriter writer(path, withTemporary(unnamed));
        std::string expected;
        for (int i = 0; i < 64; ++i) {
            // Each chunk has its own size (65,536 + i bytes) and letter, so a lost, repeated or
            // reordered chunk changes the result. The total is 64 × 65,536 + 2,016 = 4,196,320
            // bytes.
            std::string chunk(65536 + i, static_cast<char>('a' + i % 26));
            writer.write(chunk);
            expected += chunk;
            // After eleven chunks, the target still reads as the seed, so no data is visible
            // before commit.
            if (i == 10) {
                ASSERT_EQ(readWholeFile(path), "old");
            }
        }
        writer.commit();
        EXPECT_EQ(readWholeFile(path), expected);
        // Once committed, the writer is spent: both further write and commit throw FsError.
        EXPECT_THROW(writer.write("more"), FsError);
        EXPECT_THROW(writer.commit(), FsError);
        EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"big"});
    }
}

TEST(ReadWholeFile, APipeInThePlaceOfAFileIsRefusedWithoutWaiting) {
    test::TempDir dir;
    // Opening a FIFO for reading can block until a writer appears, so readWholeFile is expected to
    // refuse it with FsError instead of waiting.
    ASSERT_EQ(::mkfifo((dir / "store.json").c_str(), 0600), 0);
    EXPECT_THROW(readWholeFile(dir / "store.json"), FsError);
}
