/*
 * Tests for a store that keeps per-path identity overrides in identities.json inside a given
 * folder and falls back to RealmIdentity::derived for any path without one. Each test builds its
 * own TempDir, writes or damages files there, constructs one or more stores on that folder
 * (optionally with a log sink and a replacement file reader), then checks the in-memory overrides,
 * the exact file bytes, permission bits and any identities.json.corrupt- copies. The file on disk
 * is the only state shared, either between stores in one test or between a store and a later
 * reload.
 */
#include <dirent.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "foundation/atomic_file.h"
#include "foundation/errors.h"
#include "foundation/file_url.h"
#include "foundation/json.h"
#include "realms/realm_identity_store.h"
#include "support/odd_files.h"
#include "support/temp_dir.h"

using tessik::FileUrl;
using tessik::RealmIdentity;
using tessik::RealmIdentityStore;
using tessik::test::TempDir;
using Shape = RealmIdentity::FieldShape;
using Division = RealmIdentity::Division;
using Tincture = RealmIdentity::Tincture;
using Charge = RealmIdentity::Charge;
using Species = RealmIdentity::Species;

namespace {

// painted uses plum for both tinctures, so equal primary and secondary is covered; its serialized
// form is paintedJson, which later tests compare byte for byte.
const RealmIdentity painted(Shape::kite, Division::halved, Tincture::plum, Tincture::plum, Charge::key, Species::kobbin);
const RealmIdentity otherPainted(Shape::round, Division::chevron, Tincture::red, Tincture::sand, Charge::star,
                                 Species::dragon);
// Member order here is shape, division, primary, secondary, charge, species, with no spaces; the
// store is expected to write exactly this.
constexpr const char* paintedJson =
    R"({"shape":"kite","division":"halved","primary":"plum","secondary":"plum","charge":"key","species":"kobbin"})";

// rfind(prefix, 0) can only match at position 0, so this is a starts-with test; an unopenable
// folder gives an empty list, and the order is readdir's, so callers compare counts or a multiset.
std::vector<std::string> namesStartingWith(const std::string& folder, const std::string& prefix) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* entry = ::readdir(dir))
            if (std::string(entry->d_name).rfind(prefix, 0) == 0) names.push_back(entry->d_name);
        ::closedir(dir);
    }
    return names;
}

// Masking with 07777 drops the file-type bits, so a directory created 0700 compares equal to
// 0700u; a failed stat fails the test and returns 0 from the zeroed struct.
mode_t modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// The sink captures this, so a Logged must outlive every store given its sink; each test declares
// it before the store.
struct Logged {
    std::vector<std::string> lines;
    tessik::LogSink sink() {
        return [this](const std::string& line) { lines.push_back(line); };
    }
};

}  // namespace

TEST(RealmIdentityStore, OverridesRoundTripThroughTheFile) {
    TempDir tmp;
    // Neither data nor data/Varneth exists yet; both are created on the first save, which is why
    // both modes are checked below.
    const std::string folder = tmp / "data/Varneth";
    RealmIdentityStore store(FileUrl::fromPath(folder));
    EXPECT_EQ(store.fileURL().path(), folder + "/identities.json");
    EXPECT_TRUE(store.overrides.empty());
    // With no overrides, identity falls back to the derived value.
    EXPECT_EQ(store.identity("/Users/a"), RealmIdentity::derived("/Users/a"));

    store.setOverride(painted, "/Users/a");
    store.setOverride(otherPainted, "/srv/x");
    // Setting the same key again replaces the entry, so overrides holds two entries, not three.
    store.setOverride(otherPainted, "/Users/a");  // replaces
    EXPECT_EQ(store.identity("/Users/a"), otherPainted);

    // The folder is made private, the file owner-only.
    EXPECT_EQ(modeOf(tmp / "data"), 0700u);
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(folder + "/identities.json"), 0600u);

    // A new store reads the file in its constructor, so equal maps prove the save wrote
    // everything.
    RealmIdentityStore reloaded(FileUrl::fromPath(folder));
    EXPECT_EQ(reloaded.overrides, store.overrides);
    EXPECT_EQ(reloaded.identity("/Users/a"), otherPainted);
    EXPECT_EQ(reloaded.identity("/srv/x"), otherPainted);

    reloaded.removeOverride("/Users/a");
    EXPECT_EQ(reloaded.identity("/Users/a"), RealmIdentity::derived("/Users/a"));
    // Removal is saved too: a reload finds only /srv/x.
    EXPECT_EQ(RealmIdentityStore(FileUrl::fromPath(folder)).overrides.size(), 1u);
}

