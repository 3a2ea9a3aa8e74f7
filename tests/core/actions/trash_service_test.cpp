/*
 * Exercises TrashService against the real file system through TrashFixture and, in the
 * TrashServiceRules tests, against FakeFileSystem with chosen FileOperations members replaced by
 * lambdas. Each trash test builds TrashRequest values that carry a URL, a size and an expected
 * FileIdentity, and calls trash with a RealmRoot. It then checks the moved and failures lists of
 * the result and the files left on disk. The round-trip tests pass op.moved straight back into
 * restore, so restore works only from the original and trash URLs that trash recorded.
 * expectListedInTrash checks the files/NAME plus info/NAME.trashinfo layout that a freedesktop
 * file manager reads.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <cstdlib>
#include <regex>
#include <stdexcept>

#include "actions/path_safety.h"
#include "actions/trash_service.h"
#include "foundation/atomic_file.h"
#include "foundation/errors.h"
#include "core/actions/trash_fixture.h"
#include "support/fake_file_system.h"
#include "foundation/text.h"

namespace tessik::test {
namespace {

using Reason = TrashFailure::Reason;

// Percent-decodes a recorded Path value. An invalid encoding is recorded as a test failure, and an
// empty string is returned so that later comparisons fail instead of throwing on an empty
// optional.
std::string decodePath(const std::string& value) {
    auto decoded = PathText::percentDecode(value);
    EXPECT_TRUE(decoded.has_value()) << value;
    return decoded.value_or("");
}

// What a freedesktop file manager does to list a trashed item: find
// info/NAME.trashinfo beside files/NAME and read where it came from.
void expectListedInTrash(const std::string& trashFolder, const TrashedItem& item, const std::string& topdir = {}) {
    // The trash name is the last component of the trash URL, and it is reused to find the matching
    // .trashinfo file.
    std::string name = item.trashURL.lastPathComponent();
    // The item must sit directly inside files/ of the given trash folder, not deeper.
    EXPECT_EQ(item.trashURL.path(), trashFolder + "/files/" + name);
    EXPECT_TRUE(lexists(item.trashURL.path()));
    auto info = readTrashInfo(trashFolder + "/info/" + name + ".trashinfo");
    // ASSERT rather than EXPECT, so that info is never dereferenced when the file could not be
    // read.
    ASSERT_TRUE(info.has_value()) << name;
    EXPECT_EQ(info->group, "[Trash Info]");
    std::string recorded = info->keys["Path"];
    // Percent-encoded: nothing but printable ASCII without spaces.
    for (unsigned char c : recorded) EXPECT_TRUE(c > 0x20 && c < 0x7f) << recorded;
    std::string original = decodePath(recorded);
    // An empty topdir means the home trash, whose Path is absolute. Otherwise Path is relative to
    // the top folder of the volume.
    if (topdir.empty()) {
        // The place the item really was, links in its folder's path resolved.
        char* parent = ::realpath(item.originalURL.deletingLastPathComponent().path().c_str(), nullptr);
        ASSERT_NE(parent, nullptr);
        EXPECT_EQ(original, PathText::join(parent, item.originalURL.lastPathComponent()));
        // realpath called with a null buffer allocates the result with malloc, so it is released
        // with free.
        std::free(parent);
    } else {
        // A volume-trash Path must be relative: joining it to topdir has to give back the original
        // path exactly.
        EXPECT_NE(original.front(), '/');
        EXPECT_EQ(PathText::join(topdir, original), item.originalURL.path());
    }
    // regex_match must match the whole value: a local time as YYYY-MM-DDThh:mm:ss, with no
    // fraction and no zone.
    EXPECT_TRUE(std::regex_match(info->keys["DeletionDate"],
                                 std::regex(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2})")))
        << info->keys["DeletionDate"];
    struct stat st {};
    ASSERT_EQ(::stat((trashFolder + "/info/" + name + ".trashinfo").c_str(), &st), 0);
    // Masking with 0777 drops the file-type and special bits, so the info file must be readable
    // and writable by its owner only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

using TrashRoundTrip = TrashFixture;

// Six kinds of item are each trashed and then restored with one service: a file, a folder, a
// relative link, a dangling link, and two names that need percent encoding.
TEST_F(TrashRoundTrip, EveryKindOfItemGoesAndComesBack) {
    struct Case {
        const char* name;
        // make receives the absolute path. The writeFile cases strip temp.path() and the following
        // slash, because writeFile takes a path relative to the temporary folder.
        std::function<void(const std::string& path)> make;
    } cases[] = {
        {"file.txt", [&](const std::string& p) { temp.writeFile(p.substr(temp.path().size() + 1), "hello"); }},
        {"folder", [&](const std::string& p) {
             // The folder is created implicitly by writing a file two levels below it.
             temp.writeFile(p.substr(temp.path().size() + 1) + "/inner/a.bin", "abc");
         }},
        {"link", [&](const std::string& p) { ASSERT_EQ(::symlink("file.txt", p.c_str()), 0); }},
        {"dangling", [&](const std::string& p) { ASSERT_EQ(::symlink("/nowhere/at/all", p.c_str()), 0); }},
        {"50% off #1 ?.txt", [&](const std::string& p) { temp.writeFile(p.substr(temp.path().size() + 1), "x"); }},
        {"Grüße 東京 é.md", [&](const std::string& p) { temp.writeFile(p.substr(temp.path().size() + 1), "x"); }},
    };
    TrashService service;
    // Cases run in order, and each item is restored before the next case starts. So the relative
    // link made by the third case points at the file.txt that the first case put back.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = realm + "/" + c.name;
        c.make(path);
        // The identity is taken before the move so that the trashed item can be shown to be the
        // same inode, not a copy.
        auto before = TrashService::identity(FileUrl::fromPath(path));
        ASSERT_TRUE(before);

        // The 8192 is the size stated in the request, not a measured one. The test expects it to
        // be echoed back as allocatedSize and in totalBytes, even though the file holds a few
        // bytes.
        auto op = service.trash({request(path, 8192)}, realmRoot());
        // gtest builds the streamed message only when the assertion fails, so failures[0] is read
        // only when that list is non-empty.
        ASSERT_TRUE(op.failures.empty()) << op.failures[0].reason.message();
        ASSERT_EQ(op.moved.size(), 1u);
        EXPECT_EQ(op.moved[0].originalURL, FileUrl::fromPath(path));
        EXPECT_EQ(op.moved[0].allocatedSize, 8192);
        EXPECT_EQ(op.totalBytes(), 8192);
        EXPECT_FALSE(lexists(path));
        expectListedInTrash(homeTrash(), op.moved[0]);
        // The item itself moved: a link stays a link and keeps its target.
        EXPECT_EQ(TrashService::identity(op.moved[0].trashURL)->inode, before->inode);

        // restore reverses exactly the entries that trash reported in op.moved.
        auto back = service.restore(op.moved, held());
        ASSERT_TRUE(back.failures.empty()) << back.failures[0].reason.message();
        EXPECT_EQ(back.restored, op.moved);
        // The whole identity must match after the restore, not only the inode.
        EXPECT_EQ(TrashService::identity(FileUrl::fromPath(path)), before);
        EXPECT_FALSE(lexists(op.moved[0].trashURL.path()));
        // A successful restore also removes the item's .trashinfo, so nothing in the trash still
        // lists it.
        EXPECT_FALSE(lexists(homeTrash() + "/info/" + op.moved[0].trashURL.lastPathComponent() + ".trashinfo"));
    }
    // Once every case has been restored, both trash folders must be empty.
    EXPECT_TRUE(namesIn(homeTrash() + "/files").empty());
    EXPECT_TRUE(namesIn(homeTrash() + "/info").empty());
}

// Two files named report.pdf from different folders are trashed in one batch.
TEST_F(TrashRoundTrip, TwoItemsWithOneNameGetTwoTrashNames) {
    std::string a = temp.writeFile("home/realm/a/report.pdf", "first");
    std::string b = temp.writeFile("home/realm/b/report.pdf", "second");
    TrashService service;
    auto op = service.trash({request(a), request(b)}, realmRoot());
    ASSERT_EQ(op.moved.size(), 2u);
    EXPECT_NE(op.moved[0].trashURL, op.moved[1].trashURL);
    EXPECT_EQ(op.moved[0].trashURL.lastPathComponent(), "report.pdf");
    // The second item gets a counter before its extension: report.pdf becomes report.2.pdf.
    EXPECT_EQ(op.moved[1].trashURL.lastPathComponent(), "report.2.pdf");
    expectListedInTrash(homeTrash(), op.moved[0]);
    expectListedInTrash(homeTrash(), op.moved[1]);

    auto back = service.restore(op.moved, held());
    ASSERT_TRUE(back.failures.empty());
    EXPECT_EQ(readTrashInfo(a).has_value(), true);
    // operator>> reads one whitespace-delimited word, which is enough for these one-word contents.
    std::ifstream fa(a), fb(b);
    std::string sa, sb;
    fa >> sa;
    fb >> sb;
    EXPECT_EQ(sa, "first");
    EXPECT_EQ(sb, "second");
}

TEST_F(TrashRoundTrip, TrashNameTakenByAStrayFileIsSkipped) {
    // A file in files/ without its .trashinfo must neither be replaced nor block the move.
    temp.writeFile("home/.local/share/Trash/files/notes.txt", "stray");
    // info/ exists but holds no notes.txt.trashinfo, so files/notes.txt is a name with no listing.
    temp.makeDir("home/.local/share/Trash/info");
    std::string path = temp.writeFile("home/realm/notes.txt", "mine");
    auto op = TrashService().trash({request(path)}, realmRoot());
    ASSERT_EQ(op.moved.size(), 1u);
    // The occupied name is passed over for the next counter name, and the stray file stays in
    // place.
    EXPECT_EQ(op.moved[0].trashURL.lastPathComponent(), "notes.2.txt");
    // Only the new item gets an info file. The stray one is neither adopted nor given one.
    EXPECT_EQ(namesIn(homeTrash() + "/info"), std::vector<std::string>{"notes.2.txt.trashinfo"});
}

TEST_F(TrashRoundTrip, LongNameIsShortenedInTheTrashAndRestoredWhole) {
    std::string name(120, 'a');
    for (int i = 0; i < 60; ++i) name += "é";  // 240 bytes in all
    std::string path = temp.writeFile("home/realm/" + name, "x");
    auto op = TrashService().trash({request(path)}, realmRoot());
    ASSERT_EQ(op.moved.size(), 1u) << op.failures[0].reason.message();
    std::string trashName = op.moved[0].trashURL.lastPathComponent();
    // The trash name plus ".trashinfo" (10 bytes) must fit in 255 bytes, so the 240-byte name has
    // to be shortened to at most 245 bytes.
    EXPECT_LE(trashName.size() + 10, 255u);
    // The shortening must not cut one of the two-byte é characters in half.
    EXPECT_TRUE(Text::isValidUtf8(trashName));
    expectListedInTrash(homeTrash(), op.moved[0]);
    ASSERT_TRUE(TrashService().restore(op.moved, held()).failures.empty());
    // The restore goes back to the full 240-byte original name, not to the shortened trash name.
    EXPECT_TRUE(lexists(path));
}

TEST_F(TrashRoundTrip, RestoreNeverOverwrites) {
    std::string path = temp.writeFile("home/realm/keep.txt", "old");
    TrashService service;
    auto op = service.trash({request(path)}, realmRoot());
    ASSERT_EQ(op.moved.size(), 1u);

    struct Case {
        const char* what;
        std::function<void()> occupy;
    } cases[] = {
        {"a new file", [&] { temp.writeFile("home/realm/keep.txt", "new"); }},
        {"an empty folder", [&] { temp.makeDir("home/realm/keep.txt"); }},
        {"a dangling link", [&] { ASSERT_EQ(::symlink("/nowhere", path.c_str()), 0); }},
    };
    // Each case puts something at the original path. The restore must then refuse, leave that
    // occupant as it is, and keep the trashed item and its listing.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.occupy();
        auto occupant = TrashService::identity(FileUrl::fromPath(path));
        auto back = service.restore(op.moved, held());
        EXPECT_TRUE(back.restored.empty());
        ASSERT_EQ(back.failures.size(), 1u);
        // A destinationExists failure is reported under the original URL.
        EXPECT_EQ(back.failures[0], (TrashFailure{op.moved[0].originalURL, Reason::destinationExists()}));
        EXPECT_EQ(TrashService::identity(FileUrl::fromPath(path)), occupant);
        EXPECT_TRUE(lexists(op.moved[0].trashURL.path()));
        expectListedInTrash(homeTrash(), op.moved[0]);
        // The kind of the occupant differs from case to case, so both removeTree and unlink are
        // called to clear the path whatever it is.
        removeTree(path);
        ::unlink(path.c_str());
    }
    // After the last occupant is removed, the same entry restores, which shows that three refused
    // attempts left it intact.
    EXPECT_TRUE(service.restore(op.moved, held()).failures.empty());
}

TEST_F(TrashRoundTrip, RestoreAfterTheTrashWasEmptied) {
    std::string path = temp.writeFile("home/realm/gone.txt", "x");
    TrashService service;
    auto op = service.trash({request(path)}, realmRoot());
    ASSERT_EQ(op.moved.size(), 1u);
    // The item is removed from files/ directly, while its .trashinfo remains.
    ASSERT_EQ(::unlink(op.moved[0].trashURL.path().c_str()), 0);
    auto back = service.restore(op.moved, held());
    ASSERT_EQ(back.failures.size(), 1u);
    // A missingFromTrash failure is reported under the trash URL, unlike destinationExists, which
    // uses the original URL.
    EXPECT_EQ(back.failures[0], (TrashFailure{op.moved[0].trashURL, Reason::missingFromTrash()}));
    EXPECT_FALSE(lexists(path));
}

TEST_F(TrashRoundTrip, RestoreIntoAFolderThatIsGoneFailsWithAReason) {
    std::string path = temp.writeFile("home/realm/sub/x.txt", "x");
    TrashService service;
    auto op = service.trash({request(path)}, realmRoot());
    ASSERT_EQ(op.moved.size(), 1u);
    // The parent folder of the original location is removed. The expectations below show that
    // restore does not create it again.
    removeTree(realm + "/sub");
    auto back = service.restore(op.moved, held());
    ASSERT_EQ(back.failures.size(), 1u);
    EXPECT_EQ(back.failures[0].url, op.moved[0].originalURL);
    // The reason is couldNotRestore, and its message names the full original path.
    EXPECT_EQ(back.failures[0].reason.kind(), Reason::Case::couldNotRestore);
    EXPECT_NE(back.failures[0].reason.message().find(realm + "/sub/x.txt"), std::string::npos)
        << back.failures[0].reason.message();
    EXPECT_TRUE(lexists(op.moved[0].trashURL.path()));
}

// Every refusal leaves the item where it was and puts nothing in the Trash.
class TrashRefusals : public TrashFixture {};

// Each case builds a request that the service must refuse with one specific reason, leaving the
// item untouched and the trash empty.
TEST_F(TrashRefusals, EachCheckRefusesWithItsReason) {
    std::string file = temp.writeFile("home/realm/file.txt", "x");
    std::string outside = temp.writeFile("home/elsewhere.txt", "x");
    std::string deleted = temp.writeFile("home/realm/deleted.txt", "x");
    std::string replaced = temp.writeFile("home/realm/replaced.txt", "x");
    std::string linkToFile = temp.symlink("file.txt", "home/realm/link");
    TrashRequest deletedRequest = request(deleted);
    TrashRequest replacedRequest = request(replaced);
    // These three requests capture their identities now, before the files change, so their
    // expected identities describe the old items.
    TrashRequest linkRequest = request(linkToFile);
    ::unlink(deleted.c_str());
    // The new items exist before the old ones go, so they cannot reuse their inodes.
    ASSERT_EQ(::rename(temp.writeFile("home/realm/replaced.new", "new").c_str(), replaced.c_str()), 0);
    ASSERT_EQ(::rename(temp.writeFile("home/realm/link.new", "now a file").c_str(), linkToFile.c_str()), 0);

    // req reads the identity the path has right now, so these cases pass the sameness check and
    // are refused only because of where they are.
    auto req = [&](const std::string& path) {
        return TrashRequest{FileUrl::fromPath(path), 1, TrashService::identity(FileUrl::fromPath(path)).value_or(FileIdentity{})};
    };
    struct Case {
        const char* what;
        TrashRequest request;
        FileUrl root;
        // Where an item is both the authorised root and / or the home folder, the expected reason
        // is protectedLocation, so that check comes before the authorizedRoot one. Trailing
        // slashes and .. must not change the outcome, and realmish shows that inside means whole
        // path components, not a string prefix.
        Reason reason;
    } cases[] = {
        {"outside the realm", req(outside), realmUrl(), Reason::outsideAuthorizedRoot()},
        {"a sibling with the realm's name as prefix", req(temp.writeFile("home/realmish", "x")), realmUrl(),
         Reason::outsideAuthorizedRoot()},
        {"the realm's parent", req(home), realmUrl(), Reason::outsideAuthorizedRoot()},
        {"/ under another root", req("/"), realmUrl(), Reason::outsideAuthorizedRoot()},
        {"/ under the root /", req("/"), FileUrl::fromPath("/"), Reason::protectedLocation()},
        {"the home folder", req(home), FileUrl::fromPath(home), Reason::protectedLocation()},
        {"the home folder with a mark", req(home + "/"), FileUrl::fromPath(home), Reason::protectedLocation()},
        {"the realm root", req(realm), FileUrl::fromPath(realm), Reason::authorizedRoot()},
        {"the realm root, marked, root unmarked", req(realm + "/"), FileUrl::fromPath(realm),
         Reason::authorizedRoot()},
        {"the realm root, unmarked, root marked", req(realm), FileUrl::fromPath(realm + "/"),
         Reason::authorizedRoot()},
        {"the realm root spelled with ..", req(realm + "/sub/.."), FileUrl::fromPath(realm),
         Reason::authorizedRoot()},
        {"an item deleted since review", deletedRequest, realmUrl(), Reason::missingAtReviewedPath()},
        {"an item replaced since review", replacedRequest, realmUrl(), Reason::itemChangedSinceReview()},
        {"a link replaced by a file", linkRequest, realmUrl(), Reason::itemChangedSinceReview()},
    };
    TrashService service;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto before = TrashService::identity(c.request.url);
        // unheld wraps the root of each case for this single call.
        auto op = service.trash({c.request}, platform::RealmRoot::unheld(c.root));
        EXPECT_TRUE(op.moved.empty());
        EXPECT_EQ(op.totalBytes(), 0);
        ASSERT_EQ(op.failures.size(), 1u);
        // The failure carries the standardized request URL, so realm + "/sub/.." is reported as
        // realm itself.
        EXPECT_EQ(op.failures[0], (TrashFailure{c.request.url.standardized(), c.reason}));
        // For the deleted item both identities are empty, and for the others they are unchanged.
        EXPECT_EQ(TrashService::identity(c.request.url), before);
    }
    EXPECT_TRUE(namesIn(homeTrash() + "/files").empty());
    EXPECT_TRUE(namesIn(homeTrash() + "/info").empty());
}

// ext4 gives a file made right after another was deleted the same file
// number: only its birth time shows it is not the file that was reviewed.
TEST_F(TrashRefusals, AFileDeletedAndMadeAgainUnderItsNameIsNotTheReviewedOne) {
    std::string file = temp.writeFile("home/realm/report.pdf", "reviewed");
    const FileUrl url = FileUrl::fromPath(file);
    auto reviewed = TrashService::identity(url);
    ASSERT_TRUE(reviewed);
    // When there is no birth time, inode reuse cannot be told apart, so the test does not apply.
    if (!reviewed->birthSeconds) GTEST_SKIP() << "this file system reports no birth times";
    // File times advance in clock ticks of a few milliseconds.
    ::usleep(30'000);
    ASSERT_EQ(::unlink(file.c_str()), 0);
    temp.writeFile("home/realm/report.pdf", "never reviewed");
    auto now = TrashService::identity(url);
    ASSERT_TRUE(now);

    // The request carries the identity of the deleted file, while the path now holds a new file,
    // possibly with the same inode.
    auto op = TrashService().trash({{url, 1, *reviewed}}, realmRoot());
    EXPECT_TRUE(op.moved.empty());
    ASSERT_EQ(op.failures.size(), 1u);
    EXPECT_EQ(op.failures[0].reason, Reason::itemChangedSinceReview());
    // The new file's content shows that it was neither moved nor replaced.
    EXPECT_EQ(readWholeFile(file), "never reviewed");
    EXPECT_TRUE(namesIn(homeTrash() + "/files").empty());

    // The item as it is now, ticked afresh, goes.
    EXPECT_EQ(TrashService().trash({{url, 1, *now}}, realmRoot()).moved.size(), 1u);
}

TEST_F(TrashRefusals, AVolumeRootIsProtected) {
    std::string vol = realm + "/vol";
    // ScopedTmpfs mounts a new file system at vol, which makes vol a volume root inside the realm.
    ScopedTmpfs tmpfs(vol);
    if (!tmpfs.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here (needs root): " << std::strerror(errno);
    // All three spellings name the same folder, and each one must be refused as a protected
    // location.
    for (const auto& spelling : {vol, vol + "/", vol + "/."}) {
        SCOPED_TRACE(spelling);
        auto op = TrashService().trash({request(spelling)}, realmRoot());
        ASSERT_EQ(op.failures.size(), 1u);
        EXPECT_EQ(op.failures[0].reason, Reason::protectedLocation());
    }
    // The volume root is protected even when it is the authorised root itself.
    auto op = TrashService().trash({request(vol)}, platform::RealmRoot::unheld(FileUrl::fromPath(vol, true)));
    ASSERT_EQ(op.failures.size(), 1u);
    EXPECT_EQ(op.failures[0].reason, Reason::protectedLocation());
    // The volume root survives every attempt.
    EXPECT_TRUE(lexists(vol));
}

// Each case spoils the home trash in one way. trash must then fail with couldNotTrash and a
// message explaining why, and move nothing.
TEST_F(TrashRefusals, UnusableHomeTrashFoldersAreRefusedAndNothingMoves) {
    std::string target = temp.makeDir("target");
    struct Case {
        const char* what;
        std::function<void()> spoil;
        const char* message;
    } cases[] = {
        {"Trash is a link", [&] { ASSERT_EQ(::symlink(target.c_str(), homeTrash().c_str()), 0); }, "symbolic link"},
        {"Trash/files is a link",
         [&] {
             temp.makeDir("home/.local/share/Trash");
             ASSERT_EQ(::symlink(target.c_str(), (homeTrash() + "/files").c_str()), 0);
         },
         "symbolic link"},
        {"Trash/info is a file",
         [&] { temp.writeFile("home/.local/share/Trash/info", "x"); }, "not a folder"},
        {"Trash belongs to someone else",
         [&] {
             temp.makeDir("home/.local/share/Trash");
             ASSERT_EQ(::chown(homeTrash().c_str(), 4242, 4242), 0);
         },
         "does not belong"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Trash may be left over as a folder tree or as a link from the previous case, so both
        // removals run.
        removeTree(homeTrash());
        ::unlink(homeTrash().c_str());
        c.spoil();
        // The item was never moved, so each pass simply rewrites the same file.
        std::string path = temp.writeFile("home/realm/item.txt", "x");
        auto before = TrashService::identity(FileUrl::fromPath(path));
        auto op = TrashService().trash({request(path)}, realmRoot());
        EXPECT_TRUE(op.moved.empty());
        ASSERT_EQ(op.failures.size(), 1u);
        // A failed trash setup is reported as couldNotTrash, and the message text identifies the
        // problem.
        EXPECT_EQ(op.failures[0].reason.kind(), Reason::Case::couldNotTrash);
        EXPECT_NE(op.failures[0].reason.message().find(c.message), std::string::npos)
            << op.failures[0].reason.message();
        EXPECT_EQ(TrashService::identity(FileUrl::fromPath(path)), before);
        // Nothing may reach the folder that the spoiled links point to.
        EXPECT_TRUE(namesIn(target).empty());
    }
}

TEST_F(TrashRefusals, MissingDataHomeIsCreatedPrivately) {
    // Without .local, trash has to create the whole chain down to Trash/files and Trash/info.
    removeTree(home + "/.local");
    std::string path = temp.writeFile("home/realm/a.txt", "x");
    auto op = TrashService().trash({request(path)}, realmRoot());
    ASSERT_EQ(op.moved.size(), 1u) << op.failures[0].reason.message();
    struct stat st {};
    for (const char* folder : {"", "/files", "/info"}) {
        // lstat does not follow links, so each folder must be a real directory with mode exactly
        // 0700.
        ASSERT_EQ(::lstat((homeTrash() + folder).c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
    }
}

TEST_F(TrashRefusals, AnItemSwappedRightAfterItsCheckIsNotKeptInTheTrash) {
    // Another program replaces the item (an editor saving by rename, a folder
    // on the way swapped for a link) between the sameness check and the move.
    std::string path = temp.writeFile("home/realm/draft.txt", "reviewed");
    std::string outside = temp.writeFile("home/outside/draft.txt", "not in the realm");
    struct Case {
        const char* what;
        std::string url;
        std::function<void()> swap;
    } cases[] = {
        {"the item replaced by another file", path,
         [&] { ASSERT_EQ(::rename(temp.writeFile("home/realm/draft.new", "saved").c_str(), path.c_str()), 0); }},
        {"its folder replaced by a link to outside", realm + "/sub/draft.txt",
         [&] {
             ASSERT_EQ(::rename((realm + "/sub").c_str(), (realm + "/sub.old").c_str()), 0);
             ASSERT_EQ(::symlink((home + "/outside").c_str(), (realm + "/sub").c_str()), 0);
         }},
    };
    // The file is created here, after the cases array, whose lambdas only capture paths and run
    // later.
    temp.writeFile("home/realm/sub/draft.txt", "reviewed too");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The request is built before the swap, so it carries the identity of the original item.
        TrashRequest reviewed = request(c.url);
        bool swapped = false;
        std::optional<FileIdentity> afterSwap;
        FileOperations operations = FileOperations::system();
        // The wrapper reads the real identity first. Only on the first call does it perform the
        // swap and record what then stands at the path. It returns the pre-swap identity, so the
        // early sameness check passes and the change has to be caught during the move itself.
        operations.identity = [&, read = operations.identity](const FileUrl& url, const platform::RealmRoot& within) {
            auto identity = read(url, within);
            if (!swapped) {
                swapped = true;
                c.swap();
                afterSwap = FileIdentity::read(FileUrl::fromPath(c.url));
            }
            return identity;
        };
        TrashService service(operations);
        auto op = service.trash({reviewed}, realmRoot());
        ASSERT_TRUE(swapped);
        EXPECT_TRUE(op.moved.empty());
        ASSERT_EQ(op.failures.size(), 1u);
        // The swap is reported as itemChangedSinceReview under the plain request URL.
        EXPECT_EQ(op.failures[0], (TrashFailure{FileUrl::fromPath(c.url), Reason::itemChangedSinceReview()}));
        // What stood there after the swap is back in place, and the Trash holds nothing.
        ASSERT_TRUE(afterSwap);
        // This confirms that the swap really produced a different item.
        EXPECT_NE(*afterSwap, reviewed.expectedIdentity);
        // Whatever was at the path after the swap is in place again, unchanged.
        EXPECT_EQ(TrashService::identity(FileUrl::fromPath(c.url)), afterSwap);
        EXPECT_TRUE(namesIn(homeTrash() + "/files").empty());
        EXPECT_TRUE(namesIn(homeTrash() + "/info").empty());
    }
    // The file outside the realm, reachable through the swapped-in link, is never trashed.
    EXPECT_TRUE(lexists(outside));
}

// The service's own rules, on the in-memory file system.
TEST(TrashServiceRules, BatchOrderDuplicatesAndPlatformFailures) {
    // Four files live under /r in the in-memory file system, so no real files are touched.
    FakeFileSystem fs;
    for (const char* name : {"a", "fails", "locked", "b"}) fs.addFile(std::string("/r/") + name);
    // The fake's own trashItem fails for locked with EACCES.
    fs.failOn("trashItem", "/r/locked", EACCES);
    FileOperations operations = fs.operations();
    // The wrapper throws a runtime_error with an empty message for fails before the fake is
    // reached, and passes every other item through.
    operations.trashItem = [trash = operations.trashItem](const FileUrl& url, const platform::RealmRoot& within,
                                                          const FileIdentity& expected) {
        if (url.lastPathComponent() == "fails") throw std::runtime_error("");
        return trash(url, within, expected);
    };
    TrashService service(operations);
    // The identity is read at the standardized path, so /r/./a gets the same identity as /r/a.
    auto request = [&](const std::string& path, int64_t size) {
        return TrashRequest{FileUrl::fromPath(path), size, fs.identity(PathText::standardize(path)).value()};
    };
    FileUrl root = FileUrl::fromPath("/r", true);
    // /r/./a standardizes to /r/a. It is dropped as a duplicate with no call and no failure, and
    // the first request's size of 10 is kept.
    auto op = service.trash(
        {
            request("/r/a", 10),
            request("/r/./a", 20),  // the same item again: no trace
            request("/r/fails", 30),
            request("/r/locked", 40),
            request("/r/b", 50),
        },
        platform::RealmRoot::unheld(root));
    // The call log holds only the two moves that succeeded, in request order.
    EXPECT_EQ(fs.calls, (std::vector<std::string>{"trashItem /r/a -> /Trash/a", "trashItem /r/b -> /Trash/b"}));
    EXPECT_EQ(op.moved, (std::vector<TrashedItem>{{FileUrl::fromPath("/r/a"), FileUrl::fromPath("/Trash/a"), 10},
                                                  {FileUrl::fromPath("/r/b"), FileUrl::fromPath("/Trash/b"), 50}}));
    // 10 + 50 = 60. Failed and duplicate requests add nothing.
    EXPECT_EQ(op.totalBytes(), 60);
    ASSERT_EQ(op.failures.size(), 2u);
    // An exception with an empty message becomes "Unknown filesystem error", and failures stay in
    // request order.
    EXPECT_EQ(op.failures[0], (TrashFailure{FileUrl::fromPath("/r/fails"), Reason::couldNotTrash("Unknown filesystem error")}));
    // The EACCES from the fake becomes "Permission denied: " followed by the path.
    EXPECT_EQ(op.failures[1].reason, Reason::couldNotTrash("Permission denied: /r/locked"));
    // An empty batch moves nothing and does not throw.
    EXPECT_TRUE(service.trash({}, platform::RealmRoot::unheld(root)).moved.empty());
    EXPECT_EQ(TrashOperation{}.totalBytes(), 0);

    // Put-back reverses the moves through the same operations.
    auto back = service.restore(op.moved, platform::RealmRoot::unheld(root));
    EXPECT_TRUE(back.failures.empty());
    // Every file is back under /r, listed alphabetically, and /Trash is empty.
    EXPECT_EQ(fs.namesIn("/r"), (std::vector<std::string>{"a", "b", "fails", "locked"}));
    EXPECT_TRUE(fs.namesIn("/Trash").empty());
}

TEST(TrashServiceRules, IdentityMustMatchFieldByField) {
    // The three cases after the first each change exactly one field of this identity.
    FileIdentity reviewed{7, 9, FileIdentity::Kind::symbolicLink};
    struct Case {
        FileIdentity now;
        bool moves;
    } cases[] = {
        {reviewed, true},
        {{7, 9, FileIdentity::Kind::file}, false},
        {{8, 9, FileIdentity::Kind::symbolicLink}, false},
        {{7, 10, FileIdentity::Kind::symbolicLink}, false},
    };
    for (const auto& c : cases) {
        FakeFileSystem fs;
        FileOperations operations = fs.operations();
        // The stub makes every identity read return the case's value.
        operations.identity = [&](const FileUrl&, const platform::RealmRoot&) { return std::optional(c.now); };
        // trashItem returns its input URL, so whether an item moves depends only on the identity
        // comparison.
        operations.trashItem = [](const FileUrl& u, const platform::RealmRoot&, const FileIdentity&) { return u; };
        auto op = TrashService(operations).trash({{FileUrl::fromPath("/r/l"), 1, reviewed}},
                                                 platform::RealmRoot::unheld(FileUrl::fromPath("/r")));
        EXPECT_EQ(op.moved.size(), c.moves ? 1u : 0u);
        if (!c.moves) {
            EXPECT_EQ(op.failures.at(0).reason, Reason::itemChangedSinceReview());
        }
    }
}

// A freed file number is handed to the next new item at once: the birth time
// tells them apart where the file system reports one, and only there.
TEST(TrashServiceRules, BirthTimeTellsAnItemMadeAgainFromTheReviewedOne) {
    // born adds the two birth-time fields to the same first three fields as noBirth.
    const FileIdentity born{7, 9, FileIdentity::Kind::file, 1'700'000'000, 250};
    const FileIdentity noBirth{7, 9, FileIdentity::Kind::file};
    struct Case {
        const char* what;
        FileIdentity reviewed, now;
        bool moves;
    } cases[] = {
        {"same birth", born, born, true},
        {"born a moment later", born, {7, 9, FileIdentity::Kind::file, 1'700'000'000, 251}, false},
        {"born a second later", born, {7, 9, FileIdentity::Kind::file, 1'700'000'001, 250}, false},
        {"no birth time now", born, noBirth, true},
        {"reviewed without one", noBirth, born, true},
    };
    // A birth time that differs blocks the move. When either side has no birth time, only the
    // other fields are compared.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The hash is equal in every case, including the unequal ones, so it must ignore the birth
        // time and stay consistent with equality.
        EXPECT_EQ(FileIdentityHash()(c.reviewed), FileIdentityHash()(c.now));
        FakeFileSystem fs;
        FileOperations operations = fs.operations();
        operations.identity = [&](const FileUrl&, const platform::RealmRoot&) { return std::optional(c.now); };
        operations.trashItem = [](const FileUrl& u, const platform::RealmRoot&, const FileIdentity&) { return u; };
        auto op = TrashService(operations).trash({{FileUrl::fromPath("/r/f"), 1, c.reviewed}},
                                                 platform::RealmRoot::unheld(FileUrl::fromPath("/r")));
        EXPECT_EQ(op.moved.size(), c.moves ? 1u : 0u);
        if (!c.moves) {
            EXPECT_EQ(op.failures.at(0).reason, Reason::itemChangedSinceReview());
        }
    }
}

TEST(TrashServiceRules, AnItemThatChangesDuringTheMoveIsReportedAsChanged) {
    FakeFileSystem fs;
    fs.addFile("/r/a");
    FileIdentity reviewed = fs.identity("/r/a").value();
    FileOperations operations = fs.operations();
    // trashItem always throws, simulating a change detected during the move itself.
    operations.trashItem = [](const FileUrl& url, const platform::RealmRoot&, const FileIdentity&) -> FileUrl {
        throw ItemChangedError("changed: " + url.path());
    };
    auto op = TrashService(operations).trash({{FileUrl::fromPath("/r/a"), 1, reviewed}},
                                             platform::RealmRoot::unheld(FileUrl::fromPath("/r")));
    EXPECT_TRUE(op.moved.empty());
    // ItemChangedError is reported as itemChangedSinceReview, not as couldNotTrash, and its
    // message is not kept.
    EXPECT_EQ(op.failures, (std::vector<TrashFailure>{{FileUrl::fromPath("/r/a"), Reason::itemChangedSinceReview()}}));
}

TEST(TrashServiceRules, RestoreUsesUrlsAsGivenAndReportsMoveFailures) {
    FakeFileSystem fs;
    std::vector<std::pair<std::string, std::string>> moves;
    FileOperations operations = fs.operations();
    // rfind with position 0 tests for a prefix, so only /trash/ paths exist. Every original
    // location counts as free, and every trash item as present.
    operations.fileExists = [](const FileUrl& u) { return u.path().rfind("/trash/", 0) == 0; };
    // The stub records each move and throws for bad before recording it.
    operations.restoreFromTrash = [&](const FileUrl& from, const FileUrl& to, const platform::RealmRoot&) {
        if (to.lastPathComponent() == "bad") throw std::runtime_error("");
        moves.emplace_back(from.path(), to.path());
    };
    TrashService service(operations);
    // The original URL still contains .. and is expected to reach restoreFromTrash unchanged.
    TrashedItem ok{FileUrl::fromPath("/r/x/../ok"), FileUrl::fromPath("/trash/ok"), 5};
    TrashedItem bad{FileUrl::fromPath("/r/bad"), FileUrl::fromPath("/trash/bad"), 6};
    auto back = service.restore({ok, bad}, platform::RealmRoot::unheld(FileUrl::fromPath("/r", true)));
    EXPECT_EQ(back.restored, std::vector<TrashedItem>{ok});
    EXPECT_EQ(moves, (std::vector<std::pair<std::string, std::string>>{{"/trash/ok", "/r/x/../ok"}}));
    ASSERT_EQ(back.failures.size(), 1u);
    // A move that throws is reported under the original URL, with couldNotRestore and the fallback
    // message.
    EXPECT_EQ(back.failures[0], (TrashFailure{bad.originalURL, Reason::couldNotRestore("Unknown filesystem error")}));
}

TEST(TrashServiceRules, OwnVolumeRootGivenAsTheRootIsProtectedNotTheRoot) {
    FakeFileSystem fs;
    fs.addFolder("/media/data");
    FileOperations operations = fs.operations();
    // Everything under /media/data belongs to a volume rooted there, and every other path belongs
    // to /.
    operations.volumeRoot = [](const FileUrl& u) {
        return PathText::isInside(u.path(), "/media/data") ? FileUrl::fromPath("/media/data", true)
                                                            : FileUrl::fromPath("/", true);
    };
    FileIdentity id = fs.identity("/media/data").value();
    FileUrl root = FileUrl::fromPath("/media/data", true);
    // Both requests reuse one identity. The refusals come from location checks, which happen
    // before identity matters.
    auto op = TrashService(operations).trash({{root, 1, id}, {FileUrl::fromPath("/media"), 1, id}},
                                             platform::RealmRoot::unheld(root));
    ASSERT_EQ(op.failures.size(), 2u);
    EXPECT_EQ(op.failures[0].reason, Reason::protectedLocation());
    EXPECT_EQ(op.failures[1].reason, Reason::outsideAuthorizedRoot());
    // No call reaches trashItem, so both refusals happen before any move.
    EXPECT_TRUE(fs.calls.empty());
}

}  // namespace
}  // namespace tessik::test
