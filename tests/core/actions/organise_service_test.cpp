/*
 * Tests the organise service, which plans how the loose items directly inside a realm are grouped
 * by kind into category folders and then applies that plan by moving each item into its folder.
 * Each fixture test builds a realm under a temporary home, calls plan, then apply with a realm
 * root, and checks the returned moves, failures and created folders, the tree on disk and the
 * journal written into the realm. The fixed clock from organiseOperations makes the journal's
 * createdAt predictable, and tests swap single operations to inject failures. The last two tests
 * repeat the flow on an in-memory file system and check the default folder names.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

#include "actions/organise_defaults.h"
#include "actions/organise_service.h"
#include "actions/path_safety.h"
#include "actions/stash_service.h"
#include "core/actions/file_tree.h"
#include "core/actions/trash_fixture.h"
#include "foundation/atomic_file.h"
#include "foundation/errors.h"
#include "scan/metadata_reader.h"
#include "support/fake_file_system.h"

namespace tessik::test {
namespace {

using Reason = StashFailure::Reason;
using Move = OrganisePlan::CategoryMove;

// The instant the organise clock reports in every test here; the first test's journal records it
// as createdAt 818856000.
constexpr Date december13 = Date(818856000.0);

// The real operations with a fixed clock; a test swaps any of them.
FileOperations organiseOperations() {
    // Starting from the system operations means only the clock is replaced, so every other call
    // reaches the real disk under the temporary folder.
    FileOperations operations = FileOperations::system();
    operations.now = [] { return december13; };
    return operations;
}

// A realm inside a home folder inside a temporary folder.
class OrganiseFixture : public ::testing::Test {
protected:
    // Members start in declaration order: temp first, so makeDir can run, then home and realm
    // inside it, then homeEnv, which sets HOME to this home. Reordering the fields below would
    // break this.
    OrganiseFixture() : home(temp.makeDir("home")), realm(temp.makeDir("home/realm")), homeEnv("HOME", home) {}

    // The folder flag matters for equality: plan.realm and run.hoardFolder are compared with this
    // folder URL.
    FileUrl realmUrl() const { return FileUrl::fromPath(realm, true); }
    // The realm by its path, not held.
    platform::RealmRoot realmRoot() const { return platform::RealmRoot::unheld(realmUrl()); }
    // The realm held, as the application holds it for a put-back.
    platform::RealmRoot held() const { return platform::RealmRoot::hold(realmUrl(), std::nullopt); }
    // Pass true for folders such as Tool.app, since the service reports bundle and folder items as
    // folder URLs and a file URL would not compare equal.
    FileUrl file(const std::string& name, bool folder = false) const {
        return FileUrl::fromPath(realm + "/" + name, folder);
    }
    // Returns the written path, which the screenshot-mark test uses to set an attribute on the new
    // file.
    std::string write(const std::string& name, const std::string& contents = "x") const {
        return temp.writeFile("home/realm/" + name, contents);
    }

    // Declared before home and realm because the constructor makes both inside it.
    TempDir temp;
    std::string home, realm;
    ScopedEnv homeEnv;
};

// The category moves come out in the order of the defaults table, and each move's files are sorted
// by name. "A.png" precedes "b.png" because upper case sorts first. .DS_Store and the plain folder
// Projects are not planned.
TEST_F(OrganiseFixture, FilesTheExampleFolderAndPutsItBackExactly) {
    write("b.png", "bb");
    write("A.png", "AAA");
    write("notes.txt", "notes");
    write(".DS_Store", "ds");
    write("Projects/plan.md", "plan");
    write("Tool.app/Contents/Info.plist", "<plist/>");
    write("README", "readme!");
    // A snapshot to compare with after planning and again after the put-back.
    FileTree before = listTree(realm);
    OrganiseService service = OrganiseService(organiseOperations());

    // The empty braces give no folder-name overrides, so every kind uses its default name.
    OrganisePlan plan = service.plan(realmUrl(), realmRoot(), {});
    EXPECT_EQ(plan.realm, realmUrl());
    // totalBytes sums the file contents: Images is 3 ("AAA") + 2 ("bb") = 5, notes.txt is 5,
    // README is 7, and the Tool.app bundle counts 0.
    EXPECT_EQ(plan.moves, (std::vector<Move>{
                              {FileKind::image, "Images", {file("A.png"), file("b.png")}, 5},
                              {FileKind::document, "Documents", {file("notes.txt")}, 5},
                              {FileKind::application, "Apps", {file("Tool.app", true)}, 0},
                              {FileKind::other, "Bits and Bobs", {file("README")}, 7},
                          }));
    // Planning only looks.
    EXPECT_EQ(listTree(realm), before);

    StashOperation run = service.apply(plan, realmRoot());
    EXPECT_TRUE(run.failures.empty());
    // Organising files items in place, so the result's folder is the realm itself rather than a
    // new hoard.
    EXPECT_EQ(run.hoardFolder, realmUrl());
    EXPECT_EQ(run.moved, (std::vector<StashedItem>{
                             {file("A.png"), file("Images/A.png")},
                             {file("b.png"), file("Images/b.png")},
                             {file("notes.txt"), file("Documents/notes.txt")},
                             {file("Tool.app", true), file("Apps/Tool.app", true)},
                             {file("README"), file("Bits and Bobs/README")},
                         }));
    // Besides the four category folders, only the journal is new; .DS_Store and Projects stay
    // where they were.
    EXPECT_EQ(namesIn(realm), (std::vector<std::string>{".DS_Store", ".varneth-organise.json", "Apps",
                                                        "Bits and Bobs", "Documents", "Images", "Projects"}));
    // The bundle moved whole: its inner file keeps mode 644 and its contents.
    EXPECT_EQ(listTree(realm)["Apps/Tool.app/Contents/Info.plist"], "644 file <plist/>");

    // The journal's JSON escapes each slash as \/, so the expected text rewrites every '/' of the
    // realm path. A realm "/tmp/x" becomes file:\/\/\/tmp\/x.
    std::string base = "file:\\/\\/";
    for (char c : realm) base += c == '/' ? std::string("\\/") : std::string(1, c);
    // Builds one items entry with the original and stashed URLs, both escaped like base.
    auto item = [&](const std::string& from, const std::string& to) {
        return "{\"originalURL\":\"" + base + "\\/" + from + "\",\"stashedURL\":\"" + base + "\\/" + to + "\"}";
    };
    // Key order is hoardFolder, items, createdAt, createdFolders. The space in "Bits and Bobs" is
    // percent-encoded as %20, folder URLs end in an escaped slash, and createdAt is the fixed
    // clock's whole number.
    EXPECT_EQ(readWholeFile(realm + "/.varneth-organise.json"),
              "{\"hoardFolder\":\"" + base + "\\/\",\"items\":[" + item("A.png", "Images\\/A.png") + "," +
                  item("b.png", "Images\\/b.png") + "," + item("notes.txt", "Documents\\/notes.txt") + "," +
                  item("Tool.app\\/", "Apps\\/Tool.app\\/") + "," + item("README", "Bits%20and%20Bobs\\/README") +
                  "],\"createdAt\":818856000,\"createdFolders\":[\"" + base + "\\/Images\\/\",\"" + base +
                  "\\/Documents\\/\",\"" + base + "\\/Apps\\/\",\"" + base + "\\/Bits%20and%20Bobs\\/\"]}");
    // The created folders are listed in the order of the moves that made them.
    EXPECT_EQ(run.createdFolders, (std::vector<FileUrl>{file("Images", true), file("Documents", true), file("Apps", true),
                                                        file("Bits and Bobs", true)}));

    // A second plan skips the category folders and sees only newcomers.
    EXPECT_TRUE(service.plan(realmUrl(), realmRoot(), {}).moves.empty());
    // The category folders are not planned, so the only new move is this 4-byte file ("%PDF") into
    // PDFs.
    write("late.pdf", "%PDF");
    EXPECT_EQ(service.plan(realmUrl(), realmRoot(), {}).moves,
              (std::vector<Move>{{FileKind::pdf, "PDFs", {file("late.pdf")}, 4}}));
    // Removed so the put-back comparison with the first snapshot still holds.
    ASSERT_EQ(::unlink((realm + "/late.pdf").c_str()), 0);

    // The stash service's put-back undoes the run and takes away the folders
    // it made once they are empty; a folder the user has put something in
    // since stays, and the journal stays.
    write("Documents/mine.txt", "the user's own");
    StashService stash;
    // The put-back uses the held root, as the application does for a put-back.
    StashRestoreOperation restored = stash.restore(run.moved, held());
    EXPECT_TRUE(restored.failures.empty());
    EXPECT_EQ(restored.restored, run.moved);
    // removeEmptyFolders returns the created folders it left in place. Here only Documents
    // remains, because it holds mine.txt.
    EXPECT_EQ(stash.removeEmptyFolders(run.createdFolders, held()), (std::vector<FileUrl>{file("Documents", true)}));
    // Leaving out Documents and the journal, the realm is again exactly the first snapshot.
    EXPECT_EQ(withoutTop(listTree(realm), {"Documents", ".varneth-organise.json"}), before);
    EXPECT_EQ(namesIn(realm + "/Documents"), (std::vector<std::string>{"mine.txt"}));
}

// Images already exists, so a.png joins it and only PDFs and Documents are made and recorded.
TEST_F(OrganiseFixture, APutBackRemovesOnlyTheEmptyFoldersTheRunMade) {
    write("a.png", "1");
    write("b.pdf", "2");
    write("c.txt", "3");
    temp.makeDir("home/realm/Images");  // there before the run: not the run's to take away
    OrganiseService service = OrganiseService(organiseOperations());
    StashOperation run = service.apply(service.plan(realmUrl(), realmRoot(), {}),
                                       realmRoot());
    ASSERT_TRUE(run.failures.empty());
    // PDFs comes before Documents because that is their order in the defaults table.
    EXPECT_EQ(run.createdFolders, (std::vector<FileUrl>{file("PDFs", true), file("Documents", true)}));
    // A journal written before folders were recorded names none, and leaves
    // the folders as they were.
    const StashJournalFile journal = StashJournalFile::read(realmUrl(), OrganiseDefaults::journalFileName);
    EXPECT_EQ(journal.createdFolders, run.createdFolders);
    // Clearing the list drops the createdFolders key from the encoding. Decoding text without the
    // key gives an empty list, so a put-back from such a journal removes no folders.
    StashJournalFile old = journal;
    old.createdFolders.clear();
    EXPECT_EQ(old.encode().find("createdFolders"), std::string::npos);
    EXPECT_TRUE(StashJournalFile::decode(old.encode()).createdFolders.empty());

    // PDFs now holds something it did not get from the run, so it must stay.
    write("PDFs/new.pdf", "arrived since");
    StashService stash;
    EXPECT_TRUE(stash.restore(run.moved, held()).failures.empty());
    // A made folder turned into a link to a folder is not followed or removed.
    ASSERT_EQ(::rename((realm + "/Documents").c_str(), (realm + "/Moved").c_str()), 0);
    ASSERT_EQ(::symlink((realm + "/Moved").c_str(), (realm + "/Documents").c_str()), 0);
    // Both folders are reported as left in place: PDFs for its new file and Documents because it
    // is a link. The link's target, Moved, also survives.
    EXPECT_EQ(stash.removeEmptyFolders(run.createdFolders, held()),
              (std::vector<FileUrl>{file("PDFs", true), file("Documents", true)}));
    // Images stays because it was there before the run, and the three files are back at the top.
    EXPECT_EQ(namesIn(realm), (std::vector<std::string>{".varneth-organise.json", "Documents", "Images", "Moved", "PDFs",
                                                        "a.png", "b.pdf", "c.txt"}));
}

// With image overridden to "Pictures", the file named "Pictures" is not planned, while the file
// named "Images", now no folder's name, goes to Bits and Bobs. Items with a Hoard name are
// skipped. The folder "Screenshot 1" counts 0 bytes, so the screenshot total is 1 ("s"). "now just
// a file" is 15 bytes.
TEST_F(OrganiseFixture, OverridesHoardsAndScreenshotsWhenPlanning) {
    write("x.png", "1234");
    write("Pictures", "a file that bears the chosen name");
    write("Images", "now just a file");
    write("Screenshot 2026-12-13 at 10.00.00.png", "s");
    write("Old Hoard \u2014 1 Jan 2020.txt", "h");
    write("Desktop Hoard \u2014 2 Jan 2020/inside.txt", "h");
    temp.makeDir("home/realm/Screenshot 1");
    OrganiseService service = OrganiseService(organiseOperations());
    // The override map replaces the image kind's folder name for this plan only.
    OrganisePlan plan = service.plan(realmUrl(), realmRoot(), {{FileKind::image, "Pictures"}});
    EXPECT_EQ(plan.moves,
              (std::vector<Move>{
                  {FileKind::screenshot, "Screenshots",
                   {file("Screenshot 1", true), file("Screenshot 2026-12-13 at 10.00.00.png")}, 1},
                  {FileKind::image, "Pictures", {file("x.png")}, 4},
                  {FileKind::other, "Bits and Bobs", {file("Images")}, 15},
              }));
}

// Runs only where user extended attributes can be set. The screen-capture attribute outranks the
// name: capture.mov and the folder Captured become screenshots, and "Screenshot 1.png", marked
// false, stays an image.
TEST_F(OrganiseFixture, AScreenshotMarkOnTheItemDecidesOverItsName) {
    if (!supportsUserXattrs(realm)) GTEST_SKIP() << "the file system under " << realm << " refuses user. attributes";
    // The attribute values are XML property lists holding true and false.
    const std::string yes = "<?xml version=\"1.0\"?>\n<plist version=\"1.0\">\n<true/>\n</plist>\n";
    const std::string no = "<?xml version=\"1.0\"?>\n<plist version=\"1.0\">\n<false/>\n</plist>\n";
    auto mark = [](const std::string& path, const std::string& value) {
        // lsetxattr sets the attribute on the named item itself and would not follow a link.
        ASSERT_EQ(::lsetxattr(path.c_str(), MetadataReader::screenCaptureAttribute, value.data(), value.size(), 0), 0);
    };
    mark(write("capture.mov", "mov"), yes);
    mark(write("Screenshot 1.png", "png"), no);
    mark(temp.makeDir("home/realm/Captured"), yes);
    // A link is filed by its name, whatever its target says.
    ASSERT_EQ(::symlink("capture.mov", (realm + "/linked.mov").c_str()), 0);
    // linked.mov is planned as video by its name. Its 11 bytes are the link's own size, the length
    // of its target text "capture.mov", not the size of capture.mov.
    OrganisePlan plan = OrganiseService(organiseOperations()).plan(realmUrl(), held(), {});
    EXPECT_EQ(plan.moves, (std::vector<Move>{
                              {FileKind::screenshot, "Screenshots", {file("Captured", true), file("capture.mov")}, 3},
                              {FileKind::image, "Images", {file("Screenshot 1.png")}, 3},
                              {FileKind::video, "Video", {file("linked.mov")}, 11},
                          }));
}

// An Images folder that already exists is used as the destination. A.png clashes with the file
// there and is reported as destinationExists, while b.png moves. Both A.png files keep their
// contents.
TEST_F(OrganiseFixture, AnExistingDestinationIsUsedAndNothingIsOverwritten) {
    write("A.png", "new A");
    write("b.png", "b");
    write("Images/A.png", "old A");
    OrganiseService service = OrganiseService(organiseOperations());
    OrganisePlan plan = service.plan(realmUrl(), realmRoot(), {});
    ASSERT_EQ(plan.moves.size(), 1u);
    StashOperation run = service.apply(plan, realmRoot());
    EXPECT_EQ(run.moved, (std::vector<StashedItem>{{file("b.png"), file("Images/b.png")}}));
    EXPECT_EQ(run.failures, (std::vector<StashFailure>{{file("A.png"), Reason::destinationExists()}}));
    EXPECT_EQ(readWholeFile(realm + "/A.png"), "new A");
    EXPECT_EQ(readWholeFile(realm + "/Images/A.png"), "old A");
}

// Planning keeps any override name as given. Apply refuses each planned file with a "not usable"
// couldNotStash failure and changes nothing under home: "." and "..", names holding '/' or a NUL,
// the empty name, and 300 bytes. The case after the loop shows 255 bytes is accepted.
TEST_F(OrganiseFixture, UnusableFolderNamesMoveNothing) {
    write("a.png", "a");
    write("b.png", "b");
    FileTree before = listTree(home);
    OrganiseService service = OrganiseService(organiseOperations());
    // The three-argument constructor keeps the embedded NUL, making a 3-byte name.
    const std::string names[] = {"..", ".", "a/b", "/", "", std::string(300, 'n'), std::string("a\0b", 3)};
    for (const auto& name : names) {
        // Long names are traced by their byte count instead of being printed.
        SCOPED_TRACE(name.size() > 20 ? std::to_string(name.size()) + " bytes" : "\"" + name + "\"");
        OrganisePlan plan = service.plan(realmUrl(), realmRoot(), {{FileKind::image, name}});
        ASSERT_EQ(plan.moves.size(), 1u);
        EXPECT_EQ(plan.moves[0].destinationFolderName, name);
        StashOperation run = service.apply(plan, realmRoot());
        EXPECT_EQ(run.hoardFolder, realmUrl());
        EXPECT_TRUE(run.moved.empty());
        // One failure for each of the two planned images.
        ASSERT_EQ(run.failures.size(), 2u);
        for (const auto& failure : run.failures) {
            EXPECT_EQ(failure.reason.kind(), Reason::Case::couldNotStash);
            EXPECT_NE(failure.reason.message().find("not usable"), std::string::npos);
        }
        EXPECT_EQ(listTree(home), before);
    }
    // The longest usable name is fine.
    OrganisePlan plan = service.plan(realmUrl(), realmRoot(), {{FileKind::image, std::string(255, 'n')}});
    EXPECT_EQ(service.apply(plan, realmRoot()).moved.size(), 2u);
}

// Images is a link to a folder outside the realm, and Documents is a relative link to the realm's
// own Inner folder. Both destinations are refused as symbolic links, nothing moves, and no journal
// is written.
TEST_F(OrganiseFixture, ADestinationThatIsALinkIsRefused) {
    write("a.png", "a");
    std::string outside = temp.makeDir("home/outside");
    temp.symlink(outside, "home/realm/Images");
    temp.symlink("Inner", "home/realm/Documents");
    write("Inner/keep.txt", "k");
    write("notes.txt", "n");
    FileTree before = listTree(home);
    OrganiseService service = OrganiseService(organiseOperations());
    OrganisePlan plan = service.plan(realmUrl(), realmRoot(), {});
    // Inner is a plain folder and is not planned; only a.png and notes.txt are.
    ASSERT_EQ(plan.moves.size(), 2u);
    StashOperation run = service.apply(plan, realmRoot());
    EXPECT_TRUE(run.moved.empty());
    ASSERT_EQ(run.failures.size(), 2u);
    EXPECT_EQ(run.failures[0].url, file("a.png"));
    EXPECT_EQ(run.failures[1].url, file("notes.txt"));
    for (const auto& failure : run.failures)
        EXPECT_NE(failure.reason.message().find("symbolic link"), std::string::npos) << failure.reason.message();
    EXPECT_EQ(listTree(home), before);
    EXPECT_FALSE(lexists(realm + "/.varneth-organise.json"));
}

// Apply checks each planned path again. sub/f.png is not directly inside the realm, so the plan
// lists only the five top-level images.
TEST_F(OrganiseFixture, EachPlannedFileIsCheckedAgainWhenApplied) {
    for (const char* name : {"a.png", "b.png", "c.png", "d.png", "e.png"}) write(name, name);
    std::string secret = temp.writeFile("home/outside/secret.png", "secret");
    temp.writeFile("home/realm/sub/f.png", "f");
    OrganiseService service = OrganiseService(organiseOperations());
    OrganisePlan plan = service.plan(realmUrl(), realmRoot(), {});
    ASSERT_EQ(plan.moves.size(), 1u);
    ASSERT_EQ(plan.moves[0].files.size(), 5u);

    // Meanwhile: one file went, one became a link out of the realm, one a
    // dangling link, one a link to a file inside; and the plan was tampered with.
    ASSERT_EQ(::unlink((realm + "/a.png").c_str()), 0);
    ASSERT_EQ(::unlink((realm + "/b.png").c_str()), 0);
    ASSERT_EQ(::symlink(secret.c_str(), (realm + "/b.png").c_str()), 0);
    ASSERT_EQ(::unlink((realm + "/c.png").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere.png", (realm + "/c.png").c_str()), 0);
    ASSERT_EQ(::unlink((realm + "/d.png").c_str()), 0);
    ASSERT_EQ(::symlink("e.png", (realm + "/d.png").c_str()), 0);
    plan.moves[0].files.push_back(FileUrl::fromPath(secret));
    plan.moves[0].files.push_back(file("sub/f.png"));
    // This path begins with the realm's text, but its ".." parts lead to the outside secret, and
    // it is refused as not directly inside.
    plan.moves[0].files.push_back(FileUrl::fromPath(realm + "/sub/../../outside/secret.png"));
    plan.moves[0].files.push_back(realmUrl());
    FileTree outsideBefore = listTree(home + "/outside");

    StashOperation run = service.apply(plan, realmRoot());
    // d.png is now a link to e.png inside the realm, so both are moved.
    EXPECT_EQ(run.moved, (std::vector<StashedItem>{{file("d.png"), file("Images/d.png")},
                                                   {file("e.png"), file("Images/e.png")}}));
    // Failures keep the order of the plan's file list: first the original files, then the four
    // appended ones.
    std::vector<std::pair<std::string, std::string>> refused;
    for (const auto& failure : run.failures) {
        EXPECT_EQ(failure.reason.kind(), Reason::Case::couldNotStash);
        refused.push_back({failure.url.path(), failure.reason.message()});
    }
    const std::string notInside = "The item is not directly inside the folder being organised.";
    const std::string linkOut = "The item is a link to a place outside the folder being organised.";
    EXPECT_EQ(refused, (std::vector<std::pair<std::string, std::string>>{
                           {realm + "/a.png", "The item is no longer there."},
                           {realm + "/b.png", linkOut},
                           {realm + "/c.png", linkOut},
                           {secret, notInside},
                           {realm + "/sub/f.png", notInside},
                           {realm + "/sub/../../outside/secret.png", notInside},
                           {realm, notInside},
                       }));
    // No failure path touched the outside folder or the nested file.
    EXPECT_EQ(listTree(home + "/outside"), outsideBefore);
    EXPECT_EQ(readWholeFile(realm + "/sub/f.png"), "f");
}

// Each refusal is checked against apply, not just plan, by adding a move to a plan that came back
// empty.
TEST_F(OrganiseFixture, UnauthorisedProtectedAndEmptyRuns) {
    write("a.png", "a");
    std::string other = temp.makeDir("other");
    FileUrl otherUrl = FileUrl::fromPath(other, true);
    FileUrl homeUrl = FileUrl::fromPath(home, true);
    OrganiseService service = OrganiseService(organiseOperations());
    FileTree before = listTree(temp.path());

    // Outside the root: an empty plan, and a refusal when applied anyway.
    OrganisePlan outside = service.plan(realmUrl(), platform::RealmRoot::unheld(otherUrl), {});
    // The plan for a realm outside the given root has no moves.
    EXPECT_EQ(outside, (OrganisePlan{realmUrl(), {}}));
    outside.moves.push_back({FileKind::image, "Images", {file("a.png")}, 1});
    StashOperation run = service.apply(outside, platform::RealmRoot::unheld(otherUrl));
    // When the realm itself is refused, there is no result folder, and the single failure names
    // the realm.
    EXPECT_FALSE(run.hoardFolder);
    EXPECT_EQ(run.failures, (std::vector<StashFailure>{{realmUrl(), Reason::outsideAuthorizedRoot()}}));

    // The home folder is never organised.
    OrganisePlan protectedPlan = service.plan(homeUrl, platform::RealmRoot::unheld(homeUrl), {});
    EXPECT_TRUE(protectedPlan.moves.empty());
    protectedPlan.moves.push_back({FileKind::image, "Images", {file("a.png")}, 1});
    run = service.apply(protectedPlan, platform::RealmRoot::unheld(homeUrl));
    EXPECT_FALSE(run.hoardFolder);
    EXPECT_EQ(run.failures, (std::vector<StashFailure>{{homeUrl, Reason::protectedLocation()}}));

    // A folder that cannot be listed has nothing to organise.
    FileUrl gone = FileUrl::fromPath(realm + "/gone/./", true);
    // The "./" is normalised away in the plan's realm even though the folder cannot be listed.
    EXPECT_EQ(service.plan(gone, realmRoot(), {}), (OrganisePlan{FileUrl::fromPath(realm + "/gone", true), {}}));

    // A plan without moves does nothing at all.
    run = service.apply(OrganisePlan{realmUrl(), {}}, realmRoot());
    EXPECT_FALSE(run.hoardFolder);
    EXPECT_TRUE(run.moved.empty());
    EXPECT_TRUE(run.failures.empty());
    EXPECT_EQ(listTree(temp.path()), before);
}

// Each failure stays with the files it hits, and the rest of the run goes on. The failures are
// appended in the plan's category order.
TEST_F(OrganiseFixture, FailuresAreRecordsAndTheRestGoesOn) {
    write("a.png", "a");
    write("n.txt", "n");
    write("z.zzz", "z");

    // A destination that cannot be made fails its own files only.
    FileOperations functions = organiseOperations();
    // Wraps the real createDirectory captured by value, so only Images fails and the other folders
    // are still made.
    functions.createDirectory = [make = functions.createDirectory](const FileUrl& folder,
                                                                   const platform::RealmRoot& within) {
        // The test expects this empty message to surface as "Unknown filesystem error".
        if (folder.lastPathComponent() == "Images") throw std::runtime_error("");
        make(folder, within);
    };
    functions.moveItem = [move = functions.moveItem](const FileUrl& from, const FileUrl& to,
                                                     const platform::RealmRoot& within) {
        if (from.lastPathComponent() == "z.zzz") throw FsError::posix(EXDEV, from.path());
        move(from, to, within);
    };
    // Every size lookup throws, yet planning still lists all three moves, each with zero bytes.
    functions.fileSize = [](const ListedItem&) -> int64_t { throw std::runtime_error("no size"); };
    OrganiseService service = OrganiseService(functions);
    OrganisePlan plan = service.plan(realmUrl(), realmRoot(), {});
    ASSERT_EQ(plan.moves.size(), 3u);
    EXPECT_EQ(plan.moves[0].totalBytes, 0);
    StashOperation run = service.apply(plan, realmRoot());
    EXPECT_EQ(run.hoardFolder, realmUrl());
    EXPECT_EQ(run.moved, (std::vector<StashedItem>{{file("n.txt"), file("Documents/n.txt")}}));
    EXPECT_EQ(run.failures,
              (std::vector<StashFailure>{
                  {file("a.png"), Reason::couldNotStash("Unknown filesystem error")},
                  {file("z.zzz"), Reason::couldNotStash(FsError::posix(EXDEV, realm + "/z.zzz").description())},
              }));
    // Puts n.txt back and deletes the journal, so the next two runs start from the same files and
    // the old plan stays valid.
    ASSERT_EQ(::rename((realm + "/Documents/n.txt").c_str(), (realm + "/n.txt").c_str()), 0);
    ASSERT_EQ(::unlink((realm + "/.varneth-organise.json").c_str()), 0);

    // Every move fails: the realm is still the result's folder, and no journal.
    functions = organiseOperations();
    functions.moveItem = [](const FileUrl&, const FileUrl&, const platform::RealmRoot&) {
        throw std::runtime_error("stuck");
    };
    run = OrganiseService(functions).apply(plan, realmRoot());
    EXPECT_EQ(run.hoardFolder, realmUrl());
    EXPECT_TRUE(run.moved.empty());
    EXPECT_EQ(run.failures.size(), 3u);
    EXPECT_FALSE(lexists(realm + "/.varneth-organise.json"));

    // The journal fails: one more failure, the moves stand.
    functions = organiseOperations();
    // Only the journal write fails. The three moves stand, and one couldNotWriteJournal failure
    // names the realm.
    functions.writeJournal = [](const StashJournalFile&, const FileUrl& folder, std::string_view,
                                const platform::RealmRoot&) {
        throw FsError::posix(ENOSPC, folder.path());
    };
    run = OrganiseService(functions).apply(plan, realmRoot());
    EXPECT_EQ(run.moved.size(), 3u);
    EXPECT_EQ(run.failures, (std::vector<StashFailure>{{realmUrl(), Reason::couldNotWriteJournal(
                                                                         FsError::posix(ENOSPC, realm).description())}}));
    EXPECT_EQ(readWholeFile(realm + "/Bits and Bobs/z.zzz"), "z");
}

// The same rules run on an in-memory file system. Its recorded calls show what apply did, and
// failOn makes the move of b.png fail with EACCES.
TEST(OrganiseServiceRules, PlanAndApplyOnTheInMemoryFileSystem) {
    FakeFileSystem fs;
    fs.addFile("/r/b.png", 2);
    fs.addFile("/r/Screenshot 1.png", 3, true);
    fs.addFile("/r/a.png", 4);
    fs.addFile("/r/.DS_Store", 5);
    fs.addFolder("/r/Projects");
    fs.addFolder("/r/Images");
    fs.addLink("/r/away.png", "/elsewhere/x.png");
    fs.addFile("/elsewhere/x.png");
    fs.failOn("moveItem", "/r/b.png", EACCES);
    OrganiseService service(fs.operations());
    FileUrl realm = FileUrl::fromPath("/r", true);
    auto file = [](const std::string& path) { return FileUrl::fromPath(path); };
    // Folders are never filed; the link is planned by its name.

    OrganisePlan plan = service.plan(realm, platform::RealmRoot::unheld(realm), {{FileKind::image, "Pictures"}});
    // Images here is a folder, not a file, so it is neither filed nor renamed. The Pictures total
    // is 4 + 2 = 6, with the link away.png counting 0.
    EXPECT_EQ(plan.moves, (std::vector<Move>{
                              {FileKind::screenshot, "Screenshots", {file("/r/Screenshot 1.png")}, 3},
                              {FileKind::image, "Pictures", {file("/r/a.png"), file("/r/away.png"), file("/r/b.png")}, 6},
                          }));
    // Planning records no calls on the in-memory file system.
    EXPECT_TRUE(fs.calls.empty());

    StashOperation run = service.apply(plan, platform::RealmRoot::unheld(realm));
    EXPECT_EQ(run.moved, (std::vector<StashedItem>{
                             {file("/r/Screenshot 1.png"), file("/r/Screenshots/Screenshot 1.png")},
                             {file("/r/a.png"), file("/r/Pictures/a.png")},
                         }));
    // The link pointing outside is refused on apply, and the injected EACCES becomes "Permission
    // denied" followed by the path.
    ASSERT_EQ(run.failures.size(), 2u);
    EXPECT_EQ(run.failures[0].url, file("/r/away.png"));
    EXPECT_NE(run.failures[0].reason.message().find("link to a place outside"), std::string::npos);
    EXPECT_EQ(run.failures[1], (StashFailure{file("/r/b.png"), Reason::couldNotStash("Permission denied: /r/b.png")}));
    // The journal is written last, and its items are exactly the moved pairs.
    EXPECT_EQ(fs.calls.back(), "writeJournal /r/.varneth-organise.json");
    EXPECT_EQ(fs.item("/r/.varneth-organise.json")->journal->items, run.moved);
}

// Expected names follow FileKind::allCases order, which is also the order of the moves in every
// plan above. The tenth kind has an empty name.
TEST(OrganiseDefaultsTable, FolderNames) {
    const char* expected[] = {"Screenshots", "Images",    "Video", "Audio", "PDFs",         "Archives",
                              "Installers",  "Documents", "Apps",  "",      "Bits and Bobs"};
    for (size_t i = 0; i < FileKind::count; ++i)
        EXPECT_EQ(OrganiseDefaults::folderName(FileKind::allCases()[i]), expected[i]);
    EXPECT_EQ(OrganiseDefaults::journalFileName, ".varneth-organise.json");
}

}  // namespace
}  // namespace tessik::test
