/*
 * Tests the stash journal file: a write-read round trip, lenient reading, refusal of bad journals
 * through StashJournalError with a reason, how readJournal and StashService treat each refusal,
 * and that writing never replaces an item that is not a regular file. The fixture makes a Desktop
 * holding one Hoard folder, and each case puts its own journal text at the journal path inside it.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "actions/stash_journal_file.h"
#include "actions/stash_service.h"
#include "core/actions/trash_fixture.h"
#include "foundation/atomic_file.h"
#include "support/odd_files.h"

namespace tessik::test {
namespace {

// The journal name the stash service uses, which every case reads and writes.
constexpr std::string_view journalName = StashService::journalFileName;

// A Desktop with one earlier Hoard, whose journal each case replaces.
class JournalFixture : public ::testing::Test {
protected:
    // Initialised in declaration order: temp, then desktop, the hoard inside it, and the journal
    // path inside the hoard.
    JournalFixture()
        : desktop(temp.makeDir("Desktop")),
          hoard(temp.makeDir("Desktop/Desktop Hoard \u2014 1 Dec 2026")),
          journalPath(hoard + "/" + std::string(journalName)) {}

    FileUrl hoardUrl() const { return FileUrl::fromPath(hoard, true); }
    // What a stash reads of a folder on the Desktop.
    std::optional<StashJournalFile> readJournal(const FileUrl& folder) const {
        // The optional is empty when no journal is accepted; a refused journal naming other places
        // still yields a value (see the loop below).
        return FileOperations::system().readJournal(folder, journalName, desktopRoot());
    }
    // The Desktop by its path, not held.
    platform::RealmRoot desktopRoot() const { return platform::RealmRoot::unheld(FileUrl::fromPath(desktop, true)); }
    // Builds file URL text from a percent-encoded path, as the journal stores it.
    std::string url(const std::string& path) const { return "file://" + PathText::percentEncodePath(path); }
    // One item only; the default createdAt has a fraction, showing seconds need not be whole.
    std::string journalText(const std::string& hoardFolder, const std::string& original, const std::string& stashed,
                            const std::string& createdAt = "818856000.5") const {
        return "{\"hoardFolder\":\"" + hoardFolder + "\",\"items\":[{\"originalURL\":\"" + original +
               "\",\"stashedURL\":\"" + stashed + "\"}],\"createdAt\":" + createdAt + "}";
    }
    // A valid journal: the hoard folder URL ends in a slash, and the item moved from the Desktop
    // into the hoard.
    std::string goodText() const {
        return journalText(url(hoard) + "/", url(desktop + "/a.txt"), url(hoard + "/a.txt"));
    }

    TempDir temp;
    std::string desktop, hoard, journalPath;
};

TEST_F(JournalFixture, RoundTripsAndReadsLeniently) {
    StashJournalFile journal{hoardUrl(),
                             {{FileUrl::fromPath(desktop + "/a b.txt"), FileUrl::fromPath(hoard + "/a b.txt")},
                              {FileUrl::fromPath(desktop + "/dir", true), FileUrl::fromPath(hoard + "/dir", true)}},
                             Date(818856000.125)};
    journal.write(hoardUrl(), journalName);
    EXPECT_EQ(StashJournalFile::read(hoardUrl(), journalName), journal);
    EXPECT_EQ(readJournal(hoardUrl()), journal);

    // Keys in any order, unknown keys ignored, a whole number of seconds.
    writeFileAtomically(journalPath, "{\"createdAt\":818856000,\"extra\":[1],\"items\":[{\"stashedURL\":\"" +
                                         url(hoard + "/a.txt") + "\",\"note\":1,\"originalURL\":\"" +
                                         url(desktop + "/a.txt") + "\"}],\"hoardFolder\":\"" + url(hoard) + "\"}");
    StashJournalFile read = StashJournalFile::read(hoardUrl(), journalName);
    EXPECT_EQ(read.createdAt, Date(818856000));
    ASSERT_EQ(read.items.size(), 1u);
    EXPECT_EQ(read.items[0].stashedURL.path(), hoard + "/a.txt");
}

// A number below the smallest double reads as zero. 350 zeros put tiny near 1e-351, far under
// about 4.9e-324, and "0e305" is zero, so each createdAt becomes Date(0). The extra key holds the
// same numbers and is ignored.
TEST_F(JournalFixture, NumbersThatOnceCrashedTheReaderAreRead) {
    const std::string tiny = "0." + std::string(350, '0') + "1";
    for (const std::string& createdAt : {tiny, std::string("0e305"), "-" + tiny}) {
        SCOPED_TRACE(createdAt.substr(0, 20));
        std::string text = journalText(url(hoard), url(desktop + "/a.txt"), url(hoard + "/a.txt"), createdAt);
        // Drops the closing brace so another key can be appended.
        writeFileAtomically(journalPath, text.substr(0, text.size() - 1) + ",\"x\":[" + tiny + ",0e305]}");
        EXPECT_EQ(StashJournalFile::read(hoardUrl(), journalName).createdAt, Date(0));
    }
}

// Each case makes one bad journal and names the text its refusal must contain. "1e400" overflows a
// double, whose largest value is near 1.8e308, and a million open brackets must be refused rather
// than recursed through.
TEST_F(JournalFixture, BadJournalsAreRefusedWithAReason) {
    std::string outside = temp.makeDir("Elsewhere");
    struct Case {
        const char* name;
        std::function<void()> make;
        const char* reason;
    } cases[] = {
        {"a pipe", [&] { ASSERT_EQ(::mkfifo(journalPath.c_str(), 0600), 0); }, "not a regular file"},
        {"a folder", [&] { ASSERT_EQ(::mkdir(journalPath.c_str(), 0700), 0); }, "not a regular file"},
        {"a link to a good journal",
         [&] {
             writeFileAtomically(outside + "/j.json", goodText());
             ASSERT_EQ(::symlink((outside + "/j.json").c_str(), journalPath.c_str()), 0);
         },
         "symbolic link"},
        {"too large",
         [&] {
             writeFileAtomically(journalPath, goodText());
             ASSERT_EQ(::truncate(journalPath.c_str(), StashJournalFile::maximumFileBytes + 1), 0);
         },
         "larger than a journal can be"},
        {"not JSON", [&] { writeFileAtomically(journalPath, "hoard, not json"); }, "not readable"},
        {"not an object", [&] { writeFileAtomically(journalPath, "[]"); }, "not readable"},
        {"no items",
         [&] { writeFileAtomically(journalPath, "{\"hoardFolder\":\"" + url(hoard) + "\",\"createdAt\":1}"); },
         "items"},
        {"a date as text",
         [&] {
             writeFileAtomically(journalPath, journalText(url(hoard), url(desktop + "/a"), url(hoard + "/a"),
                                                          "\"2026-12-13T12:00:00Z\""));
         },
         "createdAt"},
        {"an item without its stashed place",
         [&] {
             writeFileAtomically(journalPath, "{\"hoardFolder\":\"" + url(hoard) +
                                                  "\",\"items\":[{\"originalURL\":\"" + url(desktop + "/a") +
                                                  "\"}],\"createdAt\":1}");
         },
         "stashedURL"},
        {"a date too large for a number",
         [&] { writeFileAtomically(journalPath, journalText(url(hoard), url(desktop + "/a"), url(hoard + "/a"), "1e400")); },
         "not readable"},
        {"a URL of the web",
         [&] { writeFileAtomically(journalPath, journalText(url(hoard), "https://example.com/a", url(hoard + "/a"))); },
         "not a file URL"},
        {"a broken escape",
         [&] { writeFileAtomically(journalPath, journalText(url(hoard), url(desktop) + "/%zz", url(hoard + "/a"))); },
         "not a file URL"},
        {"invalid UTF-8", [&] { writeFileAtomically(journalPath, "{\"hoardFolder\":\"\xff\"}"); }, "not readable"},
        {"nested a million levels deep",
         [&] { writeFileAtomically(journalPath, "{\"extra\":" + std::string(1000000, '[')); },
         "not readable"},
        {"another folder",
         [&] { writeFileAtomically(journalPath, journalText(url(outside), url(desktop + "/a"), url(outside + "/a"))); },
         "another folder"},
        {"an item outside the Hoard",
         [&] { writeFileAtomically(journalPath, journalText(url(hoard), url(desktop + "/a"), url(outside + "/a"))); },
         "outside its folder"},
        {"the Hoard itself as an item",
         [&] { writeFileAtomically(journalPath, journalText(url(hoard), url(desktop + "/a"), url(hoard))); },
         "outside its folder"},
        {"a former place elsewhere",
         [&] { writeFileAtomically(journalPath, journalText(url(hoard), url(outside + "/a"), url(hoard + "/a"))); },
         "outside its folder"},
        {"a way out through \"..\"",
         [&] {
             writeFileAtomically(journalPath,
                                 journalText(url(hoard), url(desktop + "/a"), url(hoard + "/../../Elsewhere/a")));
         },
         "outside its folder"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears whatever the previous case left at the journal path, whether a tree, a pipe or a
        // link.
        removeTree(journalPath);
        ::unlink(journalPath.c_str());
        c.make();
        try {
            StashJournalFile::read(hoardUrl(), journalName);
            ADD_FAILURE() << "read a bad journal";
        } catch (const StashJournalError& error) {
            EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
        }
        // A journal that speaks of other places is never acted on, yet its
        // folder is still recognised as a Hoard; anything else is no journal.
        std::string reason = c.reason;
        // Journals naming another folder or items outside the hoard still mark their folder as a
        // Hoard. Every other refusal leaves it a loose folder, so the Desktop has one stashable
        // item.
        bool speaksOfElsewhere = reason == "another folder" || reason == "outside its folder";
        EXPECT_EQ(readJournal(hoardUrl()).has_value(), speaksOfElsewhere);
        EXPECT_EQ(StashService().stashableCount(FileUrl::fromPath(desktop, true), desktopRoot()),
                  speaksOfElsewhere ? 0 : 1);
    }

    // A Hoard reached through a link is not read through it.
    removeTree(journalPath);
    writeFileAtomically(journalPath, goodText());
    ASSERT_EQ(::symlink(hoard.c_str(), (desktop + "/via link").c_str()), 0);
    EXPECT_THROW(StashJournalFile::read(FileUrl::fromPath(desktop + "/via link"), journalName), StashJournalError);
    EXPECT_TRUE(readJournal(hoardUrl()));
    EXPECT_FALSE(readJournal(FileUrl::fromPath(desktop + "/via link")));
}

// A pipe at the journal name does not stop a stash; reading it must not block. The hoard is
// treated as a loose folder and stashed with the pipe inside, still a pipe.
TEST_F(JournalFixture, AFolderWithABadJournalIsALooseFolderAndNothingHangs) {
    ASSERT_EQ(::mkfifo(journalPath.c_str(), 0600), 0);
    StashService service;
    FileUrl desktopUrl = FileUrl::fromPath(desktop, true);
    EXPECT_EQ(service.stashableCount(desktopUrl, platform::RealmRoot::unheld(desktopUrl)), 1);
    StashOperation operation = service.stash(desktopUrl, platform::RealmRoot::unheld(desktopUrl));
    EXPECT_TRUE(operation.failures.empty());
    ASSERT_EQ(operation.moved.size(), 1u);
    EXPECT_EQ(operation.moved[0].originalURL, hoardUrl());
    // The pipe went along untouched, still a pipe.
    struct stat st {};
    ASSERT_EQ(::lstat((operation.moved[0].stashedURL.path() + "/" + std::string(journalName)).c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// Only a journal replaces a journal: a pipe, a socket, a device, a folder or
// a link at its name is refused and left as it is.
TEST_F(JournalFixture, WritingNeverReplacesWhatIsNotARegularFile) {
    // Kinds the host cannot make are skipped. For each, the write throws FsError and describeItem
    // shows the item unchanged.
    StashJournalFile journal{hoardUrl(), {}, Date(818856000)};
    for (OddFile kind : oddFileKinds()) {
        SCOPED_TRACE(oddFileName(kind));
        removeTree(journalPath);
        removeTree(journalPath + ".nowhere");
        removeTree(journalPath + ".pipe");
        if (!makeOddFile(journalPath, kind)) continue;
        const std::string before = describeItem(journalPath);
        EXPECT_THROW(journal.write(hoardUrl(), journalName), FsError);
        EXPECT_EQ(describeItem(journalPath), before);
    }
    removeTree(journalPath);
    // Writing twice shows a regular journal file can be replaced.
    journal.write(hoardUrl(), journalName);
    journal.write(hoardUrl(), journalName);
    EXPECT_EQ(StashJournalFile::read(hoardUrl(), journalName), journal);
}

}  // namespace
}  // namespace tessik::test
