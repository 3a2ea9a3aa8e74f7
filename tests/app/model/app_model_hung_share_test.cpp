#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

#include <QTest>

#include "file_action_fixture.h"
#include "foundation/file_url.h"
#include "model/app_model_stager.h"
#include "model/grant_flow.h"
#include "model/patrol_runs.h"
#include "model/realm_reachability.h"
#include "platform/thread_pool_executor.h"
#include "realms/grant_store.h"
#include "scan/scan_session.h"
#include "support/app/event_loop.h"
#include "support/fuse_share.h"

namespace varneth::test {
namespace {

class AppModelHungShare : public FileActionTest {
protected:
    AppModelHungShare() {
        // The looks on threads of their own, as in production; the rest by hand.
        harness.looks = std::make_shared<ThreadPoolExecutor>(ThreadPoolExecutor::lookThreads, ThreadPoolExecutor::Stalled::count);
    }

    // A realm on a share (with a file in `subfolder` of it) and a local realm
    // with a folder of one file, both granted and looked at.
    void grantShareAndLocal(const std::string& subfolder) {
        harness.dir.makeDir("home/Share");
        share.emplace(harness.dir.path() + "/share.img", path("Share"));
        ASSERT_TRUE(share->mounted()) << share->why();
        harness.dir.makeDir("home/Share/papers/" + subfolder);
        write("Share/papers/" + subfolder + "/a.pdf");
        write("local/notes/b.txt", 5000);
        stage(model()).grantStore()->grant(shared);
        stage(model()).grantStore()->grant(local);
        harness.publishGrants();
    }

    const tessik::FileUrl shared = url("Share/papers", true);
    const tessik::FileUrl local = url("local", true);
    std::optional<tessik::test::FuseShare> share;
};

// A realm on a share whose server stopped answering: the look at its folder
// hangs on a worker, and meanwhile the user picks another realm, browses it,
// patrols it and looks at the folders again; none of it waits for the share,
// which reads as it did before the look.
TEST_F(AppModelHungShare, ARealmWhoseFolderHangsHoldsUpNoOtherRealm) {
    if (auto why = tessik::test::FuseShare::unavailable()) GTEST_SKIP() << *why;
    grantShareAndLocal(".");
    if (HasFatalFailure()) return;
    ASSERT_TRUE(QTest::qWaitFor([&] { return model().realmReachability().opensByPath.count(path("Share/papers")); },
                                10'000));
    model().selectRealm(shared);
    harness.settle();

    share->stop();
    tessik::test::ShareWatchdog watchdog(*share, std::chrono::seconds(15));
    // The window is activated: every folder is looked at, the share's look
    // hanging on its worker (given time to get there).
    model().grantFlow().lookAtFolders();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    model().selectRealm(local);
    harness.settle();
    listOpenFolder();
    EXPECT_EQ(model().session()->listing(), tessik::ScanSession::Listing::listed);
    EXPECT_EQ(model().session()->nodes().size(), 1u);
    model().session()->open(url("local/notes", true));
    listOpenFolder();
    EXPECT_EQ(model().session()->nodes().size(), 1u) << "the subfolder lists";

    model().patrols().patrolActiveRealm();
    harness.settle();
    EXPECT_TRUE(model().latestSnapshot()) << "the local realm was patrolled";
    EXPECT_FALSE(model().errorMessage()) << model().errorMessage()->toStdString();

    // Another look while the first hangs adds no second worker to the share,
    // and the share reads as it was last seen.
    model().grantFlow().lookAtFolders();
    drainEvents();
    EXPECT_TRUE(model().realmReachability().opens(shared));
    EXPECT_TRUE(model().realmReachability().opens(local));
    EXPECT_FALSE(watchdog.end()) << "the test's thread waited for the share";

    share->resume();
    EXPECT_TRUE(QTest::qWaitFor([&] { return model().realmReachability().opens(shared); }, 10'000));
    harness.destroyModel();
}

// The model's workers as on a machine of two processors, the browse session
// sharing them as in production.
class AppModelHungShareOnTwoWorkers : public AppModelHungShare {
protected:
    AppModelHungShareOnTwoWorkers() { harness.executor = std::make_shared<ThreadPoolExecutor>(2); }
};

// Browse showed a realm on a share when its server stopped answering: the
// user opens a folder of it, sees nothing come and goes Back. Each listing
// waits on the share; meanwhile the other realm, picked, loads its history
// and Browse lists it.
TEST_F(AppModelHungShareOnTwoWorkers, ListingsWaitingOnTheShareLeaveAnotherRealmUsable) {
    if (auto why = tessik::test::FuseShare::unavailable()) GTEST_SKIP() << *why;
    grantShareAndLocal("drafts");
    if (HasFatalFailure()) return;
    const auto shown = [&] {
        return model().session()->listing() == tessik::ScanSession::Listing::listed &&
               !model().isLoadingRealmHistory();
    };
    model().selectRealm(shared);
    ASSERT_TRUE(QTest::qWaitFor(shown, 10'000));

    share->stop();
    tessik::test::ShareWatchdog watchdog(*share, std::chrono::seconds(20));
    model().session()->open(url("Share/papers/drafts", true));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    model().session()->goBack();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    model().selectRealm(local);
    EXPECT_TRUE(QTest::qWaitFor(shown, 5'000))
        << "the local realm's history " << (model().isLoadingRealmHistory() ? "still loads" : "loaded")
        << ", its listing " << (model().session()->listing() == tessik::ScanSession::Listing::listed ? "came" : "never came");
    EXPECT_FALSE(watchdog.end()) << "the test's thread waited for the share";

    share->resume();
    harness.destroyModel();
}

}  // namespace
}  // namespace varneth::test
