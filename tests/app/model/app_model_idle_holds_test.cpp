// An idle application holds nothing open under a realm (D65), so the drive a
// realm lies on can be ejected with a plain unmount whatever the application
// did there before: each piece of work holds the realm's root only while it runs.

#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "actions/trash_service.h"
#include "file_action_fixture.h"
#include "foundation/file_url.h"
#include "model/app_model_stager.h"
#include "model/automation.h"
#include "model/file_actions.h"
#include "model/patrol_runs.h"
#include "model/realm_watcher_factory.h"
#include "platform/inotify_realm_watcher_factory.h"
#include "realms/grant.h"
#include "realms/grant_store.h"
#include "review/patrol_cadence.h"
#include "review/review_finding.h"
#include "snapshots/snapshot_store.h"
#include "support/open_descriptors.h"

namespace varneth::test {
namespace {

using ::testing::IsEmpty;
using tessik::test::descriptorsUnder;

class AppModelIdleHolds : public FileActionTest {
protected:
    // Stand Guard as the application runs it: the inotify watcher, on a
    // thread of its own.
    AppModelIdleHolds() {
        harness.watchers = std::make_shared<InotifyRealmWatcherFactory>(
            std::vector<std::string>{}, harness.fakes.systemLog, harness.fakes.platform().mainQueue);
    }

    // Whatever was started has ended: the model's jobs, Browse's listing and
    // its folders' totals, and what each brought back to the event loop.
    void idle() {
        do harness.settle();
        while (harness.sessionExecutor->runAll() > 0);
    }
};

TEST_F(AppModelIdleHolds, NoDescriptorReachesIntoARealmBetweenPiecesOfWork) {
    for (int i = 0; i < 30; ++i) write("realm/folder " + std::to_string(i % 6) + "/file " + std::to_string(i), 5000);
    write("realm/Downloads/report (1).pdf", 20000);
    const std::string realm = path("realm");

    // Selected: Browse lists the realm and works out its folders' totals.
    const tessik::FileUrl root = grantAndSelect("realm");
    idle();
    EXPECT_THAT(descriptorsUnder(realm), IsEmpty()) << "after a Browse listing";

    model().patrols().patrolActiveRealm();
    idle();
    ASSERT_EQ(model().snapshotStore()->newestSnapshots(root.standardized().path(), 8).size(), 1u);
    EXPECT_THAT(descriptorsUnder(realm), IsEmpty()) << "after a patrol";

    model().fileActions().setReviewOnlyMode(false);
    tessik::ReviewFinding finding;
    finding.reason = tessik::ReviewFinding::Reason::duplicateDownload;
    finding.id = std::string(finding.reason.rawValue()) + ":Downloads/report (1).pdf";
    finding.url = url("realm/Downloads/report (1).pdf");
    finding.allocatedSize = 20480;
    stage(model()).setFindings({finding});
    model().fileActions().moveToTrash(finding, *tessik::TrashService::identity(finding.url));
    idle();
    ASSERT_TRUE(model().lastTrashOperation());
    ASSERT_TRUE(exists(homeTrash() + "/files/report (1).pdf"));
    EXPECT_THAT(descriptorsUnder(realm), IsEmpty()) << "after a Trash move";

    const tessik::Grant grant = stage(model()).grantStore()->grants().at(0);
    model().automation().setCadence(tessik::PatrolCadence::standGuard, grant);
    ASSERT_EQ(model().realmWatchers().size(), 1u);
    RealmWatcherHandle& watcher = *model().realmWatchers().begin()->second;
    ASSERT_TRUE(watcher.isRunning());
    // Its thread has walked the realm once it watches it.
    QElapsedTimer clock;
    clock.start();
    while (!watcher.isWatching() && clock.elapsed() < 10'000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_TRUE(watcher.isWatching());
    idle();
    // It holds the folder for a moment whenever a mount changes anywhere
    // (other tests mount too): a descriptor met in such a look is looked for again.
    std::vector<std::string> held = descriptorsUnder(realm);
    for (int tries = 0; !held.empty() && tries < 100; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        held = descriptorsUnder(realm);
    }
    EXPECT_THAT(held, IsEmpty()) << "while standing guard";
}

}  // namespace
}  // namespace varneth::test
