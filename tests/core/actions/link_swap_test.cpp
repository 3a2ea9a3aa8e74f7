#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <string>

#include "actions/organise_service.h"
#include "actions/stash_service.h"
#include "actions/trash_service.h"
#include "core/actions/file_tree.h"
#include "core/actions/trash_fixture.h"
#include "foundation/atomic_file.h"
#include "platform/folder_bookmark.h"
#include "platform/realm_root.h"
#include "scan/metadata_reader.h"
#include "support/folder_swap.h"
#include "support/full_descriptor_table.h"

namespace tessik::test {
namespace {

using TrashReason = TrashFailure::Reason;
using StashReason = StashFailure::Reason;

// A realm in a home folder, and a folder outside the realm that a folder of
// the realm is swapped for (renamed away, a link to the outside put in its
// place) while Varneth works. Nothing outside may move, not even there and
// back: its items keep their change times.
class LinkSwap : public TrashFixture {
protected:
    LinkSwap() : outside(temp.makeDir("home/outside")) {
        temp.writeFile("home/outside/file.txt", "not in the realm");
        temp.writeFile("home/outside/a.png", "not in the realm either");
    }

    void swapForLink(const std::string& folder) {
        ASSERT_EQ(::rename(folder.c_str(), (folder + ".old").c_str()), 0);
        ASSERT_EQ(::symlink(outside.c_str(), folder.c_str()), 0);
    }

    // Each outside item's inode and change time: a move changes the time.
    std::map<std::string, std::string> outsideState() const {
        std::map<std::string, std::string> state;
        for (const auto& [path, what] : listTree(outside)) {
            struct stat st {};
            EXPECT_EQ(::lstat((outside + "/" + path).c_str(), &st), 0);
            state[path] = what + " " + std::to_string(st.st_ino) + " " + std::to_string(st.st_ctim.tv_sec) + "." +
                          std::to_string(st.st_ctim.tv_nsec);
        }
        return state;
    }

    void expectTrashEmpty() const {
        EXPECT_TRUE(namesIn(homeTrash() + "/files").empty());
        EXPECT_TRUE(namesIn(homeTrash() + "/info").empty());
    }

