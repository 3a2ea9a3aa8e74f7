/*
 * Checks what the reachability look reports and when the model publishes it. The fixture's granted
 * helper makes a folder under home, grants it through the staged grant store and returns its
 * directory URL. The first test asks the look which granted folders open and how it sees home,
 * Desktop, Downloads and Applications. The second test shows that repeated look requests made
 * before a look ends add one more realm look between them, and that fieldChanged fires only once a
 * look has ended.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <QSignalSpy>

#include "file_action_fixture.h"
#include "foundation/file_url.h"
#include "model/app_model_stager.h"
#include "model/grant_flow.h"
#include "model/realm_reachability.h"
#include "realms/grant_store.h"

namespace varneth::test {
namespace {

using Field = AppModel::Field;
using Place = RealmReachability::Place;

class AppModelReachability : public FileActionTest {
protected:
    // The folder is made before it is granted, so the grant points at a real directory; the
    // directory-flagged URL is returned so it compares equal to what the look reports.
    tessik::FileUrl granted(const std::string& relative) {
        harness.dir.makeDir("home/" + relative);
        const tessik::FileUrl folder = url(relative, true);
        stage(model()).grantStore()->grant(folder);
        return folder;
    }
};

TEST_F(AppModelReachability, TheLookFindsEachRealmAndTheUsersOwnFolders) {
    harness.dir.makeDir("home/Desktop");
    harness.dir.makeDir("home/Downloads");
    const tessik::FileUrl pictures = granted("Pictures");
    const tessik::FileUrl gone = granted("Gone");
    const tessik::FileUrl desktop = granted("Desktop");
    // Gone is removed after it was granted, so its grant stays but the look finds no folder; rmdir
    // succeeds because the folder was just made and is empty.
    ASSERT_EQ(::rmdir(gone.path().c_str()), 0);
    // Publishing the grants runs the look, and the expectations below read its settled result.
    harness.publishGrants();

    const RealmReachability& found = model().realmReachability();
    EXPECT_TRUE(found.opens(pictures));
    EXPECT_FALSE(found.opens(gone));
    EXPECT_TRUE(found.opens(desktop));
    // Each Place is a URL and two flags: home and Downloads give true, false; the granted Desktop
    // gives true, true; and Applications, never made, gives false, false.
    EXPECT_EQ(found.home, (Place{url("", true), true, false}));
    EXPECT_EQ(found.desktop, (Place{desktop, true, true}));
    EXPECT_EQ(found.downloads, (Place{url("Downloads", true), true, false}));
    EXPECT_EQ(found.applications, (Place{url("Applications", true), false, false}));
    EXPECT_EQ(model().grantedDesktopURL(), desktop);
}

TEST_F(AppModelReachability, TheFieldChangesOnlyWhenTheLookEndsAndRequestsMeanwhileMakeOneMore) {
    const tessik::FileUrl music = granted("Music");
    harness.publishGrants();
    ASSERT_TRUE(model().realmReachability().opens(music));
    // Music is removed after a look has found it, so only a new look can notice that it is gone.
    ASSERT_EQ(::rmdir(music.path().c_str()), 0);

    QSignalSpy spy(&model(), &AppModel::fieldChanged);
    // Three requests are made before any look runs, and they do not queue three looks.
    model().grantFlow().lookAtFolders();
    model().grantFlow().lookAtFolders();
    model().grantFlow().lookAtFolders();
    // One look per folder: the realm's, and the user's own folders'.
    EXPECT_EQ(harness.fakes.looks->pendingCount(), 2u);
    EXPECT_TRUE(model().realmReachability().opens(music)) << "nothing is known before the look ends";
    EXPECT_EQ(spy.count(), 0);

    // This runs only the first queued look, the realm's; the places' look stays pending.
    harness.fakes.looks->runNext();
    drainEvents();
    EXPECT_FALSE(model().realmReachability().opens(music));
    // The one emission names realmReachability, and it comes only after the look ended and the
    // events were drained.
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).value<Field>(), Field::realmReachability);
    EXPECT_EQ(harness.fakes.looks->pendingCount(), 2u)
        << "the places' look, and one more of the realm's for the requests made meanwhile";
    // Settling runs the remaining looks; they find the same as the first, so they add no emission.
    harness.settle();
    EXPECT_EQ(harness.fakes.looks->pendingCount(), 0u);
    EXPECT_EQ(spy.count(), 1) << "the looks after it found what it found";
}

}  // namespace
}  // namespace varneth::test