// Lookup compares the path string exactly, with no trailing-slash, case, dot-segment or prefix
// matching.
TEST(RealmIdentityStore, KeysArePathsExactlyAsGiven) {
    TempDir tmp;
    RealmIdentityStore store(FileUrl::fromPath(tmp.path()));
    store.setOverride(painted, "/Users/a");
    EXPECT_EQ(store.identity("/Users/a"), painted);
    for (const char* other : {"/Users/a/", "/Users/a/b", "/Users", "/users/a", "/Users/./a"})
        EXPECT_EQ(store.identity(other), RealmIdentity::derived(other)) << other;
}

TEST(RealmIdentityStore, WritesTheCompactHouseForm) {
    TempDir tmp;
    RealmIdentityStore store(FileUrl::fromPath(tmp.path()));
    // Removing what is not there still writes the file.
    store.removeOverride("/nothing");
    // An empty map is written as "{}".
    EXPECT_EQ(tessik::readWholeFile(tmp / "identities.json"), "{}");

    store.setOverride(painted, "/Users/a/Projects");
    // Slashes are escaped and there is no whitespace: the key /Users/a/Projects is written as
    // \/Users\/a\/Projects.
    EXPECT_EQ(tessik::readWholeFile(tmp / "identities.json"),
              std::string(R"({"\/Users\/a\/Projects":)") + paintedJson + "}");
}

// The /b object lists its keys in reverse and adds "note"; the /a key is written with an escaped
// slash and still reads back as /a. An empty log means neither counts as damage.
TEST(RealmIdentityStore, ReadsAnyMemberOrderAndIgnoresExtraKeys) {
    TempDir tmp;
    tmp.writeFile("identities.json",
                  R"({"/b":{"species":"dragon","charge":"star","secondary":"sand","primary":"red","division":"chevron",)"
                  R"("shape":"round","note":"x"},"\/a":)" +
                      std::string(paintedJson) + "}");
    Logged log;
    RealmIdentityStore store(FileUrl::fromPath(tmp.path()), log.sink());
    EXPECT_EQ(store.identity("/a"), painted);
    EXPECT_EQ(store.identity("/b"), otherPainted);
    EXPECT_TRUE(log.lines.empty());
}

TEST(RealmIdentityStore, NumbersThatOnceCrashedTheReaderAreRead) {
    TempDir tmp;
    // substr(1) drops paintedJson's opening brace, so the six identity members join the same
    // object as "n", whose array holds 0e305 and a decimal with 350 zeros before its 1; the extra
    // member must be read and ignored.
    tmp.writeFile("identities.json", R"({"/a":{"n":[0e305,0.)" + std::string(350, '0') + R"(1],)" +
                                         std::string(paintedJson).substr(1) + "}");
    Logged log;
    RealmIdentityStore store(FileUrl::fromPath(tmp.path()), log.sink());
    EXPECT_EQ(store.identity("/a"), painted);
    EXPECT_TRUE(log.lines.empty());
}

TEST(RealmIdentityStore, DamagedFileIsSetAsideAndNeverSavedOver) {
    const std::string valid = std::string(R"({"/a":)") + paintedJson + "}";
    // Every case must count as damage: empty, truncated, a top-level array, missing keys, the
    // unknown shape "oval", a key that is not UTF-8, and 1e400, which exceeds the double range.
    const std::string cases[] = {
        "",
        "{",
        "[]",
        R"({"/a":{"shape":"kite"}})",                                       // one identity lacks keys
        valid.substr(0, valid.size() - 1) + R"(,"/b":{"shape":"oval","division":"plain","primary":"red",)"
            R"("secondary":"ink","charge":"disk","species":"human"}})",   // one unknown case name
        "{\"/caf\xe9\":" + std::string(paintedJson) + "}",                 // not UTF-8
        R"({"n":1e400,"/a":)" + std::string(paintedJson) + "}",           // a number too large
    };
    for (const std::string& bytes : cases) {
        SCOPED_TRACE(bytes);
        TempDir tmp;
        tmp.writeFile("identities.json", bytes);
        Logged log;
        RealmIdentityStore store(FileUrl::fromPath(tmp.path()), log.sink());
        EXPECT_TRUE(store.overrides.empty());
        EXPECT_EQ(store.identity("/a"), RealmIdentity::derived("/a"));
        ASSERT_EQ(log.lines.size(), 1u);
        // The single log line must name both the original path and the set-aside copy.
        EXPECT_NE(log.lines[0].find(tmp / "identities.json"), std::string::npos) << log.lines[0];

        auto kept = namesStartingWith(tmp.path(), "identities.json.corrupt-");
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_NE(log.lines[0].find(kept[0]), std::string::npos) << log.lines[0];

        // Saving after a set-aside writes a fresh file holding only /c; the damaged /a is not
        // carried over and the copy keeps the original bytes.
        store.setOverride(otherPainted, "/c");
        EXPECT_EQ(tessik::readWholeFile(tmp / kept[0]), bytes);
        EXPECT_EQ(RealmIdentityStore(FileUrl::fromPath(tmp.path())).overrides.size(), 1u);
        EXPECT_EQ(namesStartingWith(tmp.path(), "identities.json.corrupt-").size(), 1u);
    }
}