    std::string outside;
};

TEST_F(LinkSwap, TrashRefusesAnItemWhoseFolderBecameALinkAfterOrBeforeTheTick) {
    for (bool tickFirst : {true, false}) {
        SCOPED_TRACE(tickFirst ? "ticked, then swapped" : "swapped, then ticked");
        removeTree(realm + "/sub");
        removeTree(realm + "/sub.old");
        ::unlink((realm + "/sub").c_str());
        temp.writeFile("home/realm/sub/file.txt", "reviewed");
        std::string path = realm + "/sub/file.txt";
        TrashRequest ticked;
        if (tickFirst) {
            ticked = request(path);
            swapForLink(realm + "/sub");
        } else {
            // The identity read at the tick follows the link: it describes the
            // outside file, so the sameness check alone cannot catch it.
            swapForLink(realm + "/sub");
            ticked = request(path);
        }
        auto before = outsideState();
        auto op = TrashService().trash({ticked}, realmRoot());
        EXPECT_TRUE(op.moved.empty());
        EXPECT_EQ(op.failures, (std::vector<TrashFailure>{{FileUrl::fromPath(path), TrashReason::outsideAuthorizedRoot()}}));
        EXPECT_EQ(outsideState(), before);
        expectTrashEmpty();
    }
}

TEST_F(LinkSwap, TrashRefusesWhenTheFolderBecomesALinkBetweenTheCheckAndTheMove) {
    std::string path = temp.writeFile("home/realm/sub/file.txt", "reviewed");
    TrashRequest ticked = request(path);
    auto before = outsideState();
    FileOperations operations = FileOperations::system();
    operations.trashItem = [&, trash = operations.trashItem](const FileUrl& item, const platform::RealmRoot& within,
                                                             const FileIdentity& expected) {
        swapForLink(realm + "/sub");
        return trash(item, within, expected);
    };
    auto op = TrashService(operations).trash({ticked}, realmRoot());
    EXPECT_TRUE(op.moved.empty());
    EXPECT_EQ(op.failures, (std::vector<TrashFailure>{{FileUrl::fromPath(path), TrashReason::itemChangedSinceReview()}}));
    EXPECT_EQ(outsideState(), before);
    EXPECT_EQ(readWholeFile(realm + "/sub.old/file.txt"), "reviewed");
    expectTrashEmpty();
}

TEST_F(LinkSwap, PutBackFromTheTrashNeverGoesThroughAFolderThatBecameALink) {
    std::string path = temp.writeFile("home/realm/sub/file.txt", "reviewed");
    TrashService service;
    auto op = service.trash({request(path)}, realmRoot());
    ASSERT_EQ(op.moved.size(), 1u);
    ASSERT_EQ(::unlink((outside + "/file.txt").c_str()), 0);
    swapForLink(realm + "/sub");
    auto before = outsideState();

    auto back = service.restore(op.moved, held());
    EXPECT_TRUE(back.restored.empty());
    ASSERT_EQ(back.failures.size(), 1u);
    EXPECT_EQ(back.failures[0].url, FileUrl::fromPath(path));
    EXPECT_EQ(back.failures[0].reason.kind(), TrashReason::Case::reachedThroughLink);
    EXPECT_NE(back.failures[0].reason.message().find("symbolic link"), std::string::npos)
        << back.failures[0].reason.message();
    EXPECT_EQ(outsideState(), before);
    EXPECT_TRUE(lexists(op.moved[0].trashURL.path()));

    // With the real folder back, the put-back goes through.
    ASSERT_EQ(::unlink((realm + "/sub").c_str()), 0);
    ASSERT_EQ(::rename((realm + "/sub.old").c_str(), (realm + "/sub").c_str()), 0);
    EXPECT_TRUE(service.restore(op.moved, held()).failures.empty());
    EXPECT_EQ(readWholeFile(path), "reviewed");
}

TEST_F(LinkSwap, StashAndOrganiseNeverReachThroughAFolderThatBecameALink) {
    FileUrl sub = FileUrl::fromPath(realm + "/sub", true);
    temp.writeFile("home/realm/sub/b.png", "b");
    OrganisePlan plan = OrganiseService().plan(sub, realmRoot(), {});
    ASSERT_EQ(plan.moves.size(), 1u);
    swapForLink(realm + "/sub");
    // The plan made before the swap names the outside file by the realm's path.
    plan.moves[0].files = {FileUrl::fromPath(realm + "/sub/a.png")};
    auto before = outsideState();

    StashOperation stashed = StashService().stash(sub, realmRoot());
    EXPECT_FALSE(stashed.hoardFolder);
    EXPECT_EQ(stashed.failures, (std::vector<StashFailure>{{sub, StashReason::outsideAuthorizedRoot()}}));

    EXPECT_TRUE(OrganiseService().plan(sub, realmRoot(), {}).moves.empty());
    StashOperation organised = OrganiseService().apply(plan, realmRoot());
    EXPECT_TRUE(organised.moved.empty());
    ASSERT_EQ(organised.failures.size(), 1u);
    EXPECT_EQ(organised.failures[0].url, FileUrl::fromPath(realm + "/sub/a.png"));
    EXPECT_NE(organised.failures[0].reason.message().find("symbolic link"), std::string::npos)
        << organised.failures[0].reason.message();
    EXPECT_EQ(outsideState(), before);
}

TEST_F(LinkSwap, StashPutBackNeverTakesAnItemThroughAHoardThatBecameALink) {
    FileUrl desktop = realmUrl();
    temp.writeFile("home/realm/file.txt", "mine");
    StashService service;
    StashOperation stashed = service.stash(desktop, platform::RealmRoot::unheld(desktop));
    ASSERT_EQ(stashed.moved.size(), 1u);
    ASSERT_TRUE(stashed.hoardFolder);
    // The Hoard becomes a link to a folder holding a file of the same name.
    swapForLink(stashed.hoardFolder->path());
    auto before = outsideState();

    StashRestoreOperation back = service.restore(stashed.moved, held());
    EXPECT_TRUE(back.restored.empty());
    ASSERT_EQ(back.failures.size(), 1u);
    EXPECT_EQ(back.failures[0].url, stashed.moved[0].stashedURL);
    EXPECT_EQ(back.failures[0].reason.kind(), StashReason::Case::reachedThroughLink);
    EXPECT_FALSE(lexists(realm + "/file.txt"));
    EXPECT_EQ(outsideState(), before);
}

// The realm's own folder, held when the action began, then its path given to
// a link to a folder holding the same names: each action reaches the granted
// folder through the held descriptor and nothing outside moves, not even
// there and back; holding the path again is refused.
TEST_F(LinkSwap, ActionsFromAHeldRealmNeverReachWhatTakesItsPath) {
    temp.writeFile("home/realm/file.txt", "mine");
    temp.writeFile("home/realm/a.png", "mine too");
    const auto granted = platform::FolderBookmark::identity(platform::FolderBookmark::make(realmUrl()));
    const TrashRequest ticked = request(realm + "/file.txt");
    const platform::RealmRoot held = platform::RealmRoot::hold(realmUrl(), granted);
    RootSwap::swap(realm, RootSwap::linkToFolder, outside);
    const std::string aside = realm + ".swapped";
    const auto before = outsideState();
    EXPECT_THROW(platform::RealmRoot::hold(realmUrl(), granted), platform::RootChangedError);

    auto trashed = TrashService().trash({ticked}, held);
    ASSERT_EQ(trashed.moved.size(), 1u);
    EXPECT_FALSE(lexists(aside + "/file.txt"));
    EXPECT_EQ(readWholeFile(trashed.moved[0].trashURL.path()), "mine");

    StashService stash;
    StashOperation stashed = stash.stash(realmUrl(), held);
    ASSERT_EQ(stashed.moved.size(), 1u);
    EXPECT_FALSE(lexists(aside + "/a.png"));
    EXPECT_TRUE(stash.restore(stashed.moved, held).failures.empty());
    EXPECT_EQ(readWholeFile(aside + "/a.png"), "mine too");

    OrganisePlan plan = OrganiseService().plan(realmUrl(), held, {});
    ASSERT_EQ(plan.moves.size(), 1u);
    EXPECT_EQ(plan.moves[0].files, (std::vector<FileUrl>{FileUrl::fromPath(realm + "/a.png")}));
    StashOperation organised = OrganiseService().apply(plan, held);
    ASSERT_EQ(organised.moved.size(), 1u) << (organised.failures.empty() ? "" : organised.failures[0].reason.message());
    EXPECT_TRUE(lexists(aside + "/Images/a.png"));
    EXPECT_TRUE(stash.restore(organised.moved, held).failures.empty());
    EXPECT_TRUE(stash.removeEmptyFolders(organised.createdFolders, held).empty());
    EXPECT_FALSE(lexists(aside + "/Images"));

    EXPECT_EQ(outsideState(), before);
}

// What the findings list shows of each item comes from the held realm: the
// granted folder's items, wherever its path leads now, each folder opened
// once; a place that cannot be looked at is not gone.
TEST_F(LinkSwap, ALookFromAHeldRealmSeesOnlyTheGrantedFolderAndTellsUnreadableFromGone) {
    temp.writeFile("home/realm/file.txt", "mine");
    temp.writeFile("home/realm/a.png", "mine too");
    temp.writeFile("home/realm/sub/inner.txt", "deeper");
    temp.writeFile("home/realm/locked/kept.txt", "out of sight");
    temp.writeFile("home/outside/only-there.txt", "theirs");
    ASSERT_EQ(::symlink(outside.c_str(), (realm + "/linked").c_str()), 0);
    const auto identity = [](const std::string& path) { return *FileIdentity::read(FileUrl::fromPath(path)); };
    const FileIdentity file = identity(realm + "/file.txt");
    const FileIdentity inner = identity(realm + "/sub/inner.txt");
    const FileIdentity root = identity(realm);
    const auto granted = platform::FolderBookmark::identity(platform::FolderBookmark::make(realmUrl()));
    const platform::RealmRoot held = platform::RealmRoot::hold(realmUrl(), granted);
    RootSwap::swap(realm, RootSwap::linkToFolder, outside);

    // A folder the user may not read, as the system would refuse it.
    FileOperations operations = FileOperations::system();
    std::map<std::string, int> opened;
    operations.lookIn = [&](const FileUrl& folder, const std::vector<std::string>& names,
                            const platform::RealmRoot& within) {
        ++opened[folder.standardized().path()];
        if (folder.lastPathComponent() == "locked") throw FsError::posix(EACCES, folder.path());
        return FileOperations::system().lookIn(folder, names, within);
    };
    const auto at = [&](const std::string& relative) { return FileUrl::fromPath(realm + "/" + relative); };
    const std::vector<FileUrl> items = {at("file.txt"),        at("only-there.txt"), at("sub/inner.txt"),
                                        at("a.png"),           at("no-folder/x.txt"), at("file.txt/x"),
                                        at("linked/only-there.txt"), at("locked/kept.txt"),
                                        FileUrl::fromPath(outside + "/only-there.txt"), realmUrl()};
    const std::vector<ItemLook> looks = TrashService(operations).look(items, held);
    using Found = ItemLook::Found;
    const std::vector<std::pair<Found, std::optional<FileIdentity>>> expected = {
        {Found::item, file},        // the granted folder's, not the one the link leads to
        {Found::nothing, {}},       // only where the path leads now
        {Found::item, inner},
        {Found::item, identity(realm + ".swapped/a.png")},
        {Found::nothing, {}},       // its folder is gone
        {Found::nothing, {}},       // a file on the way
        {Found::unknown, {}},       // reached only through a link
        {Found::unknown, {}},       // its folder cannot be read
        {Found::unknown, {}},       // outside the realm
        {Found::item, root},
    };
    ASSERT_EQ(looks.size(), expected.size());
    for (size_t i = 0; i < looks.size(); ++i) {
        SCOPED_TRACE(items[i].path());
        EXPECT_EQ(looks[i].found, expected[i].first);
        EXPECT_EQ(looks[i].identity, expected[i].second);
    }
    // The realm's own items were looked at from it opened once.
    EXPECT_EQ(opened[realm], 1);
}

// Undo of a Trash move: the realm held when the undo begins (before its path
// was given away, as the model holds it) takes the item back into the
// granted folder, wherever that folder is now, and never into what holds its
// path, even another folder with the same Downloads/.
TEST_F(LinkSwap, ATrashPutBackFromAHeldRealmGoesOnlyIntoTheGrantedFolder) {
    const auto granted = platform::FolderBookmark::identity(platform::FolderBookmark::make(realmUrl()));
    const std::string other = temp.makeDir("home/other");
    const std::string aside = realm + ".swapped";
    for (const auto& c : RootSwap::cases()) {
        SCOPED_TRACE(c.name);
        temp.writeFile("home/other/Downloads/keep.txt", "theirs");
        const std::string path = temp.writeFile("home/realm/Downloads/report (1).pdf", "mine");
        TrashService service;
        const platform::RealmRoot held = platform::RealmRoot::hold(realmUrl(), granted);
        const auto trashed = service.trash({request(path)}, held);
        ASSERT_EQ(trashed.moved.size(), 1u);
        RootSwap::swap(realm, c.kind, other);
        const std::string otherNow = c.kind == RootSwap::otherFolder ? realm : other;
        const FileTree otherBefore = listTree(otherNow);

        const RestoreOperation back = service.restore(trashed.moved, held);
        EXPECT_TRUE(back.failures.empty()) << back.failures[0].reason.message();
        EXPECT_EQ(back.restored, trashed.moved);
        EXPECT_EQ(listTree(aside + "/Downloads"), (FileTree{{"report (1).pdf", "644 file mine"}}));
        EXPECT_EQ(listTree(otherNow), otherBefore);
        expectTrashEmpty();

        // The realm's folder back at its path for the next case.
        if (c.kind == RootSwap::otherFolder) {
            ASSERT_EQ(::rename(realm.c_str(), other.c_str()), 0);
        } else if (c.kind != RootSwap::nothing) {
            ASSERT_EQ(::unlink(realm.c_str()), 0);
        }
        ASSERT_EQ(::rename(aside.c_str(), realm.c_str()), 0);
        ::unlink(path.c_str());
    }

    // An original outside the held root stays in the Trash.
    const std::string theirs = temp.writeFile("home/other/theirs.txt", "theirs");
    const auto trashed =
        TrashService().trash({request(theirs)}, platform::RealmRoot::unheld(FileUrl::fromPath(other, true)));
    ASSERT_EQ(trashed.moved.size(), 1u);
    const RestoreOperation back = TrashService().restore(trashed.moved, platform::RealmRoot::hold(realmUrl(), granted));
    EXPECT_TRUE(back.restored.empty());
    EXPECT_EQ(back.failures,
              (std::vector<TrashFailure>{{FileUrl::fromPath(theirs), TrashReason::outsideAuthorizedRoot()}}));
    EXPECT_FALSE(lexists(theirs));
    EXPECT_TRUE(lexists(trashed.moved[0].trashURL.path()));
}

// A put-back that cannot go says what stopped it: a made folder or the
// original's folder that now leads out of the realm through a link, the
// original path taken, the moved item gone, or the system's own reason. Only
// a taken original path reads as taken.
TEST_F(LinkSwap, AnOrganisePutBackFromAHeldRealmSaysWhatStoppedIt) {
    const auto granted = platform::FolderBookmark::identity(platform::FolderBookmark::make(realmUrl()));
    const std::string sub = realm + "/sub";
    const FileUrl original = FileUrl::fromPath(sub + "/a.png");
    const FileUrl moved = FileUrl::fromPath(sub + "/Images/a.png");
    struct Case {
        const char* name;
        std::function<void()> change;
        FileUrl url;
        StashReason::Case reason;
        const char* said;
    } cases[] = {
        {"its made folder swapped for a link out", [&] { swapForLink(sub + "/Images"); }, moved,
         StashReason::Case::reachedThroughLink, "symbolic link"},
        {"the original's folder swapped for a link out", [&] { swapForLink(sub); }, original,
         StashReason::Case::reachedThroughLink, "symbolic link"},
        {"the original path taken", [&] { temp.writeFile("home/realm/sub/a.png", "new"); }, original,
         StashReason::Case::destinationExists, ""},
        {"the moved item gone", [&] { ASSERT_EQ(::unlink(moved.path().c_str()), 0); }, moved,
         StashReason::Case::missingFromHoard, ""},
        {"the descriptor table full", nullptr, original, StashReason::Case::couldNotRestore,
         "Too many open files"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.change && !FullDescriptorTable::possible()) continue;  // no full table under the sanitizers
        removeTree(sub);
        removeTree(sub + ".old");
        ::unlink(sub.c_str());
        temp.writeFile("home/realm/sub/a.png", "mine");
        const platform::RealmRoot held = platform::RealmRoot::hold(realmUrl(), granted);
        const StashOperation organised =
            OrganiseService().apply(OrganiseService().plan(FileUrl::fromPath(sub, true), held, {}), held);
        ASSERT_EQ(organised.moved, (std::vector<StashedItem>{{original, moved}}));
        if (c.change) c.change();
        const auto before = outsideState();

        StashRestoreOperation back;
        {
            std::optional<FullDescriptorTable> full;
            if (!c.change) {
                full.emplace();
                ASSERT_TRUE(full->full()) << "the open-file limit cannot be lowered here";
            }
            back = StashService().restore(organised.moved, held);
        }
        EXPECT_TRUE(back.restored.empty());
        ASSERT_EQ(back.failures.size(), 1u);
        EXPECT_EQ(back.failures[0].url, c.url);
        EXPECT_EQ(back.failures[0].reason.kind(), c.reason) << back.failures[0].reason.message();
        EXPECT_NE(back.failures[0].reason.message().find(c.said), std::string::npos)
            << back.failures[0].reason.message();
        EXPECT_EQ(outsideState(), before);
    }
}

// A realm held, then its path given to what holds the same names (a link to
// that folder, or the folder itself) right after a plan or a stash has listed
// it: every item is read from the granted folder. Outside, each name is the
// opposite (a folder for a file, a file of 1.5 TB for a small one or for a
// folder, a Hoard for a loose folder), so anything read there shows.
class ReadAfterListing : public ::testing::Test {
protected:
    void build(RootSwap::Kind kind) {
        swapKind = kind;
        swapped = false;
        temp.emplace();
        realm = temp->makeDir("realm");
        outside = temp->makeDir("outside");
        granted = platform::FolderBookmark::identity(platform::FolderBookmark::make(realmUrl()));
    }

