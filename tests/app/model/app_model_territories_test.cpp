/*
 * Checks the territories overview: one summary per granted realm, built by a job on the executor
 * from the snapshot store and published through fieldChanged signals. Starting a load bumps
 * territoryLoadGeneration and sets isLoadingTerritories at once. The job then waits on the fake
 * executor until settle or runAt runs it, and applying its result clears the loading and stale
 * flags. The tests cover grant order and overdue judgement, an unreadable snapshot store, when
 * showing the overview reloads, overlapping loads, a removal during a load, and quitting while
 * work runs on a real thread pool.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

#include <atomic>
#include <chrono>
#include <thread>

#include <QFuture>
#include <QSignalSpy>

#include "foundation/date.h"
#include "foundation/file_url.h"
#include "model/app_model.h"
#include "model/app_model_stager.h"
#include "model/automation.h"
#include "model/grant_flow.h"
#include "model/territories.h"
#include "platform/thread_pool_executor.h"
#include "realms/grant.h"
#include "realms/grant_store.h"
#include "review/patrol_cadence.h"
#include "review/realm_summary.h"
#include "scan/metadata_reader.h"
#include "snapshots/snapshot_scanner.h"
#include "snapshots/snapshot_store.h"
#include "support/app/event_loop.h"
#include "support/app/model_harness.h"

namespace varneth::test {
namespace {

using Field = AppModel::Field;

// Each fieldChanged emission carries its Field as the first argument; the list keeps emission
// order, so tests can pin the exact sequence.
std::vector<Field> fieldsOf(const QSignalSpy& spy) {
    std::vector<Field> fields;
    for (const QList<QVariant>& args : spy) fields.push_back(args.at(0).value<Field>());
    return fields;
}

// Writes a real patrol of the root into the same snapshots.json the model reads, captured at the
// given date, so lastPatrolled and overdue can be judged against the fake clock.
void storePatrol(ModelHarness& harness, const tessik::FileUrl& root, tessik::Date capturedAt) {
    tessik::SnapshotScanner scanner(&tessik::MetadataReader::entries, 1);
    tessik::SnapshotStore store(harness.supportURL().appending("snapshots.json"));
    store.save(scanner.scan(tessik::platform::RealmRoot::unheld(root.standardized()), capturedAt));
}

std::vector<std::string> pathsOf(const std::vector<tessik::RealmSummary>& summaries) {
    std::vector<std::string> paths;
    for (const auto& summary : summaries) paths.push_back(summary.path);
    return paths;
}

class AppModelTerritories : public ::testing::Test {
protected:
    // Grants on the model's own store, then pushes the store's list into the model so the new
    // realm is among the model's grants at once.
    tessik::Grant grantRealm(const std::string& name) {
        tessik::FileUrl realm = harness.makeRealm(name);
        tessik::Grant grant = stage(harness.model()).grantStore()->grant(realm);
        stage(harness.model()).setGrants(stage(harness.model()).grantStore()->grants());
        return grant;
    }

    ModelHarness harness;
};

TEST_F(AppModelTerritories, OneSummaryPerGrantInGrantOrderJudgedAtOneDate) {
    // Granted in the order b, a, never, so summaries in that order rather than alphabetical show
    // that grant order is kept.
    tessik::Grant b = grantRealm("b");
    tessik::Grant a = grantRealm("a");
    tessik::Grant never = grantRealm("never");
    // A 10,000-byte file in b makes its patrolled total non-zero.
    harness.dir.writeFile("b/file", std::string(10'000, 'b'));
    const tessik::Date now = harness.fakes.clock->now();
    // With a daily cadence, b was patrolled exactly 86,400 seconds before now and a 86,399; b is
    // expected overdue and a not, so a full day counts as overdue.
    storePatrol(harness, tessik::FileUrl::fromPath(b.path), now.addingTimeInterval(-86'400));
    storePatrol(harness, tessik::FileUrl::fromPath(a.path), now.addingTimeInterval(-86'399));
    AppModel& model = harness.model();
    model.automation().setCadence(tessik::PatrolCadence::daily, b);
    model.automation().setCadence(tessik::PatrolCadence::daily, a);
    model.automation().setCadence(tessik::PatrolCadence::daily, never);

    QSignalSpy spy(&model, &AppModel::fieldChanged);
    QFuture<void> load = model.territories().loadTerritories();
    // Starting a load emits generation, then loading, synchronously; exactly one job is queued and
    // nothing is applied yet.
    EXPECT_EQ(fieldsOf(spy), (std::vector<Field>{Field::territoryLoadGeneration, Field::isLoadingTerritories}));
    EXPECT_TRUE(model.isLoadingTerritories());
    EXPECT_EQ(harness.fakes.executor->pendingCount(), 1u);
    spy.clear();
    harness.settle();
    EXPECT_TRUE(load.isFinished());
    // Applying the result emits summaries, then loading, then staleness, in that order.
    EXPECT_EQ(fieldsOf(spy),
              (std::vector<Field>{Field::territorySummaries, Field::isLoadingTerritories, Field::territoriesAreStale}));
    EXPECT_FALSE(model.isLoadingTerritories());
    EXPECT_FALSE(model.territoriesAreStale());

    const auto& summaries = model.territorySummaries();
    ASSERT_EQ(pathsOf(summaries), (std::vector<std::string>{b.path, a.path, never.path}));
    EXPECT_TRUE(summaries[0].isOverdue);
    EXPECT_GT(summaries[0].totalBytes, 0);
    EXPECT_FALSE(summaries[1].isOverdue);
    EXPECT_EQ(summaries[1].lastPatrolled, now.addingTimeInterval(-86'399));
    EXPECT_FALSE(summaries[2].isOverdue);
    // A realm never patrolled has no last date and is not overdue, despite its daily cadence.
    EXPECT_FALSE(summaries[2].lastPatrolled);
    EXPECT_EQ(summaries[2].displayName, "never");
}

// A store that cannot be read is not "nothing patrolled": the load says so,
// for the page to show no figure, and the banner names it until it reads again.
TEST_F(AppModelTerritories, AStoreThatCannotBeReadIsSaidAndNotShownAsEmpty) {
    const std::string storePath = harness.supportPath() + "/snapshots.json";
    struct Case {
        const char* what;
        std::function<void()> spoil;
        QString reason;
    };
    // Each case spoils the store path in its own way; reason is the text expected after the common
    // banner prefix.
    const Case cases[] = {
        {"a folder", [&] { harness.dir.makeDir("support/snapshots.json"); },
         QStringLiteral("Is a directory: ") + QString::fromStdString(storePath) + QLatin1Char('.')},
        {"a named pipe", [&] { ASSERT_EQ(::mkfifo(storePath.c_str(), 0600), 0); },
         QStringLiteral("Not a regular file: ") + QString::fromStdString(storePath) + QLatin1Char('.')},
        {"damaged", [&] { harness.dir.writeFile("support/snapshots.json", "{\"schemaVersion\": 1"); },
         QStringLiteral("the snapshot file is damaged.")},
    };
    tessik::Grant grant = grantRealm("realm");
    AppModel& model = harness.model();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears whatever the previous case left at the path before spoiling it afresh.
        tessik::test::removeTree(storePath);
        c.spoil();
        model.territories().loadTerritories();
        harness.settle();
        // The grant is still listed, so an unreadable store drops no realm; territoriesUnread
        // carries the reason for the page.
        ASSERT_EQ(pathsOf(model.territorySummaries()), std::vector<std::string>{grant.path});
        ASSERT_TRUE(model.territoriesUnread());
        EXPECT_EQ(*model.territoriesUnread(), c.reason);
        EXPECT_EQ(model.errorMessage(),
                  QStringLiteral("Varneth could not read the stored patrols of your realms: ") + c.reason);
        // Loaded again while unchanged: said once.
        model.territories().loadTerritories();
        harness.settle();
        EXPECT_EQ(model.errorMessage(),
                  QStringLiteral("Varneth could not read the stored patrols of your realms: ") + c.reason);
    }
    // Readable again (no file is an empty store): nothing more to say.
    tessik::test::removeTree(storePath);
    model.territories().loadTerritories();
    harness.settle();
    EXPECT_FALSE(model.territoriesUnread());
    EXPECT_FALSE(model.errorMessage());

    // What was said before the load stays, beside it.
    stage(model).setErrorMessage(QStringLiteral("Varneth could not read a file."));
    harness.dir.makeDir("support/snapshots.json");
    model.territories().loadTerritories();
    harness.settle();
    EXPECT_EQ(model.errorMessage(), QStringLiteral("Varneth could not read a file. Varneth could not read the stored "
                                                   "patrols of your realms: Is a directory: ") +
                                        QString::fromStdString(storePath) + QLatin1Char('.'));
}

TEST_F(AppModelTerritories, ShowingTheOverviewReloadsOnlyWhatIsStaleOrEmpty) {
    tessik::Grant grant = grantRealm("realm");
    AppModel& model = harness.model();
    model.selectRealm(tessik::FileUrl::fromPath(grant.path));
    harness.settle();

    // Showing the overview clears the active realm at once, before any job runs.
    model.territories().showTerritories();
    EXPECT_FALSE(model.activeRootURL());
    harness.settle();
    ASSERT_EQ(model.territorySummaries().size(), 1u);
    EXPECT_EQ(model.territoryLoadGeneration(), 1);

    // Fresh and not empty: only the active realm is cleared.
    model.selectRealm(tessik::FileUrl::fromPath(grant.path));
    harness.settle();
    EXPECT_TRUE(model.territories().showTerritories().isFinished());
    EXPECT_FALSE(model.activeRootURL());
    EXPECT_EQ(harness.fakes.executor->pendingCount(), 0u);
    EXPECT_EQ(model.territoryLoadGeneration(), 1);

    // A cadence change makes them stale.
    model.automation().setCadence(tessik::PatrolCadence::weekly, grant);
    model.territories().showTerritories();
    harness.settle();
    EXPECT_EQ(model.territoryLoadGeneration(), 2);

    // An empty list always counts as needing a load.
    ModelHarness empty;
    AppModel& bare = empty.model();
    bare.territories().showTerritories();
    empty.settle();
    EXPECT_TRUE(bare.territorySummaries().empty());
    EXPECT_FALSE(bare.territoriesAreStale());
    bare.territories().showTerritories();
    EXPECT_EQ(bare.territoryLoadGeneration(), 2);
    empty.settle();
}

TEST_F(AppModelTerritories, OnlyTheLastLoadIsAppliedWhicheverFinishesFirst) {
    for (bool newestFirst : {true, false}) {
        SCOPED_TRACE(newestFirst ? "newest first" : "oldest first");
        ModelHarness local;
        AppModel& model = local.model();
        tessik::FileUrl a = local.makeRealm("a");
        stage(model).grantStore()->grant(a);
        stage(model).setGrants(stage(model).grantStore()->grants());
        // Two loads are queued: job 0 was started with only a granted, job 1 with a and b; the
        // second start makes the generation 2.
        model.territories().loadTerritories();
        tessik::FileUrl b = local.makeRealm("b");
        stage(model).grantStore()->grant(b);
        stage(model).setGrants(stage(model).grantStore()->grants());
        model.territories().loadTerritories();
        ASSERT_EQ(local.fakes.executor->pendingCount(), 2u);

        // Runs one queued job by index, where 1 is the newest.
        local.fakes.executor->runAt(newestFirst ? 1 : 0);
        drainEvents();
        // If the newest runs first its result applies and loading ends; if the oldest runs first
        // its result is dropped and loading stays on until the newest runs.
        EXPECT_EQ(model.isLoadingTerritories(), !newestFirst);
        local.settle();
        // Either way, what ends up shown is the newest load's list of a and b.
        EXPECT_EQ(pathsOf(model.territorySummaries()), (std::vector<std::string>{a.path(), b.path()}));
        EXPECT_FALSE(model.isLoadingTerritories());
        EXPECT_EQ(model.territoryLoadGeneration(), 2);
    }
}

TEST_F(AppModelTerritories, ARealmRemovedWhileALoadRunsIsNeverShown) {
    tessik::Grant kept = grantRealm("kept");
    tessik::Grant removed = grantRealm("removed");
    AppModel& model = harness.model();
    // The load is queued at index 0 and the removal's store change at index 1.
    model.territories().loadTerritories();
    // The removal's store change waits behind the load on the executor; it runs first.
    model.grantFlow().removeRealm(removed);
    harness.fakes.executor->runAt(1);
    drainEvents();
    harness.settle();
    // Although the load began while both realms were granted, only the kept one is shown.
    EXPECT_EQ(pathsOf(model.territorySummaries()), std::vector<std::string>{kept.path});
}

}  // namespace
}  // namespace varneth::test

namespace varneth::test {
namespace {

// Quitting: the model waits for the work it started on the real thread pool,
// and what that work brings back afterwards reaches no model (under
// AddressSanitizer a result applied to the gone model is a use after free).
TEST(AppModelQuit, WorkRunningAtQuitIsWaitedForAndItsResultDropped) {
    ModelHarness harness;
    Platform platform = harness.fakes.platform();
    // A real thread pool replaces the fake executor, so the work truly runs on other threads while
    // the model ends.
    auto pool = std::make_shared<ThreadPoolExecutor>();
    platform.executor = pool;
    platform.looks = nullptr;  // the looks run where the rest does
    std::atomic<bool> slowJobEnded{false};
    QFuture<void> load;
    {
        AppModel model(harness.services(), harness.preferences, platform);
        tessik::FileUrl realm = harness.makeRealm("r");
        stage(model).grantStore()->grant(realm);
        stage(model).setGrants(stage(model).grantStore()->grants());
        load = model.territories().loadTerritories();
        // A 150 ms job on the same pool; if ending the model waits for the pool's work, the flag
        // is set by the time the block closes.
        pool->post([&slowJobEnded] {
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            slowJobEnded = true;
        });
    }
    EXPECT_TRUE(slowJobEnded) << "the model's end waited for its work";
    // Events delivered after the model is gone must reach no model, yet the load's future must be
    // finished so that no waiter blocks for ever.
    drainEvents();
    EXPECT_TRUE(load.isFinished()) << "nobody waits forever for a load the model never applied";
}

}  // namespace
}  // namespace varneth::test