TEST(RealmIdentityStore, SetAsideCopiesNeverReplaceEachOther) {
    TempDir tmp;
    // No sink is given, yet each damaged file is still set aside; the three copies must get
    // distinct names, or a later rename would replace an earlier one.
    for (const char* bytes : {"first", "second", "third"}) {
        tmp.writeFile("identities.json", bytes);
        RealmIdentityStore store(FileUrl::fromPath(tmp.path()));
    }
    auto kept = namesStartingWith(tmp.path(), "identities.json.corrupt-");
    ASSERT_EQ(kept.size(), 3u);
    std::multiset<std::string> contents;
    for (const auto& name : kept) contents.insert(tessik::readWholeFile(tmp / name));
    // Compared as a multiset because readdir order is unspecified.
    EXPECT_EQ(contents, (std::multiset<std::string>{"first", "second", "third"}));
}

TEST(RealmIdentityStore, AFailedReadLeavesTheFileForTheNextStartAndIsNeverSavedOver) {
    const std::string contents = std::string(R"({"/a":)") + paintedJson + "}";
    // A reader that throws is a read failure, not damage: the file stays in place unrenamed, the
    // log says so, and every later save rethrows rather than overwrite content it never saw.
    for (int code : {EIO, EMFILE, ENOMEM, EINTR, EACCES}) {
        SCOPED_TRACE(code);
        TempDir tmp;
        tmp.writeFile("identities.json", contents);
        Logged log;
        RealmIdentityStore store(FileUrl::fromPath(tmp.path()), log.sink(), [code](const std::string& path) -> std::string {
            throw tessik::FsError::posix(code, path);
        });
        EXPECT_EQ(store.identity("/a"), RealmIdentity::derived("/a"));
        ASSERT_EQ(log.lines.size(), 1u);
        EXPECT_NE(log.lines[0].find(tmp / "identities.json"), std::string::npos) << log.lines[0];
        EXPECT_NE(log.lines[0].find("left in place"), std::string::npos) << log.lines[0];
        try {
            store.setOverride(otherPainted, "/b");
            // Reaching this line means setOverride wrote; it must instead rethrow an FsError with
            // the same errno.
            ADD_FAILURE() << "saved over a file it could not read";
        } catch (const tessik::FsError& error) {
            EXPECT_TRUE(error.isPosix(code)) << error.description();
        }
        EXPECT_THROW(store.removeOverride("/a"), tessik::FsError);
        // Neither failed call changed the map.
        EXPECT_TRUE(store.overrides.empty());
        EXPECT_EQ(tessik::readWholeFile(tmp / "identities.json"), contents);
        EXPECT_TRUE(namesStartingWith(tmp.path(), "identities.json.corrupt-").empty());
        // A store with the default reader later reads the untouched file normally.
        EXPECT_EQ(RealmIdentityStore(FileUrl::fromPath(tmp.path())).identity("/a"), painted);
    }
    // Bytes that were read and do not decode are still damage.
    TempDir tmp;
    tmp.writeFile("identities.json", contents);
    // The reader returns "{" although the file on disk is valid, so what counts is the bytes read,
    // and they are set aside.
    RealmIdentityStore damaged(FileUrl::fromPath(tmp.path()), {}, [](const std::string&) { return std::string("{"); });
    EXPECT_EQ(namesStartingWith(tmp.path(), "identities.json.corrupt-").size(), 1u);
}

// A directory named identities.json is neither read nor renamed; it is reported once, saving
// throws, and its contents survive.
TEST(RealmIdentityStore, AFolderWhereTheFileBelongsIsLeftAndReported) {
    TempDir tmp;
    tmp.writeFile("identities.json/inside", "x");
    Logged log;
    RealmIdentityStore store(FileUrl::fromPath(tmp.path()), log.sink());
    EXPECT_EQ(log.lines.size(), 1u);
    EXPECT_THROW(store.setOverride(painted, "/a"), tessik::FsError);
    EXPECT_TRUE(namesStartingWith(tmp.path(), "identities.json.corrupt-").empty());
    EXPECT_EQ(tessik::readWholeFile(tmp / "identities.json/inside"), "x");
}

