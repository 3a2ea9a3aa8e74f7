#include <gtest/gtest.h>

#include <string>

#include "actions/organise_service.h"
#include "actions/stash_service.h"
#include "actions/trash_service.h"
#include "core/actions/file_tree.h"
#include "core/actions/trash_fixture.h"
#include "platform/folder_bookmark.h"
#include "platform/realm_root.h"
#include "support/full_descriptor_table.h"

namespace tessik::test {
namespace {

// Every action from a held realm while the process has no descriptor to
// spare: nothing moves, and each says "Too many open files", never that the
// item changed, is gone, is a link or that its place is taken.
class ActionsWithNoDescriptorToSpare : public TrashFixture {
protected:
    ActionsWithNoDescriptorToSpare()
        : held(platform::RealmRoot::hold(realmUrl(), platform::FolderBookmark::identity(
                                                         platform::FolderBookmark::make(realmUrl())))) {}

    template <typename Failures>
    void expectSaid(const Failures& failures, const FileUrl& url, typename Failures::value_type::Reason::Case reason) {
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_EQ(failures[0].url, url);
        EXPECT_EQ(failures[0].reason.kind(), reason) << failures[0].reason.message();
        EXPECT_NE(failures[0].reason.message().find("Too many open files"), std::string::npos)
            << failures[0].reason.message();
    }

    platform::RealmRoot held;
};

TEST_F(ActionsWithNoDescriptorToSpare, EachActionSaysWhatStoppedIt) {
    const std::string path = temp.writeFile("home/realm/sub/report.pdf", "mine");
    temp.writeFile("home/realm/sub/photo.png", "png");
    temp.makeDir("home/realm/sub/Images");
    const FileUrl sub = FileUrl::fromPath(realm + "/sub", true);
    const TrashRequest ticked = request(path);
    const OrganisePlan plan = OrganiseService().plan(sub, held, {});
    ASSERT_EQ(plan.moves.size(), 2u);
    const FileTree before = listTree(realm);

    TrashOperation trashed;
    StashOperation stashed, organised;
    {
        FullDescriptorTable full;
        if (!FullDescriptorTable::possible()) GTEST_SKIP() << "no full descriptor table under the sanitizers";
        ASSERT_TRUE(full.full()) << "the open-file limit cannot be lowered here";
        trashed = TrashService().trash({ticked}, held);
        stashed = StashService().stash(sub, held);
        organised = OrganiseService().apply(plan, held);
    }
    EXPECT_TRUE(trashed.moved.empty());
    expectSaid(trashed.failures, ticked.url, TrashFailure::Reason::Case::couldNotTrash);
    EXPECT_TRUE(stashed.moved.empty());
    expectSaid(stashed.failures, sub, StashFailure::Reason::Case::couldNotStash);
    // Filing into the folder there already, or into one to be made.
    EXPECT_TRUE(organised.moved.empty());
    ASSERT_EQ(organised.failures.size(), 2u);
    EXPECT_EQ(organised.failures[0].url, FileUrl::fromPath(realm + "/sub/photo.png"));
    for (const auto& failure : organised.failures)
        EXPECT_NE(failure.reason.message().find("Too many open files"), std::string::npos) << failure.reason.message();
    EXPECT_EQ(listTree(realm), before);

    // Put back from the Trash with the table full again.
    trashed = TrashService().trash({ticked}, held);
    ASSERT_EQ(trashed.moved.size(), 1u);
    RestoreOperation back;
    {
        FullDescriptorTable full;
        back = TrashService().restore(trashed.moved, held);
    }
    EXPECT_TRUE(back.restored.empty());
    expectSaid(back.failures, ticked.url, TrashFailure::Reason::Case::couldNotRestore);
    EXPECT_TRUE(lexists(trashed.moved[0].trashURL.path()));
}

}  // namespace
}  // namespace tessik::test
