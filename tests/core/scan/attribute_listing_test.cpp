/*
 * Checks that reading extended-attribute names relative to an open folder agrees with reading them
 * by full path, for tagged items, downloaded items, an item crowded with attributes, a plain file
 * and a symlink, and that missing items or items without attributes give an empty list. A forked
 * child installs a system-call filter that refuses the folder-relative call with EPERM, and checks
 * that the names are still read. Every test skips when the temporary folder cannot hold user
 * attributes.
 */
#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstddef>

#include <gtest/gtest.h>

#include <map>

#include "platform/listing.h"
#include "platform/xattr.h"
#include "scan/metadata_reader.h"
#include "support/temp_dir.h"

namespace tessik {
namespace {

using test::TempDir;

// lsetxattr puts the attribute on a symlink itself rather than on its target; an ASSERT failing
// here returns only from this helper, and the calling test goes on.
void setAttr(const std::string& path, const std::string& name, const std::string& value) {
    ASSERT_EQ(::lsetxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0), 0) << path << " " << name;
}

// Listing a folder reads each item's attribute names relative to the open
// folder; what it finds must be what a lookup by full path finds.
TEST(AttributeListing, FolderListingSeesTheSameAttributesAsSingleItems) {
    TempDir dir;
    if (!test::supportsUserXattrs(dir.path())) GTEST_SKIP() << "no user. attributes on " << dir.path();
    std::string tagged = dir.writeFile("r/tagged.txt", "t");
    setAttr(tagged, MetadataReader::tagsAttribute, "Red,Work");
    std::string fetched = dir.writeFile("r/fetched.zip", "z");
    setAttr(fetched, MetadataReader::whereFromUrlAttribute, "https://example.org/f.zip");
    std::string crowded = dir.writeFile("r/crowded.txt", "c");
    // Forty long-named attributes make this item's name list far longer than the others', so its
    // tag has to be found among them.
    for (int i = 0; i < 40; ++i) setAttr(crowded, "user.padding-attribute-with-a-long-name-" + std::to_string(i), "x");
    setAttr(crowded, MetadataReader::tagsAttribute, "Blue");
    dir.writeFile("r/plain.txt", "p");
    // The link gets no attribute of its own; only its target was tagged.
    dir.symlink(tagged, "r/link");

    std::map<std::string, FileEntry> listed;
    for (auto& e : MetadataReader::entries(FileUrl::fromPath(dir / "r"))) listed[e.name()] = e;
    // Four files and the link: the helper folders made by writeFile do not show up as separate
    // rows of "r".
    ASSERT_EQ(listed.size(), 5u);
    // Each listed entry must equal, field for field, what a lookup by its own id returns.
    for (const auto& [name, e] : listed) EXPECT_EQ(e, MetadataReader::entry(e.id)) << name;
    EXPECT_EQ(listed["tagged.txt"].tags, (std::vector<std::string>{"Red", "Work"}));
    EXPECT_EQ(listed["fetched.zip"].whereFrom, "https://example.org/f.zip");
    EXPECT_EQ(listed["crowded.txt"].tags, (std::vector<std::string>{"Blue"}));
    EXPECT_TRUE(listed["link"].tags.empty()) << "the link's own attributes, not its target's";
}

TEST(AttributeListing, NamesAtAnOpenFolder) {
    TempDir dir;
    if (!test::supportsUserXattrs(dir.path())) GTEST_SKIP() << "no user. attributes on " << dir.path();
    std::string file = dir.writeFile("f", "x");
    setAttr(file, "user.one", "1");
    auto folder = platform::Directory::open(dir.path());
    // Names come back as one buffer of NUL-terminated names, so a single name "user.one" is 9
    // bytes, the last being the NUL that the explicit length keeps.
    EXPECT_EQ(platform::xattr::listNamesAt(folder.fd(), "f", file.c_str()), std::string("user.one\0", 9));
    dir.writeFile("g");
    // A file without attributes and an item that does not exist both give an empty buffer rather
    // than an error.
    EXPECT_EQ(platform::xattr::listNamesAt(folder.fd(), "g", (dir / "g").c_str()), "");
    EXPECT_EQ(platform::xattr::listNamesAt(folder.fd(), "missing", (dir / "missing").c_str()), "");
}

#if defined(__x86_64__) || defined(__aarch64__)
// Sandboxes (snap, container seccomp profiles) often answer a system call they
// do not know with EPERM rather than ENOSYS; the names must still be read.
TEST(AttributeListing, NamesAreReadWhereTheFolderRelativeCallIsRefused) {
    TempDir dir;
    if (!test::supportsUserXattrs(dir.path())) GTEST_SKIP() << "no user. attributes on " << dir.path();
    std::string file = dir.writeFile("f", "x");
    setAttr(file, "user.one", "1");
    auto folder = platform::Directory::open(dir.path());
    // The filter cannot be removed once it is installed, so it is installed only in a forked
    // child, and the test process stays unfiltered.
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        constexpr unsigned listxattrat = 465;
        // Loads the system-call number, answers EPERM when it equals listxattrat and lets every
        // other call through.
        sock_filter filter[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, listxattrat, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA)),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        // PR_SET_NO_NEW_PRIVS must be set before an unprivileged process may install a filter;
        // exit code 2 tells the parent that no filter could be installed.
        sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
        if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
            ::_exit(2);
        // Asked twice, so the names must come back both on the first refused attempt and on a
        // later one; _exit leaves the child without running the test framework's exit handlers.
        bool ok = platform::xattr::listNamesAt(folder.fd(), "f", file.c_str()) == std::string("user.one\0", 9) &&
                  platform::xattr::listNamesAt(folder.fd(), "f", file.c_str()) == std::string("user.one\0", 9);
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // Only a failure to install the filter is skipped; any other non-zero status fails the test.
    if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "cannot install a system-call filter here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "attribute names lost when the folder-relative call is refused";
}
#endif

}  // namespace
}  // namespace tessik
