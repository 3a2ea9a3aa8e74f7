#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>

#include "platform/listing.h"
#include "platform/xattr.h"
#include "scan/metadata_reader.h"
#include "support/temp_dir.h"

namespace tessik {
namespace {

using test::TempDir;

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
    for (int i = 0; i < 40; ++i) setAttr(crowded, "user.padding-attribute-with-a-long-name-" + std::to_string(i), "x");
    setAttr(crowded, MetadataReader::tagsAttribute, "Blue");
    dir.writeFile("r/plain.txt", "p");
    dir.symlink(tagged, "r/link");

    std::map<std::string, FileEntry> listed;
    for (auto& e : MetadataReader::entries(FileUrl::fromPath(dir / "r"))) listed[e.name()] = e;
    ASSERT_EQ(listed.size(), 5u);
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
    EXPECT_EQ(platform::xattr::listNamesAt(folder.fd(), "f", file.c_str()), std::string("user.one\0", 9));
    dir.writeFile("g");
    EXPECT_EQ(platform::xattr::listNamesAt(folder.fd(), "g", (dir / "g").c_str()), "");
    EXPECT_EQ(platform::xattr::listNamesAt(folder.fd(), "missing", (dir / "missing").c_str()), "");
}

}  // namespace
}  // namespace tessik
