/*
 * Checks that ListedFolder, which lists a folder once and then builds entries by index, gives
 * exactly what MetadataReader gives, and how it behaves when the folder changes or cannot be
 * opened. Entries can be built on many threads, each opening its own descriptor from the listing,
 * or by index alone. A folder given an expected device, mount and inode must still match them, or
 * construction throws. The last test builds a ScanNodeList in place from a maker obtained through
 * a factory, and checks that a failure partway through throws and that a move empties the source.
 */
#include "scan/listed_folder.h"

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <stdexcept>

#include "scan/metadata_reader.h"
#include "foundation/parallel_work.h"
#include "scan/scan_node_list.h"
#include "support/folder_swap.h"
#include "support/temp_dir.h"

namespace tessik {
namespace {

using test::TempDir;

TEST(ListedFolder, GivesWhatTheMetadataReaderGivesInTheSameOrder) {
    TempDir dir;
    // Five thousand names give enough items for many 512-item chunks. Every fourth name ends
    // ".dmg" and sizes cycle from 0 to 49 bytes, giving a mix of kinds and sizes.
    for (int i = 0; i < 5000; ++i) dir.writeFile("f" + std::to_string(i) + (i % 4 ? ".txt" : ".dmg"), std::string(i % 50, 'x'));
    dir.writeFile("sub/inner.txt", "inner");
    dir.symlink("f1.txt", "link");
    dir.symlink("missing", "dangling");
    dir.writeFile("Screenshot 2024-01-01 at 10.00.00.png", "png");
    // The file with a download source and tags is written only where the file system accepts user
    // extended attributes, so the comparison covers those fields whenever it can.
    if (test::supportsUserXattrs(dir.path())) {
        const std::string tagged = dir.writeFile("tagged.bin", "t");
        const char* url = "https://example.org/tagged.bin";
        ASSERT_EQ(::setxattr(tagged.c_str(), MetadataReader::whereFromUrlAttribute, url, std::strlen(url), 0), 0);
        ASSERT_EQ(::setxattr(tagged.c_str(), MetadataReader::tagsAttribute, "red,blue", 8, 0), 0);
    }
    const FileUrl folder = FileUrl::fromPath(dir.path());
    // The reader's own listing is the reference, and ListedFolder must match it item for item at
    // the same index.
    const auto expected = MetadataReader::entries(folder);

    ListedFolder listed(folder);
    ASSERT_EQ(listed.size(), expected.size());
    std::vector<std::optional<FileEntry>> got(listed.size());
    // Each chunk opens its own descriptor and reads its range of indices through it, writing only
    // the slots of got for those indices.
    ParallelWork::forChunks(listed.size(), 512, [&](size_t begin, size_t end) {
        UniqueFd fd = listed.openDescriptor();
        ASSERT_TRUE(fd);
        for (size_t i = begin; i < end; ++i) got[i] = listed.entry(i, fd.get());
    });
    for (size_t i = 0; i < expected.size(); ++i) {
        ASSERT_TRUE(got[i]);
        EXPECT_EQ(*got[i], expected[i]) << expected[i].id.path();
        // The overload without a descriptor must give the same entry as the one given a
        // descriptor.
        EXPECT_EQ(listed.entry(i), expected[i]) << expected[i].id.path();
    }
}

TEST(ListedFolder, AFolderExpectedFromAListingMustStillBeThatFolder) {
    for (const auto& c : test::FolderSwap::cases()) {
        if (c.kind == test::FolderSwap::parentForLink) continue;
        SCOPED_TRACE(c.name);
        test::FolderSwap swap(c.kind);
        const FileUrl a = FileUrl::fromPath(swap.realm + "/a");
        FileEntry seen = MetadataReader::entry(a);
        // The device, mount and inode seen before the swap are the identity that ListedFolder must
        // find at the path.
        const platform::FolderIdentity expected{seen.deviceID, seen.mountID, seen.inode};
        // Before the swap the folder matches that identity and lists its two items.
        EXPECT_EQ(ListedFolder(a, expected).size(), 2u);
        // Calling listed on the realm lets FolderSwap carry out its swap, and done confirms that
        // it happened.
        swap.listed(swap.realm);
        ASSERT_TRUE(swap.done);
        try {
            // After the swap the path no longer leads to the folder with that identity, so
            // construction must throw ENOENT instead of listing whatever is there now.
            ListedFolder listed(a, expected);
            ADD_FAILURE() << "listed " << listed.size() << " items from elsewhere";
        } catch (const FsError& e) {
            EXPECT_TRUE(e.isPosix(ENOENT)) << e.what();
        }
    }
}

TEST(ListedFolder, AFolderThatCannotBeOpenedThrows) {
    TempDir dir;
    const std::string file = dir.writeFile("plain.txt", "x");
    // A missing path gives ENOENT and a regular file gives ENOTDIR, both reported as the FsError
    // code.
    for (const auto& [path, code] : std::vector<std::pair<std::string, int>>{{dir / "missing", ENOENT}, {file, ENOTDIR}}) {
        try {
            ListedFolder listed(FileUrl::fromPath(path));
            ADD_FAILURE() << path;
        } catch (const FsError& e) {
            EXPECT_EQ(e.code(), code) << path;
        }
    }
}

TEST(ScanNodeList, MakesEveryNodeInPlaceAndKeepsNothingWhenOneFails) {
    auto entryFor = [](size_t i) {
        FileEntry e;
        e.id = FileUrl::fromPath("/x/node-with-a-long-name-" + std::to_string(i));
        e.allocatedSize = static_cast<int64_t>(i);
        return e;
    };
    std::atomic<int> makers{0};
    // build calls the factory to get a Maker at least once (the count is only checked to be
    // positive), and each Maker builds the node for index i.
    auto list = ScanNodeList::build(10000, [&]() -> ScanNodeList::Maker {
        ++makers;
        return [&](size_t i) { return ScanNode(entryFor(i)); };
    });
    ASSERT_EQ(list.size(), 10000u);
    EXPECT_GE(makers.load(), 1);
    // Each node's displaySize here equals the allocated size set on its entry, which shows that
    // every slot holds the node for its own index.
    for (size_t i = 0; i < list.size(); ++i) ASSERT_EQ(list[i].displaySize(), static_cast<int64_t>(i));

    // Under the address sanitizer this also shows that nodes already made are destroyed.
    EXPECT_THROW(ScanNodeList::build(10000,
                                     [&]() -> ScanNodeList::Maker {
                                         return [&](size_t i) {
                                             // A throw at one index partway through must reach the
                                             // caller as the same exception type.
                                             if (i == 7777) throw std::runtime_error("no");
                                             return ScanNode(entryFor(i));
                                         };
                                     }),
                 std::runtime_error);
    // After the move the source list is empty and the target holds all 10000 nodes.
    ScanNodeList moved = std::move(list);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(moved.size(), 10000u);
}

}  // namespace
}  // namespace tessik
