/*
 * Checks how AppModel::selectRealm moves the model into a realm. In one synchronous step it sets
 * access and the root, clears per-realm messages and results, and raises historyLoadGeneration. It
 * then queues a history load on the executor, whose result later fills the snapshots, deltas,
 * findings and heavy items. Only the latest selection's load fills the page, and a realm left
 * before its load lands stays empty. storePatrol writes snapshots into the support folder's
 * snapshots.json so the load has history to read, and fieldsOf turns fieldChanged emissions into
 * an ordered list. Most tests drive the fake executor by hand; the last one uses a real thread
 * pool.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QSignalSpy>

#include "actions/organise_plan.h"
#include "actions/stash_operation.h"
#include "actions/trash_operation.h"
#include "foundation/date.h"
#include "foundation/file_url.h"
#include "model/app_model.h"
#include "model/app_model_stager.h"
#include "model/grant_flow.h"
#include "model/services.h"
#include "model/territories.h"
#include "realms/grant.h"
#include "realms/grant_store.h"
#include "review/heavy_item.h"
#include "review/review_finding.h"
#include "scan/metadata_reader.h"
#include "scan/scan_session.h"
#include "snapshots/scan_snapshot.h"
#include "snapshots/snapshot_delta.h"
#include "snapshots/snapshot_scanner.h"
#include "snapshots/snapshot_store.h"
#include "support/app/event_loop.h"
#include "support/app/model_harness.h"
#include "support/scoped_env.h"

namespace varneth::test {
namespace {

using Field = AppModel::Field;

// Reads the Field argument of each captured emission, in emission order, so a test can compare the
// whole sequence at once.
std::vector<Field> fieldsOf(const QSignalSpy& spy) {
    std::vector<Field> fields;
    for (const QList<QVariant>& args : spy) fields.push_back(args.at(0).value<Field>());
    return fields;
}

// Patrols `root` now and stores the snapshot, as a patrol would.
void storePatrol(ModelHarness& harness, const tessik::FileUrl& root, double capturedAt) {
    // The realm is scanned as an unheld root at the given time and saved to snapshots.json in the
    // support folder; two calls store two snapshots, read back as previous and latest.
    tessik::SnapshotScanner scanner(&tessik::MetadataReader::entries, 1);
    tessik::SnapshotStore store(harness.supportURL().appending("snapshots.json"));
    store.save(scanner.scan(tessik::platform::RealmRoot::unheld(root.standardized()), tessik::Date(capturedAt)));
}

// Each test gets its own harness; grantRealm makes the realm's folder and grants it through the
// staged store without selecting it.
class AppModelSelection : public ::testing::Test {
protected:
    tessik::FileUrl grantRealm(const std::string& name) {
        tessik::FileUrl realm = harness.makeRealm(name);
        stage(harness.model()).grantStore()->grant(realm);
        return realm;
    }

    ModelHarness harness;
};

TEST_F(AppModelSelection, WritesFieldsInTheOrderOfASelectionThenOfTheLoadedHistory) {
    tessik::FileUrl realm = grantRealm("realm");
    // With b.bin added between the patrols at 1000 and 2000, the two snapshots differ, so deltas
    // come out non-empty.
    harness.dir.writeFile("realm/a.bin", std::string(5000, 'a'));
    storePatrol(harness, realm, 1000);
    harness.dir.writeFile("realm/b.bin", std::string(9000, 'b'));
    storePatrol(harness, realm, 2000);

    AppModel& model = harness.model();
    // This message is set before selecting so the test can show that selecting clears it.
    stage(model).setLastActionMessage(QStringLiteral("earlier"));
    QSignalSpy spy(&model, &AppModel::fieldChanged);
    model.selectRealm(realm);

    // This is the synchronous part: access and root first, then the cleared messages and plan, the
    // new generation and loading flag, and last the emptied history fields.
    EXPECT_EQ(fieldsOf(spy), (std::vector<Field>{
                                 Field::activeAccess, Field::activeRootURL, Field::lastActionMessage,
                                 Field::errorMessage, Field::pendingRuleFilingPlan, Field::historyLoadGeneration,
                                 Field::isLoadingRealmHistory, Field::previousSnapshot, Field::latestSnapshot,
                                 Field::deltas, Field::findings, Field::heavyItems, Field::liveRemovedBytesByPath}));
    EXPECT_EQ(model.activeRootURL(), realm);
    EXPECT_NE(model.activeAccess(), nullptr);
    EXPECT_FALSE(model.lastActionMessage());
    // The load is only queued here, so the history fields stay empty until settle runs it.
    EXPECT_TRUE(model.isLoadingRealmHistory());
    EXPECT_EQ(model.historyLoadGeneration(), 1);
    EXPECT_EQ(model.latestSnapshot(), nullptr);
    // The browse session was sent into the realm.
    EXPECT_EQ(model.session()->currentDirectory(), realm);

    spy.clear();
    // Settling runs the load; its result writes the history fields first and turns
    // isLoadingRealmHistory off last.
    harness.settle();
    EXPECT_EQ(fieldsOf(spy), (std::vector<Field>{Field::previousSnapshot, Field::latestSnapshot, Field::deltas,
                                                 Field::findings, Field::heavyItems, Field::isLoadingRealmHistory}));
    ASSERT_NE(model.latestSnapshot(), nullptr);
    ASSERT_NE(model.previousSnapshot(), nullptr);
    EXPECT_EQ(model.latestSnapshot()->capturedAt, tessik::Date(2000));
    EXPECT_EQ(model.previousSnapshot()->capturedAt, tessik::Date(1000));
    EXPECT_FALSE(model.deltas().empty());
    EXPECT_FALSE(model.heavyItems().empty());
    EXPECT_FALSE(model.isLoadingRealmHistory());
    EXPECT_FALSE(model.errorMessage());
}

TEST_F(AppModelSelection, SelectingTheActiveRealmAgainInAnySpellingChangesNothing) {
    tessik::FileUrl realm = grantRealm("realm");
    AppModel& model = harness.model();
    // A path spelt with "." and ".." and no directory mark is standardized to the realm's
    // directory URL.
    model.selectRealm(tessik::FileUrl::fromPath(harness.dir.path() + "/realm/./sub/../"));
    EXPECT_EQ(model.activeRootURL(), tessik::FileUrl::fromPath(realm.path(), true));
    harness.settle();
    stage(model).setLastActionMessage(QStringLiteral("kept"));
    stage(model).setErrorMessage(QStringLiteral("kept too"));

    QSignalSpy spy(&model, &AppModel::fieldChanged);
    // The same realm is given with a doubled slash: after standardizing it matches the active one,
    // so nothing is emitted, the generation stays 1 and no load is queued.
    model.selectRealm(tessik::FileUrl::fromPath(harness.dir.path() + "//realm/", true));
    EXPECT_EQ(spy.count(), 0);
    EXPECT_EQ(model.historyLoadGeneration(), 1);
    EXPECT_EQ(model.lastActionMessage(), QStringLiteral("kept"));
    EXPECT_EQ(harness.fakes.executor->pendingCount(), 0u);
}

TEST_F(AppModelSelection, OnlyTheLastSelectionsHistoryIsShownWhicheverArrivesLast) {
    for (bool newestFirst : {true, false}) {
        SCOPED_TRACE(newestFirst ? "B's history arrives first" : "A's history arrives first");
        ModelHarness local;
        tessik::FileUrl a = local.makeRealm("a");
        tessik::FileUrl b = local.makeRealm("b");
        local.dir.writeFile("a/only-in-a", "a");
        local.dir.writeFile("b/only-in-b", "b");
        storePatrol(local, a, 1000);
        storePatrol(local, b, 1000);
        AppModel& model = local.model();
        stage(model).grantStore()->grant(a);
        stage(model).grantStore()->grant(b);

        // Two selections queue two loads, A's at index 0 and B's at index 1.
        model.selectRealm(a);
        model.selectRealm(b);
        ASSERT_EQ(local.fakes.executor->pendingCount(), 2u);
        if (newestFirst) {
            // Running B's load first shows B at once; A's result, run later by runAll, must not
            // replace it.
            local.fakes.executor->runAt(1);
            drainEvents();
            ASSERT_NE(model.latestSnapshot(), nullptr);
            EXPECT_EQ(model.latestSnapshot()->rootPath, b.path());
            EXPECT_FALSE(model.isLoadingRealmHistory());
        }
        local.fakes.executor->runAll();
        drainEvents();
        if (!newestFirst) {
            ASSERT_NE(model.latestSnapshot(), nullptr);
        }
        EXPECT_EQ(model.latestSnapshot()->rootPath, b.path());
        EXPECT_EQ(model.activeRootURL(), b);
        // Two selections give generation 2, and A's result is dropped whichever load runs first.
        EXPECT_EQ(model.historyLoadGeneration(), 2);
        EXPECT_FALSE(model.isLoadingRealmHistory());
    }
}

TEST_F(AppModelSelection, AStaleResultLeavesTheLoadRunning) {
    tessik::FileUrl a = grantRealm("a");
    tessik::FileUrl b = grantRealm("b");
    storePatrol(harness, a, 1000);
    AppModel& model = harness.model();
    model.selectRealm(a);
    model.selectRealm(b);
    QSignalSpy spy(&model, &AppModel::fieldChanged);
    // A's result arrives after B was selected, so it emits nothing and the model keeps loading,
    // still waiting for B's result.
    harness.fakes.executor->runAt(0);  // A's load
    drainEvents();
    EXPECT_EQ(spy.count(), 0);
    EXPECT_TRUE(model.isLoadingRealmHistory());
    EXPECT_EQ(model.latestSnapshot(), nullptr);
}

// Leaving a realm before its history arrives: the late history fills nothing,
// whichever way the realm was left.
TEST_F(AppModelSelection, AHistoryArrivingAfterTheRealmWasLeftFillsNothing) {
    // Each case leaves the realm a different way, and each must clear activeRootURL synchronously,
    // before the late load runs.
    struct Case {
        const char* how;
        std::function<void(AppModel&, ModelHarness&)> leave;
    };
    const Case cases[] = {
        {"territories opened", [](AppModel& model, ModelHarness&) { (void)model.territories().showTerritories(); }},
        {"selection cleared", [](AppModel& model, ModelHarness&) { model.clearActiveRealm(); }},
        {"realm removed",
         [](AppModel& model, ModelHarness& h) {
             (void)model.grantFlow().removeRealm(model.grants().at(0));
             // The removal finishes before the history load.
             h.fakes.executor->runAt(h.fakes.executor->pendingCount() - 1);
             drainEvents();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        ModelHarness local;
        tessik::FileUrl realm = local.makeRealm("realm");
        local.dir.writeFile("realm/old.dmg", std::string(4096, 'x'));
        storePatrol(local, realm, 1000);
        storePatrol(local, realm, 2000);
        AppModel& model = local.model();
        stage(model).grantStore()->grant(realm);
        // The store's grants are copied into the model so that removeRealm can take
        // grants().at(0).
        stage(model).setGrants(stage(model).grantStore()->grants());
        model.selectRealm(realm);
        // Exactly one task, the history load, is pending when the realm is left.
        ASSERT_EQ(local.fakes.executor->pendingCount(), 1u);
        c.leave(model, local);
        ASSERT_FALSE(model.activeRootURL());
        // Settling runs the late load, whose result must fill none of the fields checked below.
        local.settle();
        EXPECT_FALSE(model.activeRootURL());
        EXPECT_EQ(model.latestSnapshot(), nullptr);
        EXPECT_EQ(model.previousSnapshot(), nullptr);
        EXPECT_TRUE(model.findings().empty());
        EXPECT_TRUE(model.heavyItems().empty());
        EXPECT_TRUE(model.deltas().empty());
        EXPECT_FALSE(model.isLoadingRealmHistory());
    }
}

// With no snapshots stored, the load ends with null snapshots, empty lists and no error.
TEST_F(AppModelSelection, ARealmNeverPatrolledLoadsEmptyWithoutAnError) {
    tessik::FileUrl realm = grantRealm("realm");
    AppModel& model = harness.model();
    model.selectRealm(realm);
    harness.settle();
    EXPECT_EQ(model.latestSnapshot(), nullptr);
    EXPECT_EQ(model.previousSnapshot(), nullptr);
    EXPECT_TRUE(model.deltas().empty());
    EXPECT_TRUE(model.findings().empty());
    EXPECT_TRUE(model.heavyItems().empty());
    EXPECT_FALSE(model.isLoadingRealmHistory());
    EXPECT_FALSE(model.errorMessage());
}

// Each case breaks snapshots.json in the support folder differently; each message must start with
// its expected text, and the read errors go on past it.
TEST_F(AppModelSelection, AStoreThatCannotBeReadEndsTheLoadWithAnErrorSayingWhy) {
    struct Case {
        const char* name;
        std::function<void(ModelHarness&)> damage;
        const char* expectedStart;
    };
    const Case cases[] = {
        {"damaged file",
         [](ModelHarness& h) { h.dir.writeFile("support/snapshots.json", "{\"schemaVersion\": 1, \"snapshots\": [{"); },
         "Varneth could not load this realm's patrols because the snapshot file is damaged."},
        {"unreadable file", [](ModelHarness& h) { h.dir.makeDir("support/snapshots.json"); },
         "Varneth could not read this realm's stored patrols: Is a directory: "},
        {"a named pipe in its place",
         [](ModelHarness& h) {
             // The support folder is made first, since mkfifo needs its parent directory to exist.
             h.dir.makeDir("support");
             EXPECT_EQ(::mkfifo((h.supportPath() + "/snapshots.json").c_str(), 0600), 0);
         },
         "Varneth could not read this realm's stored patrols: Not a regular file: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelHarness local;
        tessik::FileUrl realm = local.makeRealm("realm");
        c.damage(local);
        AppModel& model = local.model();
        stage(model).grantStore()->grant(realm);
        model.selectRealm(realm);
        // The spy is attached after selectRealm, so it sees only what the load writes.
        QSignalSpy spy(&model, &AppModel::fieldChanged);
        local.settle();
        ASSERT_TRUE(model.errorMessage());
        EXPECT_TRUE(model.errorMessage()->startsWith(QString::fromUtf8(c.expectedStart))) << model.errorMessage()->toStdString();
        EXPECT_FALSE(model.isLoadingRealmHistory());
        EXPECT_EQ(model.latestSnapshot(), nullptr);
        // The error comes after the emptied page, so it is the last word.
        EXPECT_EQ(fieldsOf(spy).back(), Field::errorMessage);
    }
}

TEST_F(AppModelSelection, ADisconnectedRealmBecomesActiveWithoutAccess) {
    tessik::FileUrl realm = grantRealm("gone");
    tessik::test::removeTree(realm.path());
    AppModel& model = harness.model();
    // What the window knows of the folder is what its last look found.
    harness.publishGrants();
    // A realm the last look found missing still becomes active, but with no access object, and
    // openAccess for it also gives null.
    model.selectRealm(realm);
    EXPECT_EQ(model.activeRootURL(), realm);
    EXPECT_EQ(model.activeAccess(), nullptr);
    EXPECT_EQ(model.grantFlow().openAccess(realm), nullptr);
}

TEST_F(AppModelSelection, ChangingRealmClearsMessagesAndProposalButKeepsUndoRecords) {
    tessik::FileUrl a = grantRealm("a");
    tessik::FileUrl b = grantRealm("b");
    AppModel& model = harness.model();
    model.selectRealm(a);
    harness.settle();
    stage(model).setLastActionMessage(QStringLiteral("Moved x to Trash."));
    stage(model).setErrorMessage(QStringLiteral("oops"));
    // This stages a filing plan, undo records for trash, stash and organise, and some live removed
    // bytes, all while realm a is active.
    stage(model).setPendingRuleFilingPlan(tessik::OrganisePlan{a, {}});
    stage(model).setLastTrashOperation(tessik::TrashOperation{});
    stage(model).setLastStashOperation(tessik::StashOperation{});
    stage(model).setLastOrganiseOperation(tessik::StashOperation{});
    stage(model).setLiveRemovedBytesByPath({{"x", 10}});

    // Switching to b clears the messages, the plan and the live bytes, but all three undo records
    // stay set.
    model.selectRealm(b);
    EXPECT_FALSE(model.lastActionMessage());
    EXPECT_FALSE(model.errorMessage());
    EXPECT_FALSE(model.pendingRuleFilingPlan());
    EXPECT_TRUE(model.liveRemovedBytesByPath().empty());
    EXPECT_TRUE(model.lastTrashOperation());
    EXPECT_TRUE(model.lastStashOperation());
    EXPECT_TRUE(model.lastOrganiseOperation());
}

}  // namespace
}  // namespace varneth::test

namespace varneth::test {
namespace {

TEST(AppModelSelectionThreads, AResultArrivingAfterTheModelIsGoneIsDropped) {
    ModelHarness harness;
    tessik::FileUrl realm = harness.makeRealm("realm");
    stage(harness.model()).grantStore()->grant(realm);
    harness.model().selectRealm(realm);
    // The test keeps its own handle on the executor, because the model is destroyed before the
    // queued load runs.
    auto executor = harness.fakes.executor;
    harness.destroyModel();
    // The one pending task, the history load, still runs after the model is gone; its queued
    // result must then find no model to update.
    EXPECT_EQ(executor->runAll(), 1u);
    drainEvents();  // the queued result finds no model and does nothing
}

TEST(AppModelSelectionThreads, HistoryLoadsOnARealThreadPool) {
    tessik::test::TempDir dir;
    // XDG_DATA_HOME points at the temp directory, so the model reads
    // dir/data/Varneth/snapshots.json, where the snapshot below is saved.
    tessik::test::ScopedEnv dataHome("XDG_DATA_HOME", dir / "data");
    FakePlatform fakes;
    Platform platform = fakes.platform();
    platform.executor = nullptr;  // the system's thread pool
    platform.looks = nullptr;  // the looks run where the rest does
    tessik::FileUrl realm = tessik::FileUrl::fromPath(dir.makeDir("realm"));
    dir.writeFile("realm/file", "x");
    {
        tessik::SnapshotScanner scanner;
        tessik::SnapshotStore store(tessik::FileUrl::fromPath(dir / "data/Varneth/snapshots.json"));
        store.save(scanner.scan(tessik::platform::RealmRoot::unheld(realm), tessik::Date(1000)));
    }
    // The model is built with default services and in-memory preferences, on the platform whose
    // executor and looks were cleared above.
    AppModel model(Services{}, std::make_shared<MemoryPreferencesStore>(), platform.completed());
    stage(model).grantStore()->grant(realm);
    model.selectRealm(realm);
    // Events are processed until the load ends, within the bound passed as the second argument,
    // since the pool finishes at its own pace.
    ASSERT_TRUE(processEventsUntil([&] { return !model.isLoadingRealmHistory(); }, 1'000'000));
    ASSERT_NE(model.latestSnapshot(), nullptr);
    EXPECT_EQ(model.latestSnapshot()->rootPath, realm.path());
    // Leaves with a load in flight: the model waits for its pool.
    model.selectRealm(tessik::FileUrl::fromPath(dir.path()));
}

}  // namespace
}  // namespace varneth::test
