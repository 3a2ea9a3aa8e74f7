/*
 * Tests for the Desktop stash service, which moves a folder's loose top-level items into a new
 * dated "Hoard" subfolder, writes a journal there, and later puts items back. Most tests run the
 * real file operations against a temporary home folder with a Desktop, with the clock fixed so
 * Hoard names and journal timestamps are predictable. A test changes a behaviour by replacing one
 * function in a FileOperations value and building a StashService from it. Each stash or restore
 * returns a record of what moved and a list of failures, and the tests check both against the
 * files on disk. The last test runs the same rules on an in-memory file system and checks the
 * exact order of calls.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/unistr.h>

#include "actions/path_safety.h"
#include "actions/stash_service.h"
#include "core/actions/file_tree.h"
#include "core/actions/trash_fixture.h"
#include "foundation/atomic_file.h"
#include "foundation/errors.h"
#include "support/fake_file_system.h"

namespace tessik::test {
namespace {

using Reason = StashFailure::Reason;

constexpr Date december13 = Date(818856000.0);  // 2026-12-13T12:00:00Z
const std::string hoardName = "Desktop Hoard \u2014 13 Dec 2026";

// The real operations with a fixed clock; a test swaps any of them.
FileOperations stashOperations() {
    // Starts from the real operations so that only the clock differs from production behaviour.
    FileOperations operations = FileOperations::system();
    // A fixed "now" makes the date in the Hoard name and the journal's createdAt the same on every
    // run.
    operations.now = [] { return december13; };
    return operations;
}

// A home folder with a Desktop inside a temporary folder.
class StashFixture : public ::testing::Test {
protected:
    // The initializers rely on member declaration order: temp is declared before home and desktop,
    // so it exists when they call makeDir. HOME points at the temporary home, which the
    // protected-location case depends on.
    StashFixture() : home(temp.makeDir("home")), desktop(temp.makeDir("home/Desktop")), homeEnv("HOME", home) {}

    // The true flag makes this a folder URL, which is how Hoard and folder URLs compare in these
    // tests.
    FileUrl desktopUrl() const { return FileUrl::fromPath(desktop, true); }
    // The Desktop by its path, not held.
    platform::RealmRoot desktopRoot() const { return platform::RealmRoot::unheld(desktopUrl()); }
    // The Desktop held, as the application holds it for a put-back.
    platform::RealmRoot held() const { return platform::RealmRoot::hold(desktopUrl(), std::nullopt); }
    // Path of a Hoard directly on the Desktop; by default this is the first Hoard named for the
    // fixed day.
    std::string hoard(const std::string& name = hoardName) const { return desktop + "/" + name; }

    // A Desktop with files, folders, links and hidden items.
    void fillDesktop() {
        // Ten top-level entries in all, two of them hidden, which leaves eight stashable items.
        temp.writeFile("home/Desktop/a.txt", "alpha");
        temp.writeFile("home/Desktop/B.txt", "bravo");
        // Non-ASCII and reserved URL characters check that names keep their exact bytes through
        // the stash and the percent-encoding in the journal.
        temp.writeFile("home/Desktop/Gr\u00fc\u00dfe \u00e9.md", "umlaut");
        temp.writeFile("home/Desktop/50% off #1?.txt", "odd");
        temp.writeFile("home/Desktop/Projects/src/main.c", "int main;");
        temp.makeDir("home/Desktop/Projects/empty");
        // Three kinds of link: one to a file, one to nothing, and one to a folder. They must move
        // as links and must not be followed.
        temp.symlink("a.txt", "home/Desktop/link to a");
        temp.symlink("/nowhere/at/all", "home/Desktop/dangling");
        temp.symlink("Projects", "home/Desktop/link to Projects");
        temp.writeFile("home/Desktop/.hidden", "secret");
        temp.writeFile("home/Desktop/.config/settings", "x=1");
        // A mode other than the default, so the before-and-after tree comparison also checks that
        // permissions survive the round trip.
        ASSERT_EQ(::chmod((desktop + "/a.txt").c_str(), 0640), 0);
    }

    // Must stay the first data member; see the constructor.
    TempDir temp;
    std::string home, desktop;
    ScopedEnv homeEnv;
};

// Reduces a list of items to the last component of each original path, kept in the service's
// order, for readable comparisons.
std::vector<std::string> names(const std::vector<StashedItem>& items) {
    std::vector<std::string> out;
    for (const auto& item : items) out.push_back(item.originalURL.lastPathComponent());
    return out;
}

TEST_F(StashFixture, StashAndPutBackRestoreTheExactTree) {
    fillDesktop();
    FileTree before = listTree(desktop);
    StashService service = StashService(stashOperations());
    // The ten entries made by fillDesktop, minus .hidden and .config, give 8.
    EXPECT_EQ(service.stashableCount(desktopUrl(), desktopRoot()), 8);
    EXPECT_EQ(service.proposedHoardName(desktopUrl(), desktopRoot()), hoardName);

    StashOperation stashed = service.stash(desktopUrl(), desktopRoot());
    EXPECT_TRUE(stashed.failures.empty());
    ASSERT_TRUE(stashed.hoardFolder);
    // The Hoard is created directly inside the stashed folder.
    EXPECT_EQ(*stashed.hoardFolder, FileUrl::fromPath(hoard(), true));
    // Plain byte order of the names; hidden items are not loose items.
    EXPECT_EQ(names(stashed.moved), (std::vector<std::string>{"50% off #1?.txt", "B.txt", "Gr\u00fc\u00dfe \u00e9.md",
                                                              "Projects", "a.txt", "dangling", "link to Projects",
                                                              "link to a"}));
    // The hidden items remain, and the Hoard is the only new entry.
    EXPECT_EQ(namesIn(desktop), (std::vector<std::string>{".config", ".hidden", hoardName}));
    for (const auto& item : stashed.moved) {
        EXPECT_FALSE(lexists(item.originalURL.path()));
        EXPECT_TRUE(lexists(item.stashedURL.path()));
        // Every item lands directly in the Hoard, with no subfolders made for it.
        EXPECT_EQ(item.stashedURL.deletingLastPathComponent().path(), hoard());
    }
    // Links moved as links, the folder as a folder.
    EXPECT_EQ(listTree(hoard())["link to a"], "777 link -> a.txt");
    EXPECT_EQ(listTree(hoard())["Projects/src/main.c"], "644 file int main;");

    // The journal, byte for byte as a later stash or another tool reads it.
    std::string base = "file://" + desktop + "/";
    // Puts a backslash before every slash, matching how the journal writes URLs inside JSON
    // strings.
    auto escaped = [](std::string text) {
        std::string out;
        for (char c : text) {
            if (c == '/') out += '\\';
            out += c;
        }
        return out;
    };
    // The Hoard name percent-encoded as a file URL. The trailing slash marks it as a folder.
    std::string hoardUrl = base + "Desktop%20Hoard%20%E2%80%94%2013%20Dec%202026/";
    auto item = [&](const std::string& encoded, bool folder) {
        // Only the real folder Projects gets the trailing slash. "link to Projects" is a link, so
        // it is written like a file.
        std::string mark = folder ? "/" : "";
        return "{\"originalURL\":\"" + escaped(base + encoded + mark) + "\",\"stashedURL\":\"" +
               escaped(hoardUrl + encoded + mark) + "\"}";
    };
    // Items appear in the same byte order as stashed.moved. createdAt is the fixed clock's value
    // in whole seconds.
    std::string expected = "{\"hoardFolder\":\"" + escaped(hoardUrl) + "\",\"items\":[" +
                           item("50%25%20off%20%231%3F.txt", false) + "," + item("B.txt", false) + "," +
                           item("Gr%C3%BC%C3%9Fe%20%C3%A9.md", false) + "," + item("Projects", true) + "," +
                           item("a.txt", false) + "," + item("dangling", false) + "," +
                           item("link%20to%20Projects", false) + "," + item("link%20to%20a", false) +
                           "],\"createdAt\":818856000}";
    EXPECT_EQ(readWholeFile(hoard() + "/.varneth-stash.json"), expected);
    // Reading the journal back must give the same items and Hoard that the stash reported.
    auto journal = StashJournalFile::read(FileUrl::fromPath(hoard(), true), StashService::journalFileName);
    EXPECT_EQ(journal.items, stashed.moved);
    EXPECT_EQ(journal.hoardFolder, *stashed.hoardFolder);

    // The Hoard is recognised: nothing more to stash.
    EXPECT_EQ(service.stashableCount(desktopUrl(), desktopRoot()), 0);

    // A restore works from the item list alone and gets the Desktop as a held root.
    StashRestoreOperation restored = service.restore(stashed.moved, held());
    EXPECT_TRUE(restored.failures.empty());
    EXPECT_EQ(restored.restored, stashed.moved);
    // Everything is back as it was; the Hoard and its journal stay.
    EXPECT_EQ(withoutTop(listTree(desktop), {hoardName}), before);
    EXPECT_EQ(namesIn(hoard()), (std::vector<std::string>{".varneth-stash.json"}));
}

// A put-back that is blocked at one path restores the other items and leaves that one in place, so
// it can be retried.
TEST_F(StashFixture, PutBackWithOneFormerPathOccupiedKeepsThatItemForAnotherTry) {
    fillDesktop();
    FileTree before = listTree(desktop);
    StashService service = StashService(stashOperations());
    StashOperation stashed = service.stash(desktopUrl(), desktopRoot());
    ASSERT_EQ(stashed.moved.size(), 8u);

    // A new file now occupies a.txt's former path.
    temp.writeFile("home/Desktop/a.txt", "a newer a");
    StashRestoreOperation first = service.restore(stashed.moved, held());
    // Only the occupied path fails, reported by its original URL. The other 7 of the 8 items come
    // back.
    ASSERT_EQ(first.failures.size(), 1u);
    EXPECT_EQ(first.failures[0], (StashFailure{FileUrl::fromPath(desktop + "/a.txt"), Reason::destinationExists()}));
    EXPECT_EQ(first.restored.size(), 7u);
    // Neither the newcomer nor the stashed item was touched.
    EXPECT_EQ(readWholeFile(desktop + "/a.txt"), "a newer a");
    EXPECT_EQ(readWholeFile(hoard() + "/a.txt"), "alpha");

    // What is still missing, exactly: the items not put back.
    std::vector<StashedItem> missing;
    // Works out which items were not put back, by comparing with the restored list.
    for (const auto& item : stashed.moved)
        if (std::find(first.restored.begin(), first.restored.end(), item) == first.restored.end())
            missing.push_back(item);
    ASSERT_EQ(names(missing), (std::vector<std::string>{"a.txt"}));

    // Clears the occupied path so the second attempt can succeed.
    ASSERT_EQ(::unlink((desktop + "/a.txt").c_str()), 0);
    StashRestoreOperation second = service.restore(missing, held());
    EXPECT_TRUE(second.failures.empty());
    // A retry with only the leftover items finishes the round trip, and the tree again equals the
    // one taken before the stash.
    EXPECT_EQ(second.restored, missing);
    EXPECT_EQ(withoutTop(listTree(desktop), {hoardName}), before);
}

// Each of the three restore failures leaves both the Hoard copy and any file at the former path as
// they were.
TEST_F(StashFixture, PutBackFailuresNeverOverwrite) {
    temp.writeFile("home/Desktop/gone.txt", "1");
    temp.writeFile("home/Desktop/linked.txt", "2");
    temp.writeFile("home/Desktop/stuck.txt", "3");
    FileOperations functions = stashOperations();
    StashService service = StashService(functions);
    StashOperation stashed = service.stash(desktopUrl(), desktopRoot());
    ASSERT_EQ(stashed.moved.size(), 3u);
    // The indices follow byte order of the names: gone, linked, stuck.
    const StashedItem& gone = stashed.moved[0];
    const StashedItem& linked = stashed.moved[1];
    const StashedItem& stuck = stashed.moved[2];

    // Deleting the Hoard copy makes this item fail as missing from the Hoard, reported by its
    // stashed URL.
    ASSERT_EQ(::unlink(gone.stashedURL.path().c_str()), 0);
    // A dangling link at the former path still occupies it.
    ASSERT_EQ(::symlink("/nowhere", linked.originalURL.path().c_str()), 0);
    // Wraps the real move so that only stuck.txt throws. The exception has an empty message, which
    // the service reports as "Unknown filesystem error".
    functions.moveItem = [move = functions.moveItem](const FileUrl& from, const FileUrl& to,
                                                     const platform::RealmRoot& within) {
        if (to.lastPathComponent() == "stuck.txt") throw std::runtime_error("");
        move(from, to, within);
    };
    // The three failures come back in item order, each with a different reason, and nothing is
    // restored.
    StashRestoreOperation restored = StashService(functions).restore(stashed.moved, held());
    EXPECT_TRUE(restored.restored.empty());
    EXPECT_EQ(restored.failures, (std::vector<StashFailure>{
                                     {gone.stashedURL, Reason::missingFromHoard()},
                                     {linked.originalURL, Reason::destinationExists()},
                                     {stuck.originalURL, Reason::couldNotRestore("Unknown filesystem error")},
                                 }));
    // The blocked and failed items are still in the Hoard with their content.
    EXPECT_EQ(readWholeFile(linked.stashedURL.path()), "2");
    EXPECT_EQ(readWholeFile(stuck.stashedURL.path()), "3");

    // The real move never replaces either, even when asked to.
    temp.writeFile("home/Desktop/stuck.txt", "newcomer");
    // Calls the real move directly onto an occupied path. It throws FsError and leaves the
    // newcomer's content alone.
    EXPECT_THROW(stashOperations().moveItem(stuck.stashedURL, stuck.originalURL, desktopRoot()), FsError);
    EXPECT_EQ(readWholeFile(stuck.originalURL.path()), "newcomer");
}

// Hoards and hidden items are never stashed, and stashing with nothing to move creates nothing.
TEST_F(StashFixture, EarlierHoardsAndHiddenItemsAreLeftAlone) {
    StashService service = StashService(stashOperations());
    temp.writeFile("home/Desktop/one.txt", "1");
    StashOperation first = service.stash(desktopUrl(), desktopRoot());
    ASSERT_EQ(first.moved.size(), 1u);
    temp.writeFile("home/Desktop/.hidden", "h");

    // Only the Hoard and hidden items: nothing to do, nothing created.
    FileTree before = listTree(desktop);
    // The only entries are the first Hoard and a hidden file, so no Hoard folder is made and no
    // failure is reported.
    StashOperation nothing = service.stash(desktopUrl(), desktopRoot());
    EXPECT_FALSE(nothing.hoardFolder);
    EXPECT_TRUE(nothing.moved.empty());
    EXPECT_TRUE(nothing.failures.empty());
    EXPECT_EQ(service.stashableCount(desktopUrl(), desktopRoot()), 0);
    EXPECT_EQ(listTree(desktop), before);

    // Same day, new loose items: a second Hoard beside the first. A folder
    // named like a Hoard without a journal is a loose folder; a folder with a
    // journal of its own is a Hoard whatever its name.
    temp.writeFile("home/Desktop/two.txt", "2");
    // A folder whose name looks like a Hoard but has no journal counts as a loose item.
    temp.writeFile("home/Desktop/Desktop Hoard \u2014 1 Jan 2020/x.txt", "x");
    temp.makeDir("home/Desktop/Kept");
    // An empty journal written into an ordinary-looking folder makes it count as a Hoard.
    StashJournalFile{FileUrl::fromPath(desktop + "/Kept", true), {}, december13}.write(
        FileUrl::fromPath(desktop + "/Kept", true), StashService::journalFileName);
    // The plain name for the day is taken by the first Hoard, so the next one gets the " (2)"
    // suffix.
    EXPECT_EQ(service.proposedHoardName(desktopUrl(), desktopRoot()), hoardName + " (2)");
    StashOperation second = service.stash(desktopUrl(), desktopRoot());
    EXPECT_TRUE(second.failures.empty());
    ASSERT_TRUE(second.hoardFolder);
    EXPECT_EQ(second.hoardFolder->lastPathComponent(), hoardName + " (2)");
    // Kept is not moved, because its journal marks it as a Hoard.
    EXPECT_EQ(names(second.moved), (std::vector<std::string>{"Desktop Hoard \u2014 1 Jan 2020", "two.txt"}));
    // The first Hoard's contents are left alone.
    EXPECT_EQ(namesIn(hoard()), (std::vector<std::string>{".varneth-stash.json", "one.txt"}));
    EXPECT_EQ(namesIn(desktop),
              (std::vector<std::string>{".hidden", hoardName, hoardName + " (2)", "Kept"}));
}

// A Hoard is recognised by its journal wherever it sits, and the paths a journal names are never
// acted on during a stash.
TEST_F(StashFixture, ARenamedOrMovedHoardIsStillAHoardAndNothingMovesOnItsJournalsWord) {
    temp.writeFile("home/Desktop/a.txt", "a");
    StashService service(stashOperations());
    StashOperation first = service.stash(desktopUrl(), desktopRoot());
    ASSERT_EQ(first.moved.size(), 1u);
    // The user renames the Hoard, and brings in one from another folder: each
    // journal still names the place it was written for.
    std::string renamed = desktop + "/Old things";
    // After the rename, the first Hoard's name is free again, and its journal still records the
    // old location.
    ASSERT_EQ(::rename(hoard().c_str(), renamed.c_str()), 0);
    std::string brought = temp.makeDir("home/Desktop/Brought");
    temp.writeFile("home/Desktop/Brought/x.txt", "x");
    // This journal claims an item whose original path is the renamed Hoard. The tree checks later
    // show that the claim moved nothing.
    StashJournalFile{FileUrl::fromPath(home + "/Elsewhere/Hoard", true),
                     {{FileUrl::fromPath(desktop + "/Old things"), FileUrl::fromPath(home + "/Elsewhere/Hoard/x.txt")}},
                     december13}
        .write(FileUrl::fromPath(brought, true), StashService::journalFileName);
    temp.writeFile("home/Desktop/b.txt", "b");
    FileTree renamedBefore = listTree(renamed), broughtBefore = listTree(brought);

    // Only b.txt counts. Both renamed and imported folders are treated as Hoards.
    EXPECT_EQ(service.stashableCount(desktopUrl(), desktopRoot()), 1);
    StashOperation second = service.stash(desktopUrl(), desktopRoot());
    EXPECT_TRUE(second.failures.empty());
    EXPECT_EQ(names(second.moved), std::vector<std::string>{"b.txt"});
    // The new Hoard takes the plain name, because the rename freed it.
    EXPECT_EQ(namesIn(desktop), (std::vector<std::string>{"Brought", hoardName, "Old things"}));
    EXPECT_EQ(listTree(renamed), renamedBefore);
    EXPECT_EQ(listTree(brought), broughtBefore);

    // Putting back what the renamed Hoard holds refuses, naming where it looked.
    StashRestoreOperation back = service.restore(first.moved, held());
    EXPECT_TRUE(back.restored.empty());
    EXPECT_EQ(back.failures, (std::vector<StashFailure>{{first.moved[0].stashedURL, Reason::missingFromHoard()}}));
    EXPECT_EQ(listTree(renamed), renamedBefore);
    EXPECT_FALSE(lexists(desktop + "/a.txt"));
}

// Suffixes start at " (2)", and names are compared exactly, including case.
TEST(StashNames, UniqueNamesCountFromTwoAndCompareExactly) {
    std::unordered_set<std::string> taken = {"Desk", "Desk (2)", "desk (3)"};
    EXPECT_EQ(StashService::uniqueName("Free", taken), "Free");
    // "Desk" and "Desk (2)" are taken. "desk (3)" differs in case, so "Desk (3)" is free.
    EXPECT_EQ(StashService::uniqueName("Desk", taken), "Desk (3)");
    // "desk" does not match "Desk" exactly, so it is returned unchanged.
    EXPECT_EQ(StashService::uniqueName("desk", taken), "desk");
}

TEST(StashNames, DateNamerUsesBritishMonthAbbreviations) {
    // Every month against the British English locale data, across a year.
    UErrorCode status = U_ZERO_ERROR;
    // ICU with the en_GB locale serves as the reference for the expected day, month abbreviation
    // and year.
    icu::SimpleDateFormat icuFormat(icu::UnicodeString("d MMM yyyy"), icu::Locale("en_GB"), status);
    ASSERT_TRUE(U_SUCCESS(status));
    icuFormat.setTimeZone(*icu::TimeZone::getGMT());
    // Steps back 9 days at a time, from 0 to 360, giving 41 dates spread across every month.
    for (int day = 0; day < 366; day += 9) {
        Date date(818856000.0 - day * 86400.0);
        icu::UnicodeString text;
        // ICU takes milliseconds, so the Unix seconds are scaled by 1000.
        icuFormat.format(date.unixTime() * 1000.0, text);
        std::string expected;
        text.toUTF8String(expected);
        EXPECT_EQ(FileOperations::system().dateNamer(date), expected);
    }
    EXPECT_EQ(FileOperations::system().dateNamer(Date(818031600.0)), "3 Dec 2026");
    // The expected abbreviation is the four-letter "Sept" from the British locale data.
    EXPECT_EQ(FileOperations::system().dateNamer(Date(810345600.0)), "6 Sept 2026");
    // The day follows the current time zone.
    ScopedEnv zone("TZ", "America/New_York");
    EXPECT_EQ(FileOperations::system().dateNamer(Date(818031600.0)), "3 Dec 2026");
    // In this zone the same instant falls on the previous local day, so the namer uses local time
    // and not UTC.
    EXPECT_EQ(FileOperations::system().dateNamer(Date(810345600.0)), "5 Sept 2026");
}

// Each refusal or early failure returns one failure record, no Hoard and no moves, and nothing
// under the home folder changes.
TEST_F(StashFixture, RefusalsAndFailuresAreRecordsAndChangeNothing) {
    temp.writeFile("home/Desktop/a.txt", "a");
    temp.writeFile("home/Desktop/b.txt", "b");
    temp.writeFile("home/elsewhere/c.txt", "c");
    FileTree before = listTree(home);
    FileUrl elsewhere = FileUrl::fromPath(home + "/elsewhere", true);
    FileUrl homeUrl = FileUrl::fromPath(home, true);

    struct Case {
        const char* name;
        FileUrl folder, root;
        std::function<void(FileOperations&)> change;
        StashFailure expected;
    } cases[] = {
        {"outside the root", elsewhere, desktopUrl(), {},
         {elsewhere, Reason::outsideAuthorizedRoot()}},
        {"the home folder", homeUrl, homeUrl, {}, {homeUrl, Reason::protectedLocation()}},
        {"its own volume root", desktopUrl(), desktopUrl(),
         [&](FileOperations& f) { f.volumeRoot = [&](const FileUrl&) { return desktopUrl(); }; },
         {desktopUrl(), Reason::protectedLocation()}},
        {"a volume root that cannot be found", desktopUrl(), desktopUrl(),
         [&](FileOperations& f) { f.volumeRoot = [](const FileUrl&) -> FileUrl { throw std::runtime_error("no"); }; },
         {desktopUrl(), Reason::protectedLocation()}},
        {"a folder that is not there", FileUrl::fromPath(desktop + "/nope", true), desktopUrl(), {},
         {FileUrl::fromPath(desktop + "/nope", true),
          Reason::couldNotStash(FsError::posix(ENOENT, desktop + "/nope").description())}},
        {"a listing without a description", desktopUrl(), desktopUrl(),
         [](FileOperations& f) {
             // A listing error with an empty message must still give a readable reason.
             f.contentsOfDirectory = [](const FileUrl&, const platform::RealmRoot&, bool) -> FolderContents {
                 throw std::runtime_error("");
             };
         },
         {desktopUrl(), Reason::couldNotStash("Unknown filesystem error")}},
        {"a Hoard folder that cannot be made", desktopUrl(), desktopUrl(),
         [](FileOperations& f) {
             // When the Hoard cannot be made, the failure names the Hoard's URL and not the
             // stashed folder.
             f.createDirectory = [](const FileUrl& u, const platform::RealmRoot&) {
                 throw FsError::posix(EROFS, u.path());
             };
         },
         {FileUrl::fromPath(desktop + "/" + hoardName, true),
          Reason::couldNotStash(FsError::posix(EROFS, desktop + "/" + hoardName).description())}},
    };
    // Each case gets fresh operations, so a replacement made in one case does not carry into the
    // next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FileOperations functions = stashOperations();
        // Cases with no change run on the unmodified operations.
        if (c.change) c.change(functions);
        StashOperation operation = StashService(functions).stash(c.folder, platform::RealmRoot::unheld(c.root));
        EXPECT_FALSE(operation.hoardFolder);
        EXPECT_TRUE(operation.moved.empty());
        EXPECT_EQ(operation.failures, std::vector<StashFailure>{c.expected});
        // Listing the whole home folder also catches changes made outside the Desktop.
        EXPECT_EQ(listTree(home), before);
    }
}

TEST_F(StashFixture, FailedMovesAndJournalAreReportedAndTheRestStands) {
    temp.writeFile("home/Desktop/a.txt", "a");
    temp.writeFile("home/Desktop/b.txt", "b");
    temp.writeFile("home/Desktop/c.txt", "c");
    FileUrl hoardUrl = FileUrl::fromPath(hoard(), true);

    // One move fails: the others go, the journal lists only what moved.
    FileOperations functions = stashOperations();
    // Fails only the move of b.txt, with a permission error, and lets the other moves through.
    functions.moveItem = [move = functions.moveItem](const FileUrl& from, const FileUrl& to,
                                                     const platform::RealmRoot& within) {
        if (from.lastPathComponent() == "b.txt") throw FsError::posix(EACCES, from.path());
        move(from, to, within);
    };
    StashOperation operation = StashService(functions).stash(desktopUrl(), desktopRoot());
    EXPECT_EQ(operation.hoardFolder, hoardUrl);
    // The other items still move, and the failure carries the posix error's description.
    EXPECT_EQ(names(operation.moved), (std::vector<std::string>{"a.txt", "c.txt"}));
    EXPECT_EQ(operation.failures,
              (std::vector<StashFailure>{{FileUrl::fromPath(desktop + "/b.txt"),
                                          Reason::couldNotStash(FsError::posix(EACCES, desktop + "/b.txt").description())}}));
    // The journal lists only the items that actually moved.
    EXPECT_EQ(functions.readJournal(hoardUrl, StashService::journalFileName, desktopRoot())->items, operation.moved);
    // Renames b.txt so that the third stash below moves it under its new name.
    stashOperations().moveItem(FileUrl::fromPath(desktop + "/b.txt"), FileUrl::fromPath(desktop + "/moved-b.txt"),
                               desktopRoot());
    // Moves a.txt and c.txt back and deletes the Hoard, so the next stash starts from a Desktop
    // with three loose files.
    ASSERT_EQ(::rename((hoard() + "/a.txt").c_str(), (desktop + "/a.txt").c_str()), 0);
    ASSERT_EQ(::rename((hoard() + "/c.txt").c_str(), (desktop + "/c.txt").c_str()), 0);
    removeTree(hoard());

    // Every move fails: the empty Hoard is still the result's, and no journal.
    functions.moveItem = [](const FileUrl&, const FileUrl&, const platform::RealmRoot&) {
        throw std::runtime_error("disk on fire");
    };
    operation = StashService(functions).stash(desktopUrl(), desktopRoot());
    // The Hoard folder was created before the moves, so the result still reports it, even though
    // it stays empty.
    EXPECT_EQ(operation.hoardFolder, hoardUrl);
    EXPECT_TRUE(operation.moved.empty());
    ASSERT_EQ(operation.failures.size(), 3u);
    // The thrown message becomes the reason text. Index 2 is the last item in byte order.
    EXPECT_EQ(operation.failures[2].reason, Reason::couldNotStash("disk on fire"));
    // No journal is written when nothing moved.
    EXPECT_TRUE(namesIn(hoard()).empty());
    removeTree(hoard());

    // The journal fails: one more failure, the moves stand.
    functions = stashOperations();
    // Only the journal write fails, with a posix error naming the Hoard folder.
    functions.writeJournal = [](const StashJournalFile&, const FileUrl& folder, std::string_view,
                                const platform::RealmRoot&) {
        throw FsError::posix(ENOSPC, folder.path());
    };
    operation = StashService(functions).stash(desktopUrl(), desktopRoot());
    // All three moves stand, and the journal failure is the single failure, reported against the
    // Hoard's URL.
    EXPECT_EQ(operation.moved.size(), 3u);
    EXPECT_EQ(operation.failures,
              (std::vector<StashFailure>{
                  {hoardUrl, Reason::couldNotWriteJournal(FsError::posix(ENOSPC, hoard()).description())}}));
    EXPECT_EQ(namesIn(hoard()), (std::vector<std::string>{"a.txt", "c.txt", "moved-b.txt"}));
}

// The same rules on an in-memory file system, where the recorded calls show the order of
// operations.
TEST(StashServiceRules, StashAndPutBackOnTheInMemoryFileSystem) {
    FakeFileSystem fs;
    fs.addFile("/d/b.txt", 2);
    fs.addFile("/d/A.txt", 1);
    fs.addFile("/d/.hidden");
    fs.addFolder("/d/Old Hoard");
    // A folder with a journal counts as a Hoard, so together with .hidden it is left out of the
    // count.
    fs.addJournal("/d/Old Hoard", StashService::journalFileName, {});
    StashService service(fs.operations());
    FileUrl desktop = FileUrl::fromPath("/d", true);
    // The Hoard name starts with the stashed folder's own name, here "d", and not a fixed word.
    const std::string hoard = "/d/d Hoard \u2014 13 Dec 2026";
    EXPECT_EQ(service.stashableCount(desktop, platform::RealmRoot::unheld(desktop)), 2);

    StashOperation stashed = service.stash(desktop, platform::RealmRoot::unheld(desktop));
    EXPECT_TRUE(stashed.failures.empty());
    EXPECT_EQ(stashed.hoardFolder, FileUrl::fromPath(hoard, true));
    // The Hoard is created first, then the items move in byte order (uppercase A before lowercase
    // b), and the journal is written last.
    EXPECT_EQ(fs.calls, (std::vector<std::string>{
                            "createDirectory " + hoard,
                            "moveItem /d/A.txt -> " + hoard + "/A.txt",
                            "moveItem /d/b.txt -> " + hoard + "/b.txt",
                            "writeJournal " + hoard + "/.varneth-stash.json",
                        }));
    EXPECT_EQ(fs.item(hoard + "/.varneth-stash.json")->journal->items, stashed.moved);
    EXPECT_EQ(service.stashableCount(desktop, platform::RealmRoot::unheld(desktop)), 0);

    fs.calls.clear();
    // A new file occupies b.txt's former path before the restore.
    fs.addFile("/d/b.txt", 5);
    StashRestoreOperation restored = service.restore(stashed.moved, platform::RealmRoot::unheld(desktop));
    EXPECT_EQ(restored.restored, std::vector<StashedItem>{stashed.moved[0]});
    EXPECT_EQ(restored.failures, (std::vector<StashFailure>{{FileUrl::fromPath("/d/b.txt"), Reason::destinationExists()}}));
    // Only one move is recorded: the occupied path is detected without attempting a move onto it.
    EXPECT_EQ(fs.calls, std::vector<std::string>{"moveItem " + hoard + "/A.txt -> /d/A.txt"});
}

}  // namespace
}  // namespace tessik::test