TEST(RealmIdentityStore, FailedSaveLeavesEverythingAsItWas) {
    TempDir tmp;
    {
        // The folder cannot be created: its parent is a file.
        tmp.writeFile("blocker", "");
        // Constructing on a missing folder under a file does not throw; the failure only appears
        // when the save tries to create the folder.
        RealmIdentityStore store(FileUrl::fromPath(tmp / "blocker/Varneth"));
        EXPECT_THROW(store.setOverride(painted, "/a"), tessik::FsError);
        // The failed save leaves the map as it was before the call.
        EXPECT_TRUE(store.overrides.empty());
        EXPECT_EQ(store.identity("/a"), RealmIdentity::derived("/a"));
    }
    {
        // The file cannot be written: a folder took its place after loading.
        const std::string folder = tmp.makeDir("store");
        RealmIdentityStore store(FileUrl::fromPath(folder));
        store.setOverride(painted, "/a");
        tessik::test::removeTree(folder + "/identities.json");
        tmp.writeFile("store/identities.json/inside", "x");
        // The file was swapped for a directory after a good save; both calls throw and the map
        // still holds painted.
        EXPECT_THROW(store.setOverride(otherPainted, "/a"), tessik::FsError);
        EXPECT_EQ(store.identity("/a"), painted);
        EXPECT_THROW(store.removeOverride("/a"), tessik::FsError);
        EXPECT_EQ(store.identity("/a"), painted);
        // A failed write leaves no temporary file behind.
        EXPECT_EQ(namesStartingWith(folder, ".identities.json.tmp").size(), 0u);
    }
    {
        // A path that cannot go into JSON: refused before anything is touched.
        const std::string folder = tmp.makeDir("utf8");
        RealmIdentityStore store(FileUrl::fromPath(folder));
        store.setOverride(painted, "/a");
        // Encoding fails before anything is written or stored, so the file still holds the single
        // /a entry.
        EXPECT_THROW(store.setOverride(otherPainted, "/caf\xe9"), tessik::json::EncodeError);
        EXPECT_EQ(store.overrides.size(), 1u);
        EXPECT_EQ(tessik::readWholeFile(folder + "/identities.json"), std::string(R"({"\/a":)") + paintedJson + "}");
    }
}

// Whatever is not a regular file (or a link to one in the user's own folder)
// is never waited on, reported, and left exactly as it is.
TEST(RealmIdentityStore, WhatIsNotARegularFileIsReportedAndLeftAlone) {
    // makeOddFile returns false for a kind that cannot be made here, and that kind is skipped.
    for (tessik::test::OddFile kind : tessik::test::oddFileKinds()) {
        SCOPED_TRACE(tessik::test::oddFileName(kind));
        TempDir dir;
        const std::string path = dir / RealmIdentityStore::fileName;
        if (!tessik::test::makeOddFile(path, kind)) continue;
        // The snapshot is taken before the store exists, so an equal result later shows neither
        // loading nor the failed save changed the item.
        const std::string before = tessik::test::describeItem(path);
        Logged logged;
        RealmIdentityStore store(FileUrl::fromPath(dir.path()), logged.sink());
        EXPECT_TRUE(store.overrides.empty());
        EXPECT_TRUE(store.loadProblem());
        EXPECT_EQ(logged.lines.size(), 1u);
        EXPECT_THROW(store.setOverride(painted, "/realm"), tessik::FsError);
        EXPECT_EQ(tessik::test::describeItem(path), before);
        EXPECT_TRUE(namesStartingWith(dir.path(), "identities.json.corrupt-").empty());
    }
}

// The link in data points into dotfiles; saving writes through to the target and leaves the link
// pointing where it did.
TEST(RealmIdentityStore, ALinkedFileStaysALinkAndItsTargetIsWritten) {
    TempDir dir;
    const std::string target = dir.writeFile("dotfiles/identities.json", "{}");
    const std::string link = dir.symlink(target, std::string("data/") + RealmIdentityStore::fileName);
    RealmIdentityStore store(FileUrl::fromPath(dir / "data"));
    store.setOverride(painted, "/realm");
    EXPECT_EQ(tessik::test::describeItem(link), "link:" + target);
    EXPECT_EQ(RealmIdentityStore(FileUrl::fromPath(dir / "data")).identity("/realm"), painted);
}

// Both stores load an empty folder; each save must keep the other's entry rather than write its
// own stale map, and the final check shows first's own save also brought /b into its memory.
TEST(RealmIdentityStore, TwoStoresOnOneFileKeepEachOthersChanges) {
    TempDir dir;
    RealmIdentityStore first(FileUrl::fromPath(dir.path())), second(FileUrl::fromPath(dir.path()));
    first.setOverride(painted, "/a");
    second.setOverride(otherPainted, "/b");
    first.removeOverride("/c");
    RealmIdentityStore fresh(FileUrl::fromPath(dir.path()));
    EXPECT_EQ(fresh.identity("/a"), painted);
    EXPECT_EQ(fresh.identity("/b"), otherPainted);
    EXPECT_EQ(first.identity("/b"), otherPainted);
}
