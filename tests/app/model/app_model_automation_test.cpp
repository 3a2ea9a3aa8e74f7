/*
 * Tests the model's automatic patrols. Cadences are kept in preferences under the grant's id, and
 * unknown values read as off. A timer tick reads the snapshot store on the executor and patrols at
 * most one due realm it can reach. A failed or stopped patrol pauses its realm for an hour.
 * Stand-guard realms are watched rather than ticked, and the last patrol date is read from the
 * store. Each test drives the harness's fake clock, timers, executor and watcher factory, then
 * counts the snapshots saved to disk to see what was patrolled.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>

#include <QFuture>
#include <QSignalSpy>

#include "foundation/date.h"
#include "foundation/file_url.h"
#include "model/app_model.h"
#include "model/app_model_stager.h"
#include "model/automation.h"
#include "model/grant_flow.h"
#include "model/patrol_runs.h"
#include "model/realm_reachability.h"
#include "model/services.h"
#include "platform/folder_bookmark.h"
#include "realms/grant.h"
#include "realms/grant_store.h"
#include "review/patrol_cadence.h"
#include "review/review_finding.h"
#include "scan/metadata_reader.h"
#include "snapshots/scan_snapshot.h"
#include "snapshots/snapshot_scanner.h"
#include "snapshots/snapshot_store.h"
#include "support/app/event_loop.h"
#include "support/app/model_harness.h"

namespace varneth::test {
namespace {

using tessik::PatrolCadence;
// Seconds, the unit the fake clock advances in and that addingTimeInterval takes.
constexpr double day = 86'400;
constexpr double week = 604'800;

// Opens a fresh store on the support file at each call, so the count is what was saved to disk,
// not what the model holds in memory.
size_t storedCount(ModelHarness& harness, const std::string& path) {
    tessik::SnapshotStore store(harness.supportURL().appending("snapshots.json"));
    return store.snapshots(path).size();
}

// Scans root now and saves the result dated capturedAt, so the realm reads as last patrolled at
// that date.
void storePatrol(ModelHarness& harness, const tessik::FileUrl& root, tessik::Date capturedAt) {
    tessik::SnapshotScanner scanner(&tessik::MetadataReader::entries, 1);
    tessik::SnapshotStore store(harness.supportURL().appending("snapshots.json"));
    store.save(scanner.scan(tessik::platform::RealmRoot::unheld(root.standardized()), capturedAt));
}

QString cadenceKey(const tessik::Grant& grant) {
    return QStringLiteral("cadence.") + QString::fromStdString(grant.id.uuidString());
}

class AppModelAutomation : public ::testing::Test {
protected:
    // Patrols date their snapshots by the wall clock, so the fake one starts there.
    AppModelAutomation() { harness.fakes.clock->set(tessik::Date::now()); }

    // Grants a new realm holding one file; returns its grant.
    tessik::Grant grantRealm(const std::string& name) {
        // The written file gives each patrol something to scan.
        tessik::FileUrl realm = harness.makeRealm(name);
        harness.dir.writeFile(name + "/file", "contents");
        tessik::Grant grant = stage(harness.model()).grantStore()->grant(realm);
        // Publishes the store's grants to the model, so the tick sees the new realm without a
        // start-up.
        stage(harness.model()).setGrants(stage(harness.model()).grantStore()->grants());
        return grant;
    }
    void storeCadence(const tessik::Grant& grant, const char* raw) {
        harness.preferences->setString(cadenceKey(grant), QString::fromLatin1(raw));
    }
    // One tick of the timer, run to its end.
    void tick() {
        ASSERT_TRUE(harness.fakes.timers->fire(0));
        // Settling lets the tick's store read and any patrol it starts run to completion.
        harness.settle();
    }
    tessik::Date now() const { return harness.fakes.clock->now(); }

    ModelHarness harness;
};

TEST_F(AppModelAutomation, CadencesAreStoredUnderTheGrantIdAndUnknownNamesReadAsOff) {
    tessik::Grant grant = grantRealm("realm");
    AppModel& model = harness.model();
    EXPECT_EQ(model.automation().cadence(grant), PatrolCadence::off);

    // Cleared first, so that the check after setCadence shows the change marked the territories
    // stale.
    stage(model).setTerritoriesAreStale(false);
    model.automation().setCadence(PatrolCadence::weekly, grant);
    const QString key = QStringLiteral("cadence.") + QString::fromStdString(grant.id.uuidString()).toUpper();
    EXPECT_EQ(harness.preferences->stringValue(key), QStringLiteral("weekly"));
    EXPECT_EQ(model.automation().cadence(grant), PatrolCadence::weekly);
    EXPECT_TRUE(model.territoriesAreStale());

    // A name in the wrong case, an empty string and an unknown name all read as off.
    for (const char* raw : {"Weekly", "", "hourly"}) {
        storeCadence(grant, raw);
        EXPECT_EQ(model.automation().cadence(grant), PatrolCadence::off) << raw;
    }
    // A stored value that is not a string also reads as off.
    harness.preferences->setValue(key, QJsonValue(3));
    EXPECT_EQ(model.automation().cadence(grant), PatrolCadence::off);
    storeCadence(grant, "standGuard");
    EXPECT_EQ(model.automation().cadence(grant), PatrolCadence::standGuard);
}

TEST_F(AppModelAutomation, TheTickReadsTheStoreOffTheGuiThreadAndStartsOnlyDueRealms) {
    struct Case {
        const char* name;
        std::optional<const char*> cadence;  // nothing: no key
        std::optional<double> patrolledAgo;  // nothing: never patrolled
        bool due;
    };
    // A realm is due when a daily or weekly cadence has gone unpatrolled for at least its
    // interval, boundary included, or when it has never been patrolled; off, stand guard and
    // unknown names are never due from the tick.
    const Case cases[] = {
        {"no cadence", std::nullopt, std::nullopt, false},
        {"off", "off", std::nullopt, false},
        {"stand guard", "standGuard", std::nullopt, false},
        {"an unknown name", "hourly", std::nullopt, false},
        {"daily, never patrolled", "daily", std::nullopt, true},
        {"daily, a second early", "daily", day - 1, false},
        {"daily, exactly a day", "daily", day, true},
        {"weekly, six days", "weekly", 6 * day, false},
        {"weekly, a week", "weekly", week, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A harness per case, so grants, preferences and snapshots from one case cannot leak into
        // the next.
        ModelHarness local;
        tessik::FileUrl realm = local.makeRealm("realm");
        // The grant, cadence and earlier snapshot are set up before local.model() is first asked
        // for.
        tessik::Grant grant = local.services().grantStore->grant(realm);
        if (c.cadence)
            local.preferences->setString(QStringLiteral("cadence.") + QString::fromStdString(grant.id.uuidString()),
                                         QString::fromLatin1(*c.cadence));
        if (c.patrolledAgo) storePatrol(local, realm, local.fakes.clock->now().addingTimeInterval(-*c.patrolledAgo));
        // Snapshots already on disk before the tick.
        const size_t before = c.patrolledAgo ? 1 : 0;
        AppModel& model = local.model();

        ASSERT_TRUE(local.fakes.timers->fire(0));
        // Nothing happened on the GUI thread yet: at most the store read waits on the executor.
        EXPECT_FALSE(model.isPatrolling());
        EXPECT_EQ(storedCount(local, realm.path()), before);
        local.settle();
        // A due realm gains exactly one snapshot; one that is not due gains none.
        EXPECT_EQ(storedCount(local, realm.path()), before + (c.due ? 1 : 0));
        if (c.due) {
            EXPECT_EQ(model.lastActionMessage(),
                      QStringLiteral("Automatic patrol of realm finished \u2014 nothing needs you."));
        } else {
            EXPECT_FALSE(model.lastActionMessage());
        }
        // An automatic patrol does not make its realm the active one.
        EXPECT_FALSE(model.activeRootURL());
    }
}

// The drive of a due realm is unplugged while Varneth sits in the tray: no
// look at the folders has been made since (the window was not activated).
// The tick passes that realm over and patrols the next due one, and no
// failure is shown for a patrol nobody asked for.
TEST_F(AppModelAutomation, ATickPassesOverARealmWhoseFolderWentSinceTheLastLook) {
    tessik::Grant gone = grantRealm("gone");
    tessik::Grant first = grantRealm("first");
    for (const auto* grant : {&gone, &first}) storeCadence(*grant, "daily");
    AppModel& model = harness.model();
    harness.publishGrants();
    // The last look found gone reachable; the folder is removed only afterwards, so the tick
    // itself has to notice it is missing.
    ASSERT_TRUE(model.realmReachability().opens(tessik::FileUrl::fromPath(gone.path, true)));
    tessik::test::removeTree(gone.path);

    tick();
    EXPECT_EQ(storedCount(harness, first.path), 1u) << "the next due realm was patrolled in this tick";
    // The failure to reach gone raises no error for the user.
    EXPECT_FALSE(model.errorMessage()) << model.errorMessage()->toStdString();
}

TEST_F(AppModelAutomation, OneTickPatrolsOnlyTheFirstReachableDueRealm) {
    tessik::Grant gone = grantRealm("gone");
    tessik::Grant first = grantRealm("first");
    tessik::Grant second = grantRealm("second");
    for (const auto* grant : {&gone, &first, &second}) storeCadence(*grant, "daily");
    // Removed before the folders are looked at, so reachability already knows gone is missing when
    // the tick runs.
    tessik::test::removeTree(gone.path);
    AppModel& model = harness.model();
    // The folders were looked at since (the window activated, say).
    model.grantFlow().lookAtFolders();
    harness.settle();

    tick();
    EXPECT_EQ(storedCount(harness, first.path), 1u);
    EXPECT_EQ(storedCount(harness, second.path), 0u);
    EXPECT_EQ(model.lastActionMessage(), QStringLiteral("Automatic patrol of first finished \u2014 nothing needs you."));

    // Sixty seconds on, first is not due again, so this tick moves on to second.
    harness.fakes.clock->advance(60);
    tick();
    EXPECT_EQ(storedCount(harness, first.path), 1u);
    EXPECT_EQ(storedCount(harness, second.path), 1u);

    // Nothing is due any more.
    harness.fakes.clock->advance(60);
    // Both realms were patrolled within the day, so this tick starts nothing.
    tick();
    EXPECT_EQ(storedCount(harness, first.path), 1u);
    EXPECT_EQ(storedCount(harness, second.path), 1u);
    EXPECT_EQ(harness.fakes.executor->pendingCount(), 0u);
}

TEST_F(AppModelAutomation, AnAutomaticPatrolOfTheActiveRealmIsShownAndCountsItsFindings) {
    tessik::Grant grant = grantRealm("realm");
    // A build folder: something to find.
    harness.dir.writeFile("realm/project/node_modules/pkg/index.js", std::string(50'000, 'p'));
    storeCadence(grant, "daily");
    AppModel& model = harness.model();
    // Selecting the realm makes it active, so the automatic patrol's snapshot and findings show in
    // the model.
    model.selectRealm(tessik::FileUrl::fromPath(grant.path));
    harness.settle();

    tick();
    ASSERT_NE(model.latestSnapshot(), nullptr);
    const int64_t count = int64_t(model.findings().size());
    ASSERT_GT(count, 0);
    // The message counts the findings, singular for one and plural otherwise.
    EXPECT_EQ(model.lastActionMessage(), QStringLiteral("Automatic patrol of realm finished \u2014 ") +
                                             QString::number(count) +
                                             (count == 1 ? QStringLiteral(" finding waiting.") : QStringLiteral(" findings waiting.")));
}

TEST_F(AppModelAutomation, NoTickStartsWhileAPatrolRuns) {
    tessik::Grant a = grantRealm("a");
    tessik::Grant b = grantRealm("b");
    storeCadence(b, "daily");
    AppModel& model = harness.model();
    tessik::FileUrl rootA = tessik::FileUrl::fromPath(a.path);
    // Started without settling, so it is still running when the timer fires.
    model.patrols().patrol(rootA, model.grantFlow().openAccess(rootA));
    ASSERT_TRUE(harness.fakes.timers->fire(0));
    // Only the running patrol is queued: the tick queued no store read of its own.
    EXPECT_EQ(harness.fakes.executor->pendingCount(), 1u);  // the running patrol only
    harness.settle();
    EXPECT_EQ(storedCount(harness, b.path), 0u);

    // A patrol that starts while the tick reads the store wins; the tick then starts nothing.
    ASSERT_TRUE(harness.fakes.timers->fire(0));
    // This time the tick's store read is queued first; the manual patrol below starts before it
    // runs.
    ASSERT_EQ(harness.fakes.executor->pendingCount(), 1u);
    model.patrols().patrol(rootA, model.grantFlow().openAccess(rootA));
    harness.settle();
    EXPECT_EQ(storedCount(harness, b.path), 0u);
    // Two snapshots of a: one from each manual patrol.
    EXPECT_EQ(storedCount(harness, a.path), 2u);
}

TEST_F(AppModelAutomation, AFailedOrStoppedAutomaticPatrolPausesItsRealmForAnHour) {
    for (bool stopped : {false, true}) {
        SCOPED_TRACE(stopped ? "stopped" : "failed");
        ModelHarness local;
        tessik::FileUrl realm = local.makeRealm("realm");
        Services services = local.services();
        tessik::Grant grant = services.grantStore->grant(realm);
        local.preferences->setString(QStringLiteral("cadence.") + QString::fromStdString(grant.id.uuidString()),
                                     QStringLiteral("daily"));
        // Shared with the rename hook, so clearing it later lets saves succeed from then on.
        auto failSaves = std::make_shared<bool>(!stopped);
        tessik::SnapshotStore::Options options;
        options.renameFunction = [failSaves](int dirfd, const char* from, const char* to) {
            if (*failSaves) {
                errno = EIO;
                return -1;
            }
            return ::renameat(dirfd, from, dirfd, to);
        };
        services.snapshotStore =
            std::make_shared<tessik::SnapshotStore>(local.supportURL().appending("snapshots.json"), options);
        AppModel& model = local.makeModel(std::move(services));

        ASSERT_TRUE(local.fakes.timers->fire(0));
        // Only the store read runs and the events are drained, so the automatic patrol has started
        // but not finished, and it can still be stopped.
        local.fakes.executor->runNext();  // the store read
        drainEvents();
        ASSERT_TRUE(model.isPatrolling());
        if (stopped) model.patrols().stopPatrol();
        local.settle();
        EXPECT_FALSE(model.isPatrolling());
        if (stopped) {
            EXPECT_EQ(model.lastActionMessage(), QStringLiteral("Patrol stopped. No partial snapshot was saved."));
        } else {
            EXPECT_TRUE(model.errorMessage());
        }
        *failSaves = false;

        // Passed over for an hour, not retried every minute.
        for (double after : {60.0, 3599.0}) {
            local.fakes.clock->set(tessik::Date(800'000'000 + after));
            ASSERT_TRUE(local.fakes.timers->fire(0));
            EXPECT_EQ(local.fakes.executor->pendingCount(), 0u) << after;
            local.settle();
        }
        EXPECT_EQ(storedCount(local, realm.path()), 0u);

        // At exactly 3600 seconds the pause is over, and the tick patrols the realm again.
        local.fakes.clock->set(tessik::Date(800'000'000 + 3600));
        ASSERT_TRUE(local.fakes.timers->fire(0));
        local.settle();
        EXPECT_EQ(storedCount(local, realm.path()), 1u);
    }
}

TEST_F(AppModelAutomation, StandGuardKeepsOneWatcherAndASettledRealmIsPatrolledOnce) {
    tessik::Grant grant = grantRealm("realm");
    AppModel& model = harness.model();
    FakeRealmWatcherFactory& watchers = *harness.fakes.watchers;

    model.automation().setCadence(PatrolCadence::standGuard, grant);
    ASSERT_EQ(watchers.watchers().size(), 1u);
    EXPECT_EQ(watchers.watchers()[0]->path, grant.path);
    // Only the folder the grant recorded is watched at that path.
    ASSERT_TRUE(watchers.watchers()[0]->granted);
    EXPECT_EQ(watchers.watchers()[0]->granted, tessik::platform::FolderBookmark::identity(grant.bookmark));
    // Changes must stay quiet for 90 seconds before the watcher reports its realm settled.
    EXPECT_EQ(watchers.watchers()[0]->quietPeriodSeconds, 90.0);
    EXPECT_EQ(watchers.runningCount(), 1u);
    EXPECT_EQ(model.realmWatchers().size(), 1u);

    // Setting stand guard again replaces the watcher: a second one is created, the first
    // destroyed, and only one runs.
    model.automation().setCadence(PatrolCadence::standGuard, grant);
    EXPECT_EQ(watchers.watchers().size(), 2u);
    EXPECT_TRUE(watchers.watchers()[0]->destroyed);
    EXPECT_EQ(watchers.runningCount(), 1u);

    // The tick never patrols a watched realm.
    tick();
    EXPECT_EQ(storedCount(harness, grant.path), 0u);

    // The live watcher is the second one created; its settle starts one patrol.
    EXPECT_TRUE(watchers.settle(1));
    // A second settle while that patrol runs starts nothing more.
    EXPECT_TRUE(watchers.settle(1));
    harness.settle();
    EXPECT_EQ(storedCount(harness, grant.path), 1u);
    EXPECT_EQ(model.lastActionMessage(), QStringLiteral("Automatic patrol of realm finished \u2014 nothing needs you."));
    EXPECT_FALSE(model.activeRootURL());

    // Leaving stand guard stops the watcher and drops the realm from the model's watchers.
    model.automation().setCadence(PatrolCadence::daily, grant);
    EXPECT_EQ(watchers.runningCount(), 0u);
    EXPECT_TRUE(model.realmWatchers().empty());
}

TEST_F(AppModelAutomation, StandGuardRealmsAreWatchedFromStartUp) {
    tessik::FileUrl guarded = harness.makeRealm("guarded");
    tessik::FileUrl daily = harness.makeRealm("daily");
    Services services = harness.services();
    tessik::Grant g1 = services.grantStore->grant(guarded);
    tessik::Grant g2 = services.grantStore->grant(daily);
    // Both cadences are stored before the model is made, so start-up alone decides which realm is
    // watched.
    harness.preferences->setString(cadenceKey(g1), QStringLiteral("standGuard"));
    harness.preferences->setString(cadenceKey(g2), QStringLiteral("daily"));
    AppModel& model = harness.makeModel(std::move(services));

    ASSERT_EQ(harness.fakes.watchers->watchers().size(), 1u);
    EXPECT_EQ(harness.fakes.watchers->watchers()[0]->path, g1.path);
    EXPECT_EQ(harness.fakes.watchers->runningCount(), 1u);
    ASSERT_EQ(model.realmWatchers().count(g1.id), 1u);

    // Removal stops it; nothing of that realm is patrolled afterwards.
    model.grantFlow().removeRealm(g1);
    harness.settle();
    EXPECT_EQ(harness.fakes.watchers->runningCount(), 0u);
    // After removal the stopped watcher no longer reports a settle.
    EXPECT_FALSE(harness.fakes.watchers->settle(0));

    // The model is destroyed here, inside the test, rather than left to the harness.
    harness.destroyModel();
}

// Stand guard leaves its realm to the daily patrol whenever its watcher does
// not watch the realm's folder: it could not start, or it waits for the
// folder to come back or to open again.
TEST_F(AppModelAutomation, AStandGuardRealmWhoseFolderIsNotWatchedIsPatrolledDaily) {
    for (bool cannotStart : {true, false}) {
        SCOPED_TRACE(cannotStart ? "its watcher cannot start" : "its watcher waits for its folder");
        ModelHarness local;
        // Like the fixture's constructor, this starts the fake clock at the wall clock, since
        // patrols date their snapshots by it.
        local.fakes.clock->set(tessik::Date::now());
        tessik::FileUrl realm = local.makeRealm("realm");
        local.dir.writeFile("realm/file", "contents");
        AppModel& model = local.model();
        tessik::Grant grant = stage(model).grantStore()->grant(realm);
        stage(model).setGrants(stage(model).grantStore()->grants());
        FakeRealmWatcherFactory& watchers = *local.fakes.watchers;
        watchers.failStart = cannotStart;
        model.automation().setCadence(PatrolCadence::standGuard, grant);
        EXPECT_EQ(watchers.runningCount(), cannotStart ? 0u : 1u);
        if (!cannotStart) {
            ASSERT_TRUE(watchers.seeFolder(0, false));
        }
        auto tickNow = [&] {
            ASSERT_TRUE(local.fakes.timers->fire(0));
            local.settle();
        };

        // The realm has never been patrolled, so the first tick is due at once; one second short
        // of a day later it is not due, and one second past a day it is.
        tickNow();
        EXPECT_EQ(storedCount(local, grant.path), 1u);
        local.fakes.clock->advance(day - 1);
        tickNow();
        EXPECT_EQ(storedCount(local, grant.path), 1u);
        local.fakes.clock->advance(2);
        tickNow();
        EXPECT_EQ(storedCount(local, grant.path), 2u);
        // A watcher that could not start never watches again, so the rest applies only to the
        // waiting watcher.
        if (cannotStart) continue;

        // Watched again: changes patrol it, the clock no longer does.
        ASSERT_TRUE(watchers.seeFolder(0, true));
        // Two days pass with the folder watched, and the tick patrols nothing.
        local.fakes.clock->advance(2 * day);
        tickNow();
        EXPECT_EQ(storedCount(local, grant.path), 2u);
    }
}

// The watcher seeing the realm's folder go or come back has the model look
// at the folders, so the sidebar offers "Grant again…" or shows the realm
// connected at once.
TEST_F(AppModelAutomation, AWatcherSeeingItsRealmGoOrComeBackHasTheFoldersLookedAt) {
    tessik::Grant grant = grantRealm("realm");
    AppModel& model = harness.model();
    const tessik::FileUrl root = tessik::FileUrl::fromPath(grant.path, true);
    model.automation().setCadence(PatrolCadence::standGuard, grant);
    harness.settle();
    ASSERT_TRUE(model.realmReachability().opens(root));

    // Moving the folder away and back makes the watcher report its folder gone and then seen
    // again; each report has the model look at the folders.
    ASSERT_EQ(std::rename(grant.path.c_str(), (harness.dir / "away").c_str()), 0);
    ASSERT_TRUE(harness.fakes.watchers->seeFolder(0, false));
    harness.settle();
    EXPECT_FALSE(model.realmReachability().opens(root));

    ASSERT_EQ(std::rename((harness.dir / "away").c_str(), grant.path.c_str()), 0);
    ASSERT_TRUE(harness.fakes.watchers->seeFolder(0, true));
    harness.settle();
    EXPECT_TRUE(model.realmReachability().opens(root));
}

TEST_F(AppModelAutomation, TheLastPatrolDateIsTheNewestStoredCapture) {
    tessik::Grant grant = grantRealm("realm");
    AppModel& model = harness.model();
    auto lastDate = [&] {
        // The date comes back as a future and is ready only after the harness settles.
        QFuture<std::optional<tessik::Date>> future = model.automation().lastPatrolDate(grant);
        harness.settle();
        return future.result();
    };
    EXPECT_FALSE(lastDate());
    storePatrol(harness, tessik::FileUrl::fromPath(grant.path), tessik::Date(1000));
    storePatrol(harness, tessik::FileUrl::fromPath(grant.path), tessik::Date(5000));
    // Of the two stored captures, the newer one is reported.
    EXPECT_EQ(lastDate(), tessik::Date(5000));

    // A store that is not valid JSON reads as never patrolled.
    harness.dir.writeFile("support/snapshots.json", "not json");
    EXPECT_FALSE(lastDate());
}

}  // namespace
}  // namespace varneth::test
