/*
 * Tests MetadataReader, which lists a folder into FileEntry values filled from stat data, the
 * item's name and its extended attributes. It also tests the property list decoder used for
 * attribute values. Covered are listing, the fields taken from the stat, how listing errors are
 * reported, reading a folder by its path or through an open descriptor, the sparse badge rule, the
 * defaults after a failed stat, and the screenshot, download source and tag attributes. Attribute
 * tests run in a fixture that skips itself where user extended attributes are refused. The last
 * two tests feed the decoder valid, oversized, malformed and randomly mutated input.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "foundation/errors.h"
#include "platform/listing.h"
#include "platform/property_list.h"
#include "scan/metadata_reader.h"
#include "support/temp_dir.h"

using namespace tessik;
namespace MR = tessik::MetadataReader;

namespace {

// Binary property lists contain zero bytes, so their lengths are passed explicitly; built from a C
// string they would end at the first zero. The decoder test expects this one to give true.
const std::string plistTrue("bplist00\t\x08\x00\x00\x00\x00\x00\x00\x01\x01\x00\x00\x00\x00\x00\x00\x00\x01\x00"
                            "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\t",
                            42);
// An XML property list holding false, used to show that a false screenshot attribute overrides a
// screenshot-like name.
const std::string xmlFalse =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<false/>\n</plist>\n";
// The decoder test expects this to give two URL strings, and the first of them becomes the
// download source.
const std::string binaryUrls(
    "bplist00\xa2\x01\x02_\x10\x19https://example.org/a.dmg_\x10\x14https://example.org/\x08\x0b'\x00\x00\x00\x00"
    "\x00\x00\x01\x01\x00\x00\x00\x00\x00\x00\x00\x03\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00>",
    97);
// A binary property list that must yield no download source.
const std::string emptyArray("bplist00\xa0\x08\x00\x00\x00\x00\x00\x00\x01\x01\x00\x00\x00\x00\x00\x00\x00\x01\x00"
                             "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\t",
                             42);
// The array mixes a string with an integer. A download source needs an array of strings only, so
// this gives none.
const std::string xmlMixedArray =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<array><string>https://a/</string>"
    "<integer>3</integer></array>\n</plist>\n";
// An XML array holding a single string, which the whereFroms tests expect to become the download
// source.
const std::string xmlStrings =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<array><string>https://x.org/f.zip</string>"
    "</array>\n</plist>\n";

// lsetxattr sets the attribute on the path itself, never on a symlink's target. A failure fails
// the test and names the attribute and path.
void setAttr(const std::string& path, const char* name, const std::string& value) {
    ASSERT_EQ(::lsetxattr(path.c_str(), name, value.data(), value.size(), 0), 0) << name << " on " << path;
}

// Throws when the name is absent, so a missing entry fails the test instead of dereferencing end.
const FileEntry& find(const std::vector<FileEntry>& entries, const std::string& name) {
    auto it = std::find_if(entries.begin(), entries.end(), [&](const FileEntry& e) { return e.name() == name; });
    if (it == entries.end()) throw std::runtime_error("no entry " + name);
    return *it;
}

}  // namespace

TEST(MetadataReader, ListsEveryItemIncludingHiddenOnes) {
    test::TempDir dir;
    std::string empty = dir.makeDir("empty");
    // An empty folder lists nothing rather than throwing.
    EXPECT_TRUE(MR::entries(FileUrl::fromPath(empty)).empty());
    // A folder holding only a dot file still lists it, because hidden names are not filtered.
    dir.writeFile("hidden/.DS_Store", "x");
    auto hidden = MR::entries(FileUrl::fromPath(dir / "hidden"));
    ASSERT_EQ(hidden.size(), 1u);
    // An entry's id is the listed folder's path joined with the item's name.
    EXPECT_EQ(hidden[0].id, FileUrl::fromPath(dir / "hidden/.DS_Store"));
    EXPECT_EQ(hidden[0].name(), ".DS_Store");
}

TEST(MetadataReader, RecordsWhatStatxTells) {
    test::TempDir dir;
    std::string file = dir.writeFile("r/notes.txt", std::string(10000, 'a'));
    dir.makeDir("r/sub.app");
    dir.symlink("notes.txt", "r/link.png");
    dir.symlink("/nowhere/at/all", "r/dangling");
    // The hard link raises notes.txt's link count to 2 and gives hard.txt the same inode.
    ASSERT_EQ(::link(file.c_str(), (dir / "r/hard.txt").c_str()), 0);
    // This name holds a byte that is not valid UTF-8, yet it must still be listed.
    dir.writeFile("r/bad\xff" "name.txt", "x");

    auto entries = MR::entries(FileUrl::fromPath(dir / "r"));
    // The six items are notes.txt, sub.app, link.png, dangling, hard.txt and the badly named file.
    ASSERT_EQ(entries.size(), 6u);
    struct stat st {};
    ASSERT_EQ(::lstat(file.c_str(), &st), 0);

    const FileEntry& notes = find(entries, "notes.txt");
    EXPECT_FALSE(notes.isDirectory);
    EXPECT_FALSE(notes.isSymlink);
    EXPECT_EQ(notes.logicalSize, 10000);
    // lstat counts st_blocks in 512-byte units, so the product is bytes allocated.
    EXPECT_EQ(notes.allocatedSize, st.st_blocks * 512);
    EXPECT_EQ(notes.inode, st.st_ino);
    EXPECT_EQ(notes.deviceID, st.st_dev);
    // A listed item must carry a mount ID other than zero.
    EXPECT_NE(notes.mountID, 0u);
    EXPECT_EQ(notes.linkCount, 2);
    EXPECT_EQ(notes.kind, FileKind::document);
    ASSERT_TRUE(notes.dateModified);
    // Only whole seconds are compared.
    EXPECT_EQ(static_cast<long long>(notes.dateModified->unixTime()), static_cast<long long>(st.st_mtim.tv_sec));
    EXPECT_TRUE(notes.dateLastOpened);
    EXPECT_FALSE(notes.dateAdded);  // no Linux file system records it

    const FileEntry& app = find(entries, "sub.app");
    EXPECT_TRUE(app.isDirectory);
    // A folder entry carries no size of its own, allocated or logical; its ".app" name makes it an
    // application.
    EXPECT_EQ(app.allocatedSize, 0);
    EXPECT_EQ(app.logicalSize, 0);
    EXPECT_EQ(app.kind, FileKind::application);
    // Listing a folder sets its access time, so it tells nothing: folders are undated.
    EXPECT_FALSE(app.dateLastOpened);

    const FileEntry& link = find(entries, "link.png");
    EXPECT_TRUE(link.isSymlink);
    EXPECT_FALSE(link.isDirectory);
    EXPECT_EQ(link.kind, FileKind::image);  // kinds come from names, links are not followed
    EXPECT_TRUE(find(entries, "dangling").isSymlink);
    // Hard links are separate entries sharing one inode, which the scan engine's totals rely on to
    // count the shared data once.
    EXPECT_EQ(find(entries, "hard.txt").inode, notes.inode);
    // A name that is not UTF-8 is listed as it is; the walkers decide what to do with it.
    EXPECT_EQ(find(entries, "bad\xff" "name.txt").kind, FileKind::document);
}

TEST(MetadataReader, ListingFailuresCarryErrnoAndPath) {
    test::TempDir dir;
    std::string file = dir.writeFile("plain");
    // A missing path and a regular file both fail the listing with their POSIX errors.
    struct Case { std::string path; int err; } cases[] = {{dir / "missing", ENOENT}, {file, ENOTDIR}};
    for (auto& c : cases) {
        try {
            MR::entries(FileUrl::fromPath(c.path));
            ADD_FAILURE() << c.path;
        } catch (const FsError& e) {
            EXPECT_TRUE(e.isPosix(c.err)) << c.path << ": " << e.what();
            // The error's path is exactly the path that was asked for.
            EXPECT_EQ(e.path(), c.path);
        }
    }
}

// A URL alone names a granted folder, taken as given but only when named
// plainly; an open folder is read through its descriptor, wherever its path
// now leads.
TEST(MetadataReader, AFolderIsReadAsGrantedOrThroughItsDescriptor) {
    test::TempDir dir;
    dir.writeFile("realm/a/own.txt", "o");
    dir.writeFile("outside/secret.txt", "s");
    // granted-link is a symlink to realm. A URL alone is used as given even when it names a link.
    ASSERT_EQ(::symlink((dir / "realm").c_str(), (dir / "granted-link").c_str()), 0);
    // realm/a is opened and held, then renamed to moved-away and replaced by a symlink to outside.
    // The path realm/a now leads to outside, while held still refers to the folder holding
    // own.txt.
    const int held = ::open((dir / "realm/a").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::rename((dir / "realm/a").c_str(), (dir / "moved-away").c_str()), 0);
    ASSERT_EQ(::symlink((dir / "outside").c_str(), (dir / "realm/a").c_str()), 0);

    struct Case {
        const char* what;
        std::string path;
        int fd;
        std::vector<std::string> names;  // empty: refused with EINVAL
    };
    const std::vector<Case> cases = {
        {"a granted folder that is a link", dir / "granted-link", -1, {"a"}},
        {"a way out through ..", dir / "realm/../outside", -1, {}},
        {"a . on the way", dir / "realm/./a", -1, {}},
        {"a relative path", "realm", -1, {}},
        {"an open folder whose path now leads elsewhere", dir / "realm/a", held, {"own.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FileUrl url = FileUrl::fromPath(c.path);
        try {
            std::vector<std::string> names;
            // FolderHandle pairs the URL with a descriptor. With -1 there is no descriptor and the
            // path itself is read.
            for (const FileEntry& e : MR::entries(FolderHandle(url, c.fd))) {
                names.push_back(e.name());
                // Ids are built from the path asked for, even when the data came through a
                // descriptor whose folder now sits elsewhere.
                EXPECT_EQ(e.id.path(), c.path + "/" + e.name());
            }
            EXPECT_EQ(names, c.names);
        } catch (const FsError& e) {
            // Only cases expected to be refused may throw, and then only with EINVAL.
            EXPECT_TRUE(c.names.empty()) << e.what();
            EXPECT_TRUE(e.isPosix(EINVAL)) << e.what();
        }
    }
    ::close(held);
}

TEST(MetadataReader, SparseBadgeThresholds) {
    struct Case { int64_t logical; int64_t blocks512; bool directory; bool sparse; } cases[] = {
        {65536, 0, false, false},      // not above 64 KiB
        {65537, 63, false, true},      // 32,256 allocated < 32,768
        {65537, 64, false, false},     // 32,768 allocated is not below 65,537 / 2 = 32,768
        {100001, 97, false, true},     // 49,664 < 50,000
        {100001, 98, false, false},    // 50,176
        {1 << 30, 0, true, false},     // a directory is never sparse
    };
    // The rule the rows trace: a file is sparse when its logical size is above 65,536 bytes and
    // its allocated size (blocks times 512) is below half the logical size, using integer
    // division. A folder never is.
    for (auto& c : cases) {
        platform::ItemStat st;
        st.mode = c.directory ? S_IFDIR | 0755 : S_IFREG | 0644;
        st.size = c.logical;
        st.blocks = c.blocks512;
        // entryFrom builds an entry from a hand-filled ItemStat, so thresholds can be tried
        // without making files of those sizes.
        FileEntry e = MR::entryFrom(FileUrl::fromPath("/x/file.bin"), &st, {});
        EXPECT_EQ(e.badges.contains(FileBadge::sparse), c.sparse) << c.logical << "/" << c.blocks512 * 512;
        // A stat alone never sets the evicted badge.
        EXPECT_FALSE(e.badges.contains(FileBadge::evicted));
    }
}

TEST(MetadataReader, SparseFileOnDisk) {
    test::TempDir dir;
    // A sparse file of one gibibyte. Its logical size is the full size, while its allocation must
    // come out below half of it for the badge.
    std::string path = dir.makeSparseFile("disk.img", 1LL << 30);
    FileEntry e = MR::entry(FileUrl::fromPath(path));
    EXPECT_EQ(e.logicalSize, 1LL << 30);
    EXPECT_TRUE(e.badges.contains(FileBadge::sparse));
}

TEST(MetadataReader, FailedStatGivesDefaults) {
    // The path does not exist, yet entry still returns a FileEntry instead of throwing.
    FileEntry e = MR::entry(FileUrl::fromPath("/definitely/not/here/Screenshot 1.png"));
    EXPECT_EQ(e.inode, 0u);
    EXPECT_EQ(e.deviceID, 0u);
    // With no stat, the link count defaults to 1, not 0.
    EXPECT_EQ(e.linkCount, 1);
    EXPECT_EQ(e.allocatedSize, 0);
    EXPECT_FALSE(e.isDirectory);
    EXPECT_FALSE(e.dateModified);
    EXPECT_EQ(e.kind, FileKind::screenshot);  // the name rule still applies
    // lstatInfo reports a missing path as an empty result.
    EXPECT_FALSE(MR::lstatInfo("/definitely/not/here"));
}

class MetadataReaderXattr : public ::testing::Test {
protected:
    void SetUp() override {
        // Where the temp folder's file system refuses user. attributes, every test of the fixture
        // is skipped rather than failed.
        if (!test::supportsUserXattrs(dir.path()))
            GTEST_SKIP() << "the file system under " << dir.path() << " refuses user. extended attributes";
    }
    test::TempDir dir;
};

TEST_F(MetadataReaderXattr, ScreenshotAttributeWinsOverTheName) {
    // Each row gives a name, the screenshot attribute value (null for none), whether to make a
    // folder, and the expected kind. An attribute that decodes to a boolean decides: false turns a
    // screenshot-like name into an image, and true makes a movie or a folder a screenshot. With no
    // attribute, or one that is not a boolean, the name decides: "Screenshot x.png" counts, but
    // the lowercase "screenshot 1.png" does not.
    struct Case { const char* name; const std::string* attr; bool directory; FileKind::Value kind; } cases[] = {
        {"Screenshot 2024-01-01 at 10.00.00.png", &xmlFalse, false, FileKind::image},
        {"Screenshot 2024-01-01 at 10.00.00.png", nullptr, false, FileKind::screenshot},
        {"screenshot 1.png", nullptr, false, FileKind::image},
        {"movie.mov", &plistTrue, false, FileKind::screenshot},
        {"Captures", &plistTrue, true, FileKind::screenshot},
        {"Screenshot folder", nullptr, true, FileKind::screenshot},
        {"Screenshot x.png", &binaryUrls, false, FileKind::screenshot},  // not a boolean: the name decides
        {"Screenshot y.png", new std::string("garbage!garbage!"), false, FileKind::screenshot},
    };
    // A descriptor of the test folder for isScreenshotAt, which looks a name up relative to a
    // folder.
    const int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    for (auto& c : cases) {
        std::string path = c.directory ? dir.makeDir(c.name) : dir.writeFile(c.name, "x");
        if (c.attr) setAttr(path, MR::screenCaptureAttribute, *c.attr);
        FileEntry e = MR::entry(FileUrl::fromPath(path));
        EXPECT_EQ(e.kind, FileKind(c.kind)) << c.name;
        // isScreenshotAt must agree with the kind that entry gives.
        EXPECT_EQ(MR::isScreenshotAt(folder, c.name), c.kind == FileKind::screenshot) << c.name;
        ::rmdir(path.c_str());
        ::unlink(path.c_str());
    }
    // A link is never followed: its target's attribute is not the link's.
    setAttr(dir.writeFile("capture.mov", "x"), MR::screenCaptureAttribute, plistTrue);
    // link.mov points at capture.mov, which carries a true screenshot attribute.
    ASSERT_EQ(::symlink("capture.mov", (dir.path() + "/link.mov").c_str()), 0);
    EXPECT_TRUE(MR::isScreenshotAt(folder, "capture.mov"));
    EXPECT_FALSE(MR::isScreenshotAt(folder, "link.mov"));
    ::close(folder);
    // Frees the one attribute value created with new in the table.
    delete cases[7].attr;
}

TEST_F(MetadataReaderXattr, WhereFromAndTags) {
    // Each row gives the attribute to set, its value and the expected download source.
    struct Case { const char* attr; std::string value; std::optional<std::string> expected; } cases[] = {
        {MR::whereFromUrlAttribute, "https://example.org/setup.exe", "https://example.org/setup.exe"},
        {MR::whereFromsAttribute, binaryUrls, "https://example.org/a.dmg"},
        {MR::whereFromsAttribute, xmlStrings, "https://x.org/f.zip"},
        {MR::whereFromsAttribute, emptyArray, std::nullopt},
        {MR::whereFromsAttribute, xmlMixedArray, std::nullopt},
        {MR::whereFromsAttribute, plistTrue, std::nullopt},
        {MR::whereFromsAttribute, "<plist><array><string>", std::nullopt},
    };
    // i numbers the files f0.zip upwards. It is incremented while building the name, so messages
    // show the row's number plus one.
    int i = 0;
    for (auto& c : cases) {
        std::string path = dir.writeFile("f" + std::to_string(i++) + ".zip", "x");
        setAttr(path, c.attr, c.value);
        // The plain URL attribute is used as written. The whereFroms attribute must decode to an
        // array of strings only, and its first string is taken, so binaryUrls gives the first of
        // its two URLs. An empty array, a mixed array, a boolean or truncated XML give nothing.
        EXPECT_EQ(MR::whereFrom(path), c.expected) << c.attr << " #" << i;
        // entry fills whereFrom the same way the direct call does.
        EXPECT_EQ(MR::entry(FileUrl::fromPath(path)).whereFrom, c.expected) << c.attr << " #" << i;
    }
    std::string tagged = dir.writeFile("tagged.txt", "x");
    setAttr(tagged, MR::tagsAttribute, "Red,Work,,Later");
    // Tags are split on commas, and the empty item between two adjacent commas is dropped.
    EXPECT_EQ(MR::entry(FileUrl::fromPath(tagged)).tags, (std::vector<std::string>{"Red", "Work", "Later"}));
}

TEST_F(MetadataReaderXattr, EmptyAttributeReadsAsAbsent) {
    std::string path = dir.writeFile("e.txt", "x");
    ASSERT_EQ(::lsetxattr(path.c_str(), "user.empty", "", 0, 0), 0);
    setAttr(path, "user.full", "v");
    // A zero-length value reads as absent, exactly like an attribute never set.
    EXPECT_FALSE(MR::extendedAttribute(path, "user.empty"));
    EXPECT_FALSE(MR::extendedAttribute(path, "user.missing"));
    EXPECT_EQ(MR::extendedAttribute(path, "user.full"), "v");
}

TEST_F(MetadataReaderXattr, ValuesAreReadWholeWhateverTheirSize) {
    std::string path = dir.writeFile("v.txt", "x");
    // Sizes on both sides of 1024 bytes, and well above it, check that long values come back
    // whole.
    for (size_t size : {1, 1023, 1024, 1025, 3000}) {
        const std::string value(size, 'v');
        // If the file system cannot store a value of some size, only that size fails and the loop
        // goes on.
        if (::lsetxattr(path.c_str(), "user.sized", value.data(), value.size(), 0) != 0) {
            ADD_FAILURE() << "could not set a value of " << size << " bytes: " << std::strerror(errno);
            continue;
        }
        EXPECT_EQ(MR::extendedAttribute(path, "user.sized"), value) << size;
    }
}

// Only booleans and arrays of strings are accepted. Everything refused here is expected as the
// variant's first alternative, index 0.
TEST(PropertyList, OnlyBooleansAndStringArraysWithinTheCap) {
    EXPECT_EQ(platform::decodePropertyList(plistTrue), platform::PropertyListValue(true));
    EXPECT_EQ(platform::decodePropertyList(xmlFalse), platform::PropertyListValue(false));
    EXPECT_EQ(platform::decodePropertyList(binaryUrls),
              platform::PropertyListValue(std::vector<std::string>{"https://example.org/a.dmg", "https://example.org/"}));
    std::string padded = xmlStrings;
    // 70,000 spaces before the plist element leave the XML valid but take it beyond the decoder's
    // size cap.
    padded.insert(padded.find("<plist"), 70000, ' ');  // valid, but larger than any attribute we accept
    EXPECT_EQ(platform::decodePropertyList(padded).index(), 0u);
    // Refused inputs: an empty string, a header with nothing after it, a truncated binary list, a
    // dictionary, and 100 bytes of 0xff.
    for (const std::string& bad : {std::string(), std::string("bplist00"), plistTrue.substr(0, 30),
                                   std::string("<plist><dict/></plist>"), std::string(100, '\xff')})
        EXPECT_EQ(platform::decodePropertyList(bad).index(), 0u);
}

TEST(PropertyList, SurvivesMutatedInput) {
    // Attribute values come from anyone who can write the file: no input may crash the decoder.
    uint64_t state = 42;
    // A fixed-seed linear congruential generator that returns its high bits, so every run mutates
    // the input the same way and a failure can be replayed.
    auto next = [&state] { state = state * 6364136223846793005ULL + 1442695040888963407ULL; return state >> 33; };
    for (const std::string* seed : {&plistTrue, &binaryUrls, &xmlStrings, &xmlMixedArray}) {
        // Four seeds times 3000 rounds give 12,000 inputs.
        for (int round = 0; round < 3000; ++round) {
            std::string m = *seed;
            // Each round overwrites one to four random bytes, and about one round in five then
            // truncates to a random shorter length, possibly empty. The seeds are non-empty and
            // truncation comes last, so m.size() is never zero during the edits.
            int edits = 1 + static_cast<int>(next() % 4);
            for (int k = 0; k < edits; ++k) m[next() % m.size()] = static_cast<char>(next() & 0xff);
            if (next() % 5 == 0) m.resize(next() % m.size());
            (void)platform::decodePropertyList(m);
        }
    }
}
