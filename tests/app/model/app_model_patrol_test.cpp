/*
 * Tests the model's patrols: a patrol walks a realm on the executor, stores a snapshot in
 * snapshots.json under the support folder, and, when the realm is still the one shown, adopts it
 * with its deltas, findings and heavy items. Each test grants realms, starts patrol,
 * patrolActiveRealm or patrolAllRealms, settles the harness, then checks the futures, the order of
 * fieldChanged signals, messages, haptics and the store on disk. Separate SnapshotStore instances
 * read the same file, so the tests see what was written rather than what the model holds. Failures
 * are arranged by replacing services, such as a store whose rename fails, or by holding the
 * store's lock.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include <QFuture>
#include <QSignalSpy>

#include "actions/organise_plan.h"
#include "foundation/date.h"
#include "foundation/file_url.h"
#include "foundation/atomic_file.h"
#include "foundation/unique_fd.h"
#include "model/app_model.h"
#include "model/app_model_stager.h"
#include "model/file_actions.h"
#include "model/grant_flow.h"
#include "model/patrol_runs.h"
#include "model/services.h"
#include "realms/grant_store.h"
#include "realms/scoped_access.h"
#include "review/heavy_item.h"
#include "review/patrol_progress.h"
#include "review/review_finding.h"
#include "scan/file_kind.h"
#include "scan/metadata_reader.h"
#include "snapshots/scan_snapshot.h"
#include "snapshots/snapshot_delta.h"
#include "snapshots/snapshot_scanner.h"
#include "snapshots/snapshot_store.h"
#include "support/app/event_loop.h"
#include "support/app/model_harness.h"

namespace varneth::test {
namespace {

using Field = AppModel::Field;
using Pattern = Haptics::Pattern;

// The field carried by each fieldChanged emission, in emission order.
std::vector<Field> fieldsOf(const QSignalSpy& spy) {
    std::vector<Field> fields;
    for (const QList<QVariant>& args : spy) fields.push_back(args.at(0).value<Field>());
    return fields;
}

// Whether `wanted` appears in `fields` in this order (other fields may come between).
bool inOrder(const std::vector<Field>& fields, const std::vector<Field>& wanted) {
    // Searches for each wanted field from just past the previous match, so other fields may come
    // between but order must hold; fields A,B,A with wanted B,A match, while wanted B,B does not.
    auto at = fields.begin();
    for (Field field : wanted) {
        at = std::find(at, fields.end(), field);
        if (at == fields.end()) return false;
        ++at;
    }
    return true;
}

// A fresh store on the same file, so the result is what is on disk, looked up by the root's
// standardized path.
std::vector<tessik::SnapshotStore::SnapshotPtr> stored(ModelHarness& harness, const tessik::FileUrl& root) {
    tessik::SnapshotStore store(harness.supportURL().appending("snapshots.json"));
    return store.snapshots(root.standardized().path());
}

// Stores a snapshot of `root` as a patrol would.
void storePatrol(ModelHarness& harness, const tessik::FileUrl& root, double capturedAt) {
    // Scans and saves outside the model with an unheld root, so the model sees this snapshot only
    // by loading the realm's history.
    tessik::SnapshotScanner scanner(&tessik::MetadataReader::entries, 1);
    tessik::SnapshotStore store(harness.supportURL().appending("snapshots.json"));
    store.save(scanner.scan(tessik::platform::RealmRoot::unheld(root.standardized()), tessik::Date(capturedAt)));
}

class AppModelPatrol : public ::testing::Test {
protected:
    // Grants the realm and copies the store's grants into the model, so access can be opened for
    // it.
    tessik::FileUrl grantRealm(const std::string& name) {
        tessik::FileUrl realm = harness.makeRealm(name);
        stage(harness.model()).grantStore()->grant(realm);
        stage(harness.model()).setGrants(stage(harness.model()).grantStore()->grants());
        return realm;
    }
    // Selects the realm and lets its history load.
    void show(const tessik::FileUrl& realm) {
        harness.model().selectRealm(realm);
        harness.settle();
    }
    // Gives nullopt both when the patrol returned nullopt and when the future carries no result at
    // all.
    std::optional<int64_t> patrolAndSettle(const tessik::FileUrl& root) {
        AppModel& model = harness.model();
        QFuture<std::optional<int64_t>> future = model.patrols().patrol(root, model.grantFlow().openAccess(root));
        harness.settle();
        EXPECT_TRUE(future.isFinished());
        return future.resultCount() > 0 ? future.result() : std::nullopt;
    }

    ModelHarness harness;
};

TEST_F(AppModelPatrol, APatrolOfTheActiveRealmIsFollowedAdoptedAndSummed) {
    tessik::FileUrl realm = grantRealm("realm");
    harness.dir.writeFile("realm/a.bin", std::string(5000, 'a'));
    AppModel& model = harness.model();
    show(realm);
    stage(model).setErrorMessage(QStringLiteral("earlier"));

    std::vector<std::optional<tessik::PatrolProgress>> progress;
    QObject::connect(&model, &AppModel::fieldChanged, [&](Field field) {
        if (field == Field::patrolProgress) progress.push_back(model.patrolProgress());
    });
    QSignalSpy spy(&model, &AppModel::fieldChanged);
    QFuture<std::optional<int64_t>> future = model.patrols().patrol(realm, model.grantFlow().openAccess(realm));
    // Starting emits these five fields in this order before any work runs, and the generic haptic
    // fires at once.
    EXPECT_EQ(fieldsOf(spy), (std::vector<Field>{Field::patrolAccess, Field::isPatrolling, Field::patrollingRootURL,
                                                 Field::patrolProgress, Field::patrolTask}));
    EXPECT_TRUE(model.isPatrolling());
    EXPECT_EQ(model.patrollingRootURL(), realm);
    ASSERT_TRUE(model.patrolTask());
    EXPECT_NE(model.patrolAccess(), nullptr);
    EXPECT_EQ(harness.fakes.haptics->patterns, std::vector<Pattern>{Pattern::generic});
    EXPECT_FALSE(future.isFinished());

    spy.clear();
    harness.settle();
    ASSERT_TRUE(future.isFinished());
    ASSERT_EQ(future.resultCount(), 1);
    // The future's value is the number of findings the adopted patrol produced.
    EXPECT_EQ(future.result(), int64_t(model.findings().size()));

    // The walk's progress reached the model while it ran: the root is always reported.
    ASSERT_GE(progress.size(), 3u);
    // The first and last progress values are empty, set before the walk reports and cleared when
    // it ends; the second is the root, whose folder path is empty.
    EXPECT_FALSE(progress.front());
    ASSERT_TRUE(progress[1]);
    EXPECT_EQ(progress[1]->currentFolderPath, "");
    EXPECT_FALSE(progress.back());

    // Adoption fields come first, then the patrol state is torn down, the running markers cleared
    // last.
    EXPECT_TRUE(inOrder(fieldsOf(spy),
                        {Field::previousSnapshot, Field::latestSnapshot, Field::deltas, Field::findings,
                         Field::liveRemovedBytesByPath, Field::heavyItems, Field::lastActionMessage,
                         Field::territoriesAreStale, Field::isPatrolling, Field::patrollingRootURL,
                         Field::patrolAccess, Field::patrolProgress, Field::patrolTask}));
    EXPECT_EQ(model.lastActionMessage(), QStringLiteral("First patrol of realm complete."));
    EXPECT_EQ(model.errorMessage(), QStringLiteral("earlier"));  // a patrol clears no message it does not set
    ASSERT_NE(model.latestSnapshot(), nullptr);
    EXPECT_EQ(model.previousSnapshot(), nullptr);
    EXPECT_FALSE(model.heavyItems().empty());
    // A finished patrol marks the territories stale.
    EXPECT_TRUE(model.territoriesAreStale());
    EXPECT_FALSE(model.isPatrolling());
    EXPECT_FALSE(model.patrollingRootURL());
    EXPECT_EQ(model.patrolAccess(), nullptr);
    EXPECT_FALSE(model.patrolTask());
    // levelChange is added only on success; failed and stopped patrols keep just the generic one.
    EXPECT_EQ(harness.fakes.haptics->patterns, (std::vector<Pattern>{Pattern::generic, Pattern::levelChange}));
    auto snapshots = stored(harness, realm);
    ASSERT_EQ(snapshots.size(), 1u);
    // The stored snapshot is the one the model adopted.
    EXPECT_EQ(snapshots[0]->id, model.latestSnapshot()->id);
}

TEST_F(AppModelPatrol, TheCompletionSentenceCountsEveryChangedItem) {
    tessik::FileUrl realm = grantRealm("my realm");
    harness.dir.writeFile("my realm/a.bin", std::string(5000, 'a'));
    AppModel& model = harness.model();
    show(realm);
    // Live removal sizes seeded here are cleared by the patrol's adoption.
    stage(model).setLiveRemovedBytesByPath({{"gone", 5}});

    patrolAndSettle(realm);
    EXPECT_EQ(model.lastActionMessage(), QStringLiteral("First patrol of my realm complete."));
    EXPECT_TRUE(model.liveRemovedBytesByPath().empty());

    patrolAndSettle(realm);
    // The second patrol sees no change, and the first snapshot becomes the previous one.
    EXPECT_EQ(model.lastActionMessage(),
              QStringLiteral("Patrol of my realm complete. No size changes since the last map."));
    ASSERT_NE(model.previousSnapshot(), nullptr);

    // Growing a.bin from 5000 to 20000 bytes gives exactly one delta, which the sentence counts.
    harness.dir.writeFile("my realm/a.bin", std::string(20000, 'a'));
    patrolAndSettle(realm);
    ASSERT_EQ(model.deltas().size(), 1u);
    EXPECT_EQ(model.lastActionMessage(),
              QStringLiteral("Patrol of my realm complete. Varneth found 1 changed item."));
    // Each of the three patrols stored a snapshot.
    EXPECT_EQ(stored(harness, realm).size(), 3u);
}

TEST_F(AppModelPatrol, APatrolOfARealmNotShownIsStoredAndAnnouncedButNotAdopted) {
    tessik::FileUrl a = grantRealm("a");
    tessik::FileUrl b = grantRealm("b");
    harness.dir.writeFile("b/file", "x");
    AppModel& model = harness.model();
    show(a);
    stage(model).setTerritoriesAreStale(false);

    QFuture<std::optional<int64_t>> future = model.patrols().patrol(b, model.grantFlow().openAccess(b));
    // The user goes elsewhere while it runs.
    model.clearActiveRealm();
    harness.settle();

    // The patrol still succeeds and is stored, but with no realm shown nothing is adopted;
    // territories are marked stale even so.
    EXPECT_TRUE(future.result());
    EXPECT_EQ(model.latestSnapshot(), nullptr);
    EXPECT_EQ(model.lastActionMessage(), QStringLiteral("First patrol of b complete."));
    EXPECT_TRUE(model.territoriesAreStale());
    EXPECT_EQ(stored(harness, b).size(), 1u);
}

TEST_F(AppModelPatrol, AHistoryLoadStillOnItsWayDoesNotReplaceTheNewerPatrol) {
    tessik::FileUrl realm = grantRealm("realm");
    storePatrol(harness, realm, 1000);
    AppModel& model = harness.model();
    model.selectRealm(realm);  // its history load waits in the executor
    model.patrols().patrol(realm, model.grantFlow().openAccess(realm));
    // Two jobs wait: the history load first and the patrol at index 1.
    ASSERT_EQ(harness.fakes.executor->pendingCount(), 2u);
    harness.fakes.executor->runAt(1);  // the patrol ends first
    // The patrol's result is delivered before the history load runs.
    drainEvents();
    harness.settle();
    ASSERT_NE(model.latestSnapshot(), nullptr);
    // The patrol's snapshot stays latest; the older history that arrives afterwards only fills in
    // the previous snapshot captured at 1000.
    EXPECT_EQ(model.latestSnapshot()->id, stored(harness, realm).back()->id);
    ASSERT_NE(model.previousSnapshot(), nullptr);
    EXPECT_EQ(model.previousSnapshot()->capturedAt, tessik::Date(1000));
    EXPECT_FALSE(model.isLoadingRealmHistory());
}

TEST_F(AppModelPatrol, OnePatrolAtATime) {
    tessik::FileUrl a = grantRealm("a");
    tessik::FileUrl b = grantRealm("b");
    AppModel& model = harness.model();
    show(a);
    // b's patrol is left queued, so the calls below find a patrol running.
    model.patrols().patrol(b, model.grantFlow().openAccess(b));
    stage(model).setLastActionMessage(QStringLiteral("last"));
    stage(model).setErrorMessage(QStringLiteral("error"));

    QSignalSpy spy(&model, &AppModel::fieldChanged);
    QFuture<std::optional<int64_t>> second = model.patrols().patrol(a, model.grantFlow().openAccess(a));
    // A second patrol is refused at once: the future is finished with nullopt and no field
    // changes.
    EXPECT_TRUE(second.isFinished());
    EXPECT_FALSE(second.result());
    EXPECT_EQ(spy.count(), 0);

    // The patrol button clears both messages and starts nothing more.
    QFuture<void> pressed = model.patrols().patrolActiveRealm();
    // The button still clears both messages, in this order, but starts nothing; the patrolled root
    // stays b.
    EXPECT_EQ(fieldsOf(spy), (std::vector<Field>{Field::errorMessage, Field::lastActionMessage}));
    EXPECT_EQ(model.patrollingRootURL(), b);
    harness.settle();
    EXPECT_TRUE(pressed.isFinished());
    // Only b's queued patrol ran.
    EXPECT_EQ(stored(harness, a).size(), 0u);
    EXPECT_EQ(stored(harness, b).size(), 1u);
}

TEST_F(AppModelPatrol, AStoppedPatrolStoresNothingAndKeepsTheShownHistory) {
    // Both ways of stopping are checked, each in its own harness.
    for (bool throughTheTask : {false, true}) {
        SCOPED_TRACE(throughTheTask ? "the task's stop source" : "stopPatrol");
        ModelHarness local;
        tessik::FileUrl realm = local.makeRealm("realm");
        local.dir.writeFile("realm/a", "a");
        storePatrol(local, realm, 1000);
        AppModel& model = local.model();
        stage(model).grantStore()->grant(realm);
        model.selectRealm(realm);
        local.settle();
        auto shown = model.latestSnapshot();
        ASSERT_NE(shown, nullptr);

        QFuture<std::optional<int64_t>> future = model.patrols().patrol(realm, model.grantFlow().openAccess(realm));
        if (throughTheTask) {
            // A copy of the task shares the stop state of the running patrol, so requesting stop
            // through the copy stops it.
            PatrolTask task = *model.patrolTask();
            task.stop.request_stop();
        } else {
            model.patrols().stopPatrol();
        }
        local.settle();
        EXPECT_FALSE(future.result());
        EXPECT_EQ(model.lastActionMessage(), QStringLiteral("Patrol stopped. No partial snapshot was saved."));
        EXPECT_FALSE(model.errorMessage());
        // The shown snapshot is the same pointer as before: nothing new was adopted.
        EXPECT_EQ(model.latestSnapshot(), shown);
        EXPECT_FALSE(model.isPatrolling());
        EXPECT_FALSE(model.patrolTask());
        // Still only the one snapshot stored before the patrol.
        EXPECT_EQ(stored(local, realm).size(), 1u);
        EXPECT_EQ(local.fakes.haptics->patterns, std::vector<Pattern>{Pattern::generic});
    }
}

// Another process holding the store's lock: "Stop patrol" ends the wait, and
// without a stop the patrol gives up after a while and says why; nothing is stored.
TEST_F(AppModelPatrol, AWaitForTheStoresLockEndsOnStopAndAfterABound) {
    for (bool stopped : {true, false}) {
        SCOPED_TRACE(stopped ? "stopped" : "left to wait");
        ModelHarness local;
        tessik::FileUrl realm = local.makeRealm("realm");
        storePatrol(local, realm, 1000);
        AppModel& model = local.model();
        stage(model).grantStore()->grant(realm);
        const std::string folder = local.supportPath();
        const std::string storeBefore = tessik::readWholeFile(folder + "/snapshots.json");
        const std::string lockPath = folder + "/.snapshots.json.lock";
        // Takes the exclusive flock on the store's lock file from this process, as another process
        // would.
        tessik::UniqueFd holder(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
        ASSERT_TRUE(holder);
        ASSERT_EQ(::flock(holder.get(), LOCK_EX), 0);

        QFuture<std::optional<int64_t>> future = model.patrols().patrol(realm, model.grantFlow().openAccess(realm));
        // Stop is requested while the patrol waits for the lock.
        if (stopped) model.patrols().stopPatrol();
        local.settle();
        ASSERT_TRUE(future.isFinished());
        EXPECT_FALSE(future.result());
        EXPECT_FALSE(model.isPatrolling());
        if (stopped) {
            EXPECT_EQ(model.lastActionMessage(), QStringLiteral("Patrol stopped. No partial snapshot was saved."));
            EXPECT_FALSE(model.errorMessage());
        } else {
            EXPECT_EQ(model.errorMessage(),
                      QStringLiteral("The patrol could not finish: the stored patrols could not be read (another "
                                     "process has held it locked for too long: ") +
                          QString::fromStdString(lockPath) + QStringLiteral(")."));
        }
        // The store file is byte for byte as it was.
        EXPECT_EQ(tessik::readWholeFile(folder + "/snapshots.json"), storeBefore);
    }
}

TEST_F(AppModelPatrol, AFailedPatrolSaysWhyAndStoresNothing) {
    // Each case breaks one step of a patrol and gives the expected start of the error message.
    struct Case {
        const char* name;
        // Breaks the patrol of `realm`; returns the services to build the model with.
        std::function<Services(ModelHarness&, const tessik::FileUrl& realm)> arrange;
        std::function<QString(ModelHarness&, const tessik::FileUrl& realm)> expected;
    };
    const Case cases[] = {
        {"the realm folder vanished",
         [](ModelHarness& h, const tessik::FileUrl& realm) {
             tessik::test::removeTree(realm.path());
             return h.services();
         },
         [](ModelHarness&, const tessik::FileUrl& realm) {
             return QStringLiteral("The patrol could not finish: the folder ") + QString::fromStdString(realm.path()) +
                    QStringLiteral(" could not be read (No such file or directory).");
         }},
        {"the store is damaged",
         [](ModelHarness& h, const tessik::FileUrl&) {
             // A store file that is not valid JSON.
             h.dir.writeFile("support/snapshots.json", "{\"schemaVersion\": 1, \"snapshots\": [{]}");
             return h.services();
         },
         [](ModelHarness&, const tessik::FileUrl&) {
             return QStringLiteral("The patrol could not finish: the file of stored patrols is damaged, so nothing "
                                   "was saved.");
         }},
        {"the store cannot be read",
         [](ModelHarness& h, const tessik::FileUrl&) {
             // A directory stands where the store file should be.
             h.dir.makeDir("support/snapshots.json");
             return h.services();
         },
         [](ModelHarness& h, const tessik::FileUrl&) {
             return QStringLiteral("The patrol could not finish: the stored patrols could not be read (Is a "
                                   "directory: ") +
                    QString::fromStdString(h.supportPath()) + QStringLiteral("/snapshots.json).");
         }},
        {"a named pipe stands where the store should be",
         [](ModelHarness& h, const tessik::FileUrl&) {
             EXPECT_EQ(::mkfifo((h.supportPath() + "/snapshots.json").c_str(), 0600), 0);
             return h.services();
         },
         [](ModelHarness& h, const tessik::FileUrl&) {
             return QStringLiteral("The patrol could not finish: the stored patrols could not be read (Not a regular "
                                   "file: ") +
                    QString::fromStdString(h.supportPath()) + QStringLiteral("/snapshots.json).");
         }},
        {"the new snapshot cannot be saved",
         [](ModelHarness& h, const tessik::FileUrl&) {
             Services services = h.services();
             tessik::SnapshotStore::Options options;
             // Every rename fails with ENOSPC, so the store's save fails at its rename step.
             options.renameFunction = [](int, const char*, const char*) {
                 errno = ENOSPC;
                 return -1;
             };
             services.snapshotStore =
                 std::make_shared<tessik::SnapshotStore>(h.supportURL().appending("snapshots.json"), options);
             return services;
         },
         [](ModelHarness&, const tessik::FileUrl&) {
             // Only the start is compared; the system's text for the error follows it.
             return QStringLiteral("The patrol could not finish: the new snapshot could not be saved (");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelHarness local;
        tessik::FileUrl realm = local.makeRealm("realm");
        local.dir.writeFile("realm/a", "a");
        local.dir.makeDir("support");
        // Access is opened before the fault appears, as when a folder goes during a patrol.
        auto grantStore = std::make_shared<tessik::GrantStore>(local.supportURL().appending("grants.json"));
        grantStore->grant(realm);
        auto access = grantStore->access(realm);
        ASSERT_NE(access, nullptr);
        Services services = c.arrange(local, realm);
        services.grantStore = grantStore;
        AppModel& model = local.makeModel(std::move(services));
        stage(model).setLastActionMessage(QStringLiteral("kept"));

        QFuture<std::optional<int64_t>> future = model.patrols().patrol(realm, access);
        local.settle();
        EXPECT_FALSE(future.result());
        ASSERT_TRUE(model.errorMessage());
        EXPECT_TRUE(model.errorMessage()->startsWith(c.expected(local, realm))) << model.errorMessage()->toStdString();
        // A failure leaves lastActionMessage as seeded.
        EXPECT_EQ(model.lastActionMessage(), QStringLiteral("kept"));
        EXPECT_FALSE(model.isPatrolling());
        EXPECT_EQ(model.patrolAccess(), nullptr);
        EXPECT_EQ(local.fakes.haptics->patterns, std::vector<Pattern>{Pattern::generic});
        struct stat st {};
        // The store is read back only when it is a regular file; a directory or pipe has nothing
        // to read.
        if (::stat((local.supportPath() + "/snapshots.json").c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            tessik::SnapshotStore store(local.supportURL().appending("snapshots.json"));
            try {
                // A damaged file throws on read and is left as it was; otherwise it holds no
                // snapshot of the realm.
                EXPECT_TRUE(store.snapshots(realm.path()).empty());
            } catch (const tessik::SnapshotStoreException&) {
                // The damaged file stays as it was.
            }
        }
    }
}

TEST_F(AppModelPatrol, PatrollingTheActiveRealmNeedsItsAccess) {
    AppModel& model = harness.model();
    // No realm: nothing at all.
    QSignalSpy spy(&model, &AppModel::fieldChanged);
    // With no realm selected the call returns a finished future and changes no field.
    EXPECT_TRUE(model.patrols().patrolActiveRealm().isFinished());
    EXPECT_EQ(spy.count(), 0);

    // A folder no grant covers.
    tessik::FileUrl loose = harness.makeRealm("loose");
    model.selectRealm(loose);
    harness.settle();
    stage(model).setLastActionMessage(QStringLiteral("kept"));
    model.patrols().patrolActiveRealm();
    harness.settle();
    EXPECT_EQ(model.errorMessage(),
              QStringLiteral("Varneth no longer has access to this location. Grant access again to patrol it."));
    EXPECT_EQ(model.lastActionMessage(), QStringLiteral("kept"));
    EXPECT_FALSE(model.isPatrolling());
    // The refused patrol queues nothing on the executor.
    EXPECT_EQ(harness.fakes.executor->pendingCount(), 0u);
}

TEST_F(AppModelPatrol, PatrolAllRealmsCountsPatrolledAndDisconnectedRealms) {
    tessik::FileUrl a = grantRealm("a");
    tessik::FileUrl gone = grantRealm("gone");
    tessik::FileUrl c = grantRealm("c");
    // Removing gone's folder after its grant makes it count as disconnected.
    tessik::test::removeTree(gone.path());
    AppModel& model = harness.model();

    QFuture<void> run = model.patrols().patrolAllRealms();
    harness.settle();
    EXPECT_TRUE(run.isFinished());
    EXPECT_EQ(model.lastActionMessage(),
              QStringLiteral("Patrolled 2 realm(s). 1 disconnected realm skipped \u2014 regrant them from the "
                             "sidebar."));
    EXPECT_FALSE(model.errorMessage());
    // The last realm patrolled stays active and shows its patrol.
    EXPECT_EQ(model.activeRootURL()->path(), c.path());
    ASSERT_NE(model.latestSnapshot(), nullptr);
    EXPECT_EQ(model.latestSnapshot()->rootPath, c.path());
    EXPECT_EQ(stored(harness, a).size(), 1u);
    EXPECT_EQ(stored(harness, c).size(), 1u);
}

TEST_F(AppModelPatrol, PatrolAllRealmsWithNoRealmDoesNothingAndReportsNoSuccess) {
    AppModel& model = harness.model();
    QSignalSpy spy(&model, &AppModel::fieldChanged);
    EXPECT_TRUE(model.patrols().patrolAllRealms().isFinished());
    harness.settle();
    EXPECT_FALSE(model.lastActionMessage());
    EXPECT_FALSE(model.errorMessage());
    EXPECT_EQ(spy.count(), 0);
}

TEST_F(AppModelPatrol, PatrolAllRealmsCountsOnlySuccessesAndKeepsTheFailureInView) {
    tessik::FileUrl a = harness.makeRealm("a");
    tessik::FileUrl b = harness.makeRealm("b");
    Services services = harness.services();
    services.grantStore->grant(a);
    services.grantStore->grant(b);
    // The first save fails, the second goes through.
    auto renames = std::make_shared<int>(0);
    tessik::SnapshotStore::Options options;
    // Counts calls across saves: the first rename fails with EIO, later ones go through to
    // renameat within the same directory.
    options.renameFunction = [renames](int dirfd, const char* from, const char* to) {
        if ((*renames)++ == 0) {
            errno = EIO;
            return -1;
        }
        return ::renameat(dirfd, from, dirfd, to);
    };
    services.snapshotStore =
        std::make_shared<tessik::SnapshotStore>(harness.supportURL().appending("snapshots.json"), options);
    AppModel& model = harness.makeModel(std::move(services));

    model.patrols().patrolAllRealms();
    harness.settle();
    // a fails and b succeeds, so the count is 1 and a's error stays in view.
    EXPECT_EQ(model.lastActionMessage(), QStringLiteral("Patrolled 1 realm."));
    ASSERT_TRUE(model.errorMessage());
    EXPECT_TRUE(model.errorMessage()->startsWith(QStringLiteral("The patrol could not finish: ")));
    EXPECT_EQ(stored(harness, a).size(), 0u);
    EXPECT_EQ(stored(harness, b).size(), 1u);
}

TEST_F(AppModelPatrol, StopEndsTheWholeRunAndASecondRunIsRefusedMeanwhile) {
    tessik::FileUrl a = grantRealm("a");
    tessik::FileUrl b = grantRealm("b");
    AppModel& model = harness.model();

    QFuture<void> run = model.patrols().patrolAllRealms();
    // The run starts with a at once.
    ASSERT_TRUE(model.isPatrolling());
    EXPECT_EQ(model.patrollingRootURL()->path(), a.path());

    QSignalSpy spy(&model, &AppModel::fieldChanged);
    // A second run while one is going is refused with no signal.
    EXPECT_TRUE(model.patrols().patrolAllRealms().isFinished());
    EXPECT_EQ(spy.count(), 0);

    model.patrols().stopPatrol();
    harness.settle();
    EXPECT_TRUE(run.isFinished());
    EXPECT_EQ(model.lastActionMessage(), QStringLiteral("Patrol stopped. No partial snapshot was saved."));
    // Stopping leaves a active and stores nothing for either realm.
    EXPECT_EQ(model.activeRootURL()->path(), a.path());
    EXPECT_EQ(stored(harness, a).size(), 0u);
    EXPECT_EQ(stored(harness, b).size(), 0u);

    // The run is over: a new one may start.
    model.patrols().patrolAllRealms();
    harness.settle();
    // After a stop a new run patrols both realms.
    EXPECT_EQ(model.lastActionMessage(), QStringLiteral("Patrolled 2 realm(s)."));
}

TEST_F(AppModelPatrol, HeavyItemsFollowTheShownSnapshots) {
    tessik::FileUrl realm = grantRealm("realm");
    // Twenty-five files of 4096 up to 102400 bytes, each 4096 larger than the last.
    for (int i = 0; i < 25; ++i) harness.dir.writeFile("realm/f" + std::to_string(i), std::string(4096 * (i + 1), 'x'));
    AppModel& model = harness.model();
    show(realm);
    patrolAndSettle(realm);
    // Twenty of the twenty-five files are kept as heavy items.
    EXPECT_EQ(model.heavyItems().size(), 20u);

    stage(model).setLatestSnapshot(nullptr);
    // Refreshing with no latest snapshot empties the list.
    model.patrols().refreshHeavyItems();
    EXPECT_TRUE(model.heavyItems().empty());
}


TEST_F(AppModelPatrol, AnAdoptedPatrolProposesFilingByTheRealmsAfterPatrolRules) {
    tessik::FileUrl realm = grantRealm("realm");
    harness.dir.writeFile("realm/a.pdf", "%PDF-1.4");
    AppModel& model = harness.model();
    show(realm);
    model.fileActions().addRealmRule(tessik::FileKind::pdf, "Papers", true, realm);

    patrolAndSettle(realm);
    // Adoption applies the after-patrol rules and leaves a pending plan for a.pdf.
    ASSERT_TRUE(model.pendingRuleFilingPlan());
    EXPECT_FALSE(model.pendingRuleFilingPlan()->moves.empty());
}

TEST_F(AppModelPatrol, AReplacedSnapshotIsFreedOnTheExecutorNotTheGuiThread) {
    AppModel& model = harness.model();
    auto snapshot = std::make_shared<tessik::ScanSnapshot>();
    std::weak_ptr<tessik::ScanSnapshot> watch = snapshot;
    stage(model).setLatestSnapshot(std::move(snapshot));
    stage(model).setLatestSnapshot(nullptr);
    // Replacing the latest snapshot hands the old one to the executor, so it stays alive until
    // that job runs.
    EXPECT_FALSE(watch.expired());
    EXPECT_EQ(harness.fakes.executor->pendingCount(), 1u);
    harness.fakes.executor->runAll();
    EXPECT_TRUE(watch.expired());

    // One still held elsewhere is simply let go.
    auto shared = std::make_shared<const tessik::ScanSnapshot>();
    stage(model).setPreviousSnapshot(shared);
    stage(model).setPreviousSnapshot(nullptr);
    // When another owner still holds the snapshot no job is queued and the model just drops its
    // reference.
    EXPECT_EQ(harness.fakes.executor->pendingCount(), 0u);
    EXPECT_EQ(shared.use_count(), 1);
}

}  // namespace
}  // namespace varneth::test