    FileUrl realmUrl() const { return FileUrl::fromPath(realm, true); }
    // Where the granted folder is once its path was given away.
    std::string aside() const { return realm + ".swapped"; }
    // Where the outside folder is then.
    std::string outsideNow() const { return swapKind == RootSwap::otherFolder ? realm : outside; }

    // The real operations, the realm's path given away right after its first listing.
    FileOperations swappingAfterListing() {
        FileOperations operations = FileOperations::system();
        operations.contentsOfDirectory = [this, list = operations.contentsOfDirectory](
                                             const FileUrl& folder, const platform::RealmRoot& within, bool hidden) {
            auto listed = list(folder, within, hidden);
            if (!swapped && folder.samePath(realmUrl())) {
                swapped = true;
                RootSwap::swap(realm, swapKind, outside);
            }
            return listed;
        };
        return operations;
    }

    void writeJournal(const std::string& folder) const {
        const FileUrl url = FileUrl::fromPath(folder, true);
        StashJournalFile{url, {}, Date(818856000.0)}.write(url, StashService::journalFileName);
    }

    RootSwap::Kind swapKind = RootSwap::linkToFolder;
    std::optional<TempDir> temp;
    std::string realm, outside;
    std::optional<platform::GrantedIdentity> granted;
    bool swapped = false;
};

constexpr long long hugeSize = 1'500'000'000'000LL;

TEST_F(ReadAfterListing, AnOrganisePlanCountsSizesAndKindsOnlyWhatTheGrantedFolderHolds) {
    using Move = OrganisePlan::CategoryMove;
    for (const auto& c : {RootSwap::Case{"a link to a folder outside", RootSwap::linkToFolder},
                          RootSwap::Case{"another folder", RootSwap::otherFolder}}) {
        SCOPED_TRACE(c.name);
        build(c.kind);
        temp->writeFile("realm/notes.txt", "n");
        temp->writeFile("realm/report.pdf", "%PDF");
        temp->writeFile("realm/photo.png", "png");
        temp->writeFile("realm/Projects/plan.md", "plan");
        temp->makeSparseFile("outside/notes.txt", hugeSize);
        temp->makeDir("outside/report.pdf");
        temp->makeSparseFile("outside/Projects", hugeSize);
        const std::string photo = temp->makeSparseFile("outside/photo.png", hugeSize);
        const std::string screenshot = "<?xml version=\"1.0\"?>\n<plist version=\"1.0\">\n<true/>\n</plist>\n";
        if (supportsUserXattrs(outside)) {
            ASSERT_EQ(::setxattr(photo.c_str(), MetadataReader::screenCaptureAttribute, screenshot.data(),
                                 screenshot.size(), 0),
                      0);
        }
        const platform::RealmRoot held = platform::RealmRoot::hold(realmUrl(), granted);

        OrganisePlan plan = OrganiseService(swappingAfterListing()).plan(realmUrl(), held, {});
        ASSERT_TRUE(swapped);
        auto file = [&](const std::string& name) { return FileUrl::fromPath(realm + "/" + name); };
        EXPECT_EQ(plan.moves, (std::vector<Move>{
                                  {FileKind::image, "Images", {file("photo.png")}, 3},
                                  {FileKind::pdf, "PDFs", {file("report.pdf")}, 4},
                                  {FileKind::document, "Documents", {file("notes.txt")}, 1},
                              }));
    }
}

TEST_F(ReadAfterListing, ADesktopStashTellsItsHoardsOnlyByTheGrantedFolder) {
    for (const auto& c : {RootSwap::Case{"a link to a folder outside", RootSwap::linkToFolder},
                          RootSwap::Case{"another folder", RootSwap::otherFolder}}) {
        for (const bool counting : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (counting ? ", counted" : ", stashed"));
            build(c.kind);
            temp->writeFile("realm/a.txt", "a");
            temp->writeFile("realm/Loose/x.txt", "x");
            temp->writeFile("realm/Other/y.txt", "y");
            writeJournal(temp->makeDir("realm/Kept"));
            writeJournal(temp->makeDir("outside/Loose"));
            writeJournal(temp->makeDir("outside/Other"));
            temp->makeDir("outside/Kept");
            const FileTree outsideBefore = listTree(outside);
            const platform::RealmRoot held = platform::RealmRoot::hold(realmUrl(), granted);
            StashService service(swappingAfterListing());

            if (counting) {
                EXPECT_EQ(service.stashableCount(realmUrl(), held), 3);
                ASSERT_TRUE(swapped);
                continue;
            }
            StashOperation stashed = service.stash(realmUrl(), held);
            ASSERT_TRUE(swapped);
            EXPECT_TRUE(stashed.failures.empty());
            std::vector<std::string> moved;
            for (const auto& item : stashed.moved) moved.push_back(item.originalURL.lastPathComponent());
            EXPECT_EQ(moved, (std::vector<std::string>{"Loose", "Other", "a.txt"}));
            ASSERT_TRUE(stashed.hoardFolder);
            EXPECT_EQ(namesIn(aside()), (std::vector<std::string>{"Kept", stashed.hoardFolder->lastPathComponent()}));
            EXPECT_EQ(listTree(outsideNow()), outsideBefore);
        }
    }
}

}  // namespace
}  // namespace tessik::test
