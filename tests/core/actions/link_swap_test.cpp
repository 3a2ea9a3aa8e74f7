#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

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
#include "support/folder_swap.h"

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
        auto op = TrashService().trash({ticked}, realmUrl());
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
    operations.trashItem = [&, trash = operations.trashItem](const FileUrl& item, const FileUrl& within,
                                                             const FileIdentity& expected) {
        swapForLink(realm + "/sub");
        return trash(item, within, expected);
    };
    auto op = TrashService(operations).trash({ticked}, realmUrl());
    EXPECT_TRUE(op.moved.empty());
    EXPECT_EQ(op.failures, (std::vector<TrashFailure>{{FileUrl::fromPath(path), TrashReason::itemChangedSinceReview()}}));
    EXPECT_EQ(outsideState(), before);
    EXPECT_EQ(readWholeFile(realm + "/sub.old/file.txt"), "reviewed");
    expectTrashEmpty();
}

TEST_F(LinkSwap, PutBackFromTheTrashNeverGoesThroughAFolderThatBecameALink) {
    std::string path = temp.writeFile("home/realm/sub/file.txt", "reviewed");
    TrashService service;
    auto op = service.trash({request(path)}, realmUrl());
    ASSERT_EQ(op.moved.size(), 1u);
    ASSERT_EQ(::unlink((outside + "/file.txt").c_str()), 0);
    swapForLink(realm + "/sub");
    auto before = outsideState();

    auto back = service.restore(op.moved);
    EXPECT_TRUE(back.restored.empty());
    ASSERT_EQ(back.failures.size(), 1u);
    EXPECT_EQ(back.failures[0].url, FileUrl::fromPath(path));
    EXPECT_EQ(back.failures[0].reason.kind(), TrashReason::Case::couldNotRestore);
    EXPECT_NE(back.failures[0].reason.message().find("symbolic link"), std::string::npos)
        << back.failures[0].reason.message();
    EXPECT_EQ(outsideState(), before);
    EXPECT_TRUE(lexists(op.moved[0].trashURL.path()));

    // With the real folder back, the put-back goes through.
    ASSERT_EQ(::unlink((realm + "/sub").c_str()), 0);
    ASSERT_EQ(::rename((realm + "/sub.old").c_str(), (realm + "/sub").c_str()), 0);
    EXPECT_TRUE(service.restore(op.moved).failures.empty());
    EXPECT_EQ(readWholeFile(path), "reviewed");
}

TEST_F(LinkSwap, StashAndOrganiseNeverReachThroughAFolderThatBecameALink) {
    FileUrl sub = FileUrl::fromPath(realm + "/sub", true);
    temp.writeFile("home/realm/sub/b.png", "b");
    OrganisePlan plan = OrganiseService().plan(sub, realmUrl(), {});
    ASSERT_EQ(plan.moves.size(), 1u);
    swapForLink(realm + "/sub");
    // The plan made before the swap names the outside file by the realm's path.
    plan.moves[0].files = {FileUrl::fromPath(realm + "/sub/a.png")};
    auto before = outsideState();

    StashOperation stashed = StashService().stash(sub, realmUrl());
    EXPECT_FALSE(stashed.hoardFolder);
    EXPECT_EQ(stashed.failures, (std::vector<StashFailure>{{sub, StashReason::outsideAuthorizedRoot()}}));

    EXPECT_TRUE(OrganiseService().plan(sub, realmUrl(), {}).moves.empty());
    StashOperation organised = OrganiseService().apply(plan, realmUrl());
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
    StashOperation stashed = service.stash(desktop, desktop);
    ASSERT_EQ(stashed.moved.size(), 1u);
    ASSERT_TRUE(stashed.hoardFolder);
    // The Hoard becomes a link to a folder holding a file of the same name.
    swapForLink(stashed.hoardFolder->path());
    auto before = outsideState();

    StashRestoreOperation back = service.restore(stashed.moved);
    EXPECT_TRUE(back.restored.empty());
    ASSERT_EQ(back.failures.size(), 1u);
    EXPECT_EQ(back.failures[0].url, stashed.moved[0].originalURL);
    EXPECT_EQ(back.failures[0].reason.kind(), StashReason::Case::couldNotRestore);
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

}  // namespace
}  // namespace tessik::test
