/*
 * Tests how the application model grants, re-grants and removes realm folders through its grant
 * flow, driving one ModelHarness per test with a fake folder picker, fake watchers and a fake
 * system log. A typical test stages state directly through stage(model()), starts a flow that
 * returns a QFuture, and answers the picker either from a queued answer or with respond(). It then
 * calls settle() so queued work runs before asserting on the listed grants, the grant store,
 * watchers, the active realm, the error banner and log lines. Several tests swap the grants file
 * writer or hold the store's lock file with flock so saves fail, and check that nothing is then
 * listed, removed or moved. The last test listens to selectionMade to check which selections the
 * model announces, once each and in order.
 */
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <utility>
#include <optional>
#include <functional>

#include <QDir>
#include <QFuture>
#include <QSignalSpy>

#include "actions/organise_plan.h"
#include "foundation/atomic_file.h"
#include "foundation/errors.h"
#include "foundation/file_url.h"
#include "foundation/state_file.h"
#include "foundation/unique_fd.h"
#include "model/app_model.h"
#include "model/app_model_stager.h"
#include "model/automation.h"
#include "model/file_actions.h"
#include "model/folder_picker.h"
#include "model/grant_flow.h"
#include "model/patrol_runs.h"
#include "model/realm_reachability.h"
#include "model/realm_watcher_factory.h"
#include "model/preferences_store.h"
#include "realms/grant.h"
#include "realms/grant_store.h"
#include "realms/realm_identity.h"
#include "realms/realm_identity_store.h"
#include "review/patrol_cadence.h"
#include "review/realm_summary.h"
#include "scan/file_kind.h"
#include "scan/scan_session.h"
#include "support/app/event_loop.h"
#include "support/app/model_harness.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace varneth::test {
namespace {

// The message every picker request in these tests is expected to carry, whether it asks for a new
// realm, the Desktop or a reconnected realm.
const QString realmMessage =
    QStringLiteral("Choose a disk or folder for Varneth to patrol. You stay in control of every Trash action.");

// Fixture owning one ModelHarness per test; its helpers put grants and watchers in place without
// going through the picker, so each test starts from a known model state.
class AppModelGrants : public ::testing::Test {
protected:
    AppModel& model() { return harness.model(); }
    // The harness's fake picker records every request it receives and answers either from an
    // answer queued in advance or from a later respond() call.
    FakeFolderPicker& picker() { return *harness.fakes.folderPicker; }

    // Gives the grant a running watcher, as stand guard would.
    void watch(const tessik::Grant& grant) {
        // setRealmWatchers takes a whole map, so the map is rebuilt on every call. Each existing
        // entry gets a freshly made watcher for its path that is not started, and only the grant
        // passed in gets a started one.
        AppModel::WatcherMap watchers;
        for (const auto& entry : model().realmWatchers())
            watchers[entry.first] = harness.fakes.watchers->makeWatcher(entry.second->path(), std::nullopt, 90, [] {});
        auto watcher = harness.fakes.watchers->makeWatcher(grant.path, std::nullopt, 90, [] {});
        watcher->start();
        watchers[grant.id] = std::move(watcher);
        stage(model()).setRealmWatchers(std::move(watchers));
    }

    // Grants through the store with no picker, then publishes the store's whole list to the model
    // so model and store agree; returns the grant exactly as the store made it.
    tessik::Grant grantDirectly(const tessik::FileUrl& folder) {
        tessik::Grant grant = stage(model()).grantStore()->grant(folder);
        stage(model()).setGrants(stage(model()).grantStore()->grants());
        return grant;
    }

    ModelHarness harness;
};

TEST_F(AppModelGrants, GrantingAFolderAddsItAndMakesItTheActiveRealm) {
    tessik::FileUrl folder = harness.makeRealm("photos");
    // Cleared first so that the true read after settling proves the grant itself marked the
    // territories stale.
    stage(model()).setTerritoriesAreStale(false);
    // The answer is queued before the flow starts, yet the request below is already recorded
    // before any settle; the answer takes effect only once the harness settles.
    picker().queueAnswer(folder);
    QFuture<void> done = model().grantFlow().grantRealm();

    ASSERT_EQ(picker().requests().size(), 1u);
    const FolderPickerRequest& request = picker().requests()[0];
    EXPECT_TRUE(request.canChooseDirectories);
    EXPECT_FALSE(request.canChooseFiles);
    EXPECT_FALSE(request.allowsMultipleSelection);
    EXPECT_EQ(request.message, realmMessage);
    EXPECT_EQ(request.prompt, QStringLiteral("Grant Access"));
    // The panel starts in the home folder, not wherever the process was started.
    EXPECT_EQ(request.directoryURL, tessik::FileUrl::fromPath(QDir::homePath().toStdString(), true));

    // Settling delivers the queued answer. Afterwards the model's list equals the store's,
    // territories are stale and the new folder is the active realm with an access object.
    harness.settle();
    EXPECT_TRUE(done.isFinished());
    ASSERT_EQ(model().grants().size(), 1u);
    EXPECT_EQ(model().grants()[0].path, folder.path());
    EXPECT_EQ(model().grants(), stage(model()).grantStore()->grants());
    EXPECT_TRUE(model().territoriesAreStale());
    EXPECT_EQ(model().activeRootURL(), folder);
    EXPECT_NE(model().activeAccess(), nullptr);
}

TEST_F(AppModelGrants, GrantingAFolderAlreadyGrantedSelectsItWithoutADuplicate) {
    tessik::FileUrl folder = harness.makeRealm("photos");
    tessik::Grant existing = grantDirectly(folder);
    // The same folder picked with a trailing slash must match the existing grant by path, so the
    // list keeps its single entry with the old id and that realm becomes active.
    picker().queueAnswer(tessik::FileUrl::fromPath(folder.path() + "/", true));
    model().grantFlow().grantRealm();
    harness.settle();
    ASSERT_EQ(model().grants().size(), 1u);
    EXPECT_EQ(model().grants()[0].id, existing.id);
    EXPECT_EQ(model().activeRootURL(), tessik::FileUrl::fromPath(folder.path(), true));
}

TEST_F(AppModelGrants, CancellingThePanelChangesNothing) {
    stage(model()).setTerritoriesAreStale(false);
    // The spy counts every field notification, so a count of zero proves a cancelled panel
    // notifies nothing at all.
    QSignalSpy spy(&model(), &AppModel::fieldChanged);
    QFuture<void> granting = model().grantFlow().grantRealm();
    // The future stays unfinished while the picker has not answered.
    EXPECT_FALSE(granting.isFinished());
    // Answering with no folder is how the fake picker reports a cancelled panel.
    picker().respond(std::nullopt);
    harness.settle();
    EXPECT_TRUE(granting.isFinished());
    EXPECT_EQ(spy.count(), 0);
    EXPECT_TRUE(model().grants().empty());
    EXPECT_FALSE(model().territoriesAreStale());
    EXPECT_TRUE(harness.fakes.systemLog->lines().empty());
}

TEST_F(AppModelGrants, AFailedGrantIsLoggedAsItStandsAndSaysNothingToTheUser) {
    // A folder that is not there cannot be bookmarked; "%s" must reach the log as text.
    tessik::FileUrl missing = tessik::FileUrl::fromPath(harness.dir.path() + "/100% done %s");
    picker().queueAnswer(missing);
    QSignalSpy spy(&model(), &AppModel::fieldChanged);
    model().grantFlow().grantRealm();
    harness.settle();
    EXPECT_EQ(spy.count(), 0);
    auto lines = harness.fakes.systemLog->lines();
    ASSERT_EQ(lines.size(), 1u);
    // rfind with position 0 returning 0 is a starts-with test; the text after the path holds the
    // error's own words, which vary.
    EXPECT_EQ(lines[0].rfind("Tessik: failed to grant access to " + missing.path() + ": ", 0), 0u) << lines[0];
    EXPECT_TRUE(model().grants().empty());
    // A failed grant only logs: neither the error banner nor the last-action message is set.
    EXPECT_FALSE(model().errorMessage());
    EXPECT_FALSE(model().lastActionMessage());
}

// Granting a new realm, the Desktop, and a realm reconnected to another folder
// take one path: each asks at its own folder with its own prompt, grants what
// was picked, and logs a failure in its own words.
TEST(AppModelGrantEntries, EachAsksAtItsFolderGrantsThePickAndLogsAFailure) {
    // One row per entry point: its name, a function that starts it and returns what the picker
    // should be asked with, the expected log lead on failure, and whether success selects.
    struct Case {
        const char* entry;
        // Starts the entry; returns the start folder and prompt it should ask with.
        std::function<std::pair<tessik::FileUrl, QString>(ModelHarness&, const std::string& home)> start;
        const char* failureLead;
        // Whether the picked folder becomes the active realm.
        bool selects;
    };
    // Static because the captureless lambdas below cannot capture a local; the reconnect row
    // stores the grant it lost here, and the failure check then names that grant's path instead of
    // the picked one.
    static std::optional<tessik::Grant> lost;
    const Case cases[] = {
        {"a new realm",
         [](ModelHarness& h, const std::string& home) {
             h.model().grantFlow().grantRealm();
             return std::pair{tessik::FileUrl::fromPath(home, true), QStringLiteral("Grant Access")};
         },
         "Tessik: failed to grant access to ", true},
        {"the Desktop",
         [](ModelHarness& h, const std::string& home) {
             h.model().grantFlow().grantDesktop();
             return std::pair{tessik::FileUrl::fromPath(home + "/Desktop", true), QStringLiteral("Grant the Desktop")};
         },
         "Tessik: failed to grant access to ", true},
        {"a realm reconnected",
         [](ModelHarness& h, const std::string& home) {
             // Old/Music is granted and then deleted while Old stays, so the re-grant asks at Old,
             // the nearest folder still there.
             const tessik::FileUrl old = tessik::FileUrl::fromPath(h.dir.makeDir("home/Old/Music"), true);
             lost = stage(h.model()).grantStore()->grant(old);
             h.publishGrants();
             tessik::test::removeTree(old.path());
             // A re-grant first checks the stored grant, so the request appears only after this
             // settle, unlike the other two entries.
             h.model().grantFlow().regrant(*lost);
             h.settle();
             return std::pair{tessik::FileUrl::fromPath(home + "/Old", true), QStringLiteral("Grant Access")};
         },
         "Tessik: failed to re-grant access to ", false},
    };
    // Every row runs twice, once with a pick that exists and once with one that does not, each
    // time in a fresh harness.
    for (const Case& c : cases) {
        for (bool fails : {false, true}) {
            SCOPED_TRACE(std::string(c.entry) + (fails ? ", failing" : ""));
            ModelHarness h;
            const std::string home = h.dir.makeDir("home");
            // HOME and the config folder are set to folders inside the harness directory for this
            // iteration, so the home and Desktop start folders are known paths.
            tessik::test::ScopedEnv homeEnv("HOME", home);
            tessik::test::ScopedEnv configEnv("XDG_CONFIG_HOME", h.dir.makeDir("home/.config"));
            h.dir.makeDir("home/Desktop");
            // Cleared so a grant lost in an earlier iteration never becomes the path a failure
            // check expects.
            lost.reset();
            const auto [startFolder, prompt] = c.start(h, home);
            ASSERT_EQ(h.fakes.folderPicker->requests().size(), 1u);
            EXPECT_EQ(h.fakes.folderPicker->requests()[0].directoryURL, startFolder);
            EXPECT_EQ(h.fakes.folderPicker->requests()[0].prompt, prompt);
            EXPECT_EQ(h.fakes.folderPicker->requests()[0].message, realmMessage);

            // A failing pick is a folder that was never made; a succeeding pick is made just
            // before it is answered.
            const tessik::FileUrl picked =
                fails ? tessik::FileUrl::fromPath(home + "/not there", true)
                      : tessik::FileUrl::fromPath(h.dir.makeDir("home/Picked"), true);
            h.fakes.folderPicker->respond(picked);
            h.settle();
            const auto lines = h.fakes.systemLog->lines();
            if (fails) {
                ASSERT_EQ(lines.size(), 1u);
                // A failed re-grant names the realm it was reconnecting; the other entries name
                // the folder picked.
                const std::string named = lost ? lost->path : picked.path();
                EXPECT_EQ(lines[0].rfind(c.failureLead + named + ": ", 0), 0u) << lines[0];
                // After a failure no realm is active, whichever entry was used.
                EXPECT_FALSE(h.model().activeRootURL());
                continue;
            }
            EXPECT_TRUE(lines.empty());
            // A reconnected realm is replaced in place, so every successful entry ends with one
            // grant at the picked path that the reachability check can open.
            ASSERT_EQ(h.model().grants().size(), 1u) << "a reconnected realm keeps its one place";
            EXPECT_EQ(h.model().grants()[0].path, picked.path());
            EXPECT_TRUE(h.model().realmReachability().opens(picked));
            // Only a new realm and the Desktop select the pick; a reconnection of an inactive
            // realm leaves nothing active.
            EXPECT_EQ(h.model().activeRootURL().has_value(), c.selects);
        }
    }
}

// While the stored grant still resolves, a re-grant renews it with no picker request, keeps its id
// and marks territories stale.
TEST_F(AppModelGrants, RegrantRenewsAResolvingBookmarkWithoutAPanel) {
    tessik::Grant grant = grantDirectly(harness.makeRealm("music"));
    stage(model()).setTerritoriesAreStale(false);
    QFuture<void> done = model().grantFlow().regrant(grant);
    harness.settle();
    EXPECT_TRUE(done.isFinished());
    EXPECT_TRUE(picker().requests().empty());
    ASSERT_EQ(model().grants().size(), 1u);
    EXPECT_EQ(model().grants()[0].id, grant.id);
    EXPECT_TRUE(model().territoriesAreStale());
}

TEST_F(AppModelGrants, RegrantOfALostFolderAsksAtItsPathAndKeepsTheGrantWhenTheSameFolderIsPicked) {
    tessik::FileUrl folder = harness.makeRealm("music");
    tessik::Grant grant = grantDirectly(folder);
    // Standing guard is set before the folder goes, so the single running watcher at the end shows
    // it survived the re-grant.
    model().automation().setCadence(tessik::PatrolCadence::standGuard, grant);
    tessik::test::removeTree(folder.path());
    // A new folder under the old name exists now, so the picker is expected to start at that same
    // path.
    harness.dir.makeDir("music");  // made again: another folder under the same name

    QFuture<void> done = model().grantFlow().regrant(grant);
    harness.settle();
    ASSERT_EQ(picker().requests().size(), 1u);
    EXPECT_EQ(picker().requests()[0].directoryURL, tessik::FileUrl::fromPath(folder.path(), true));
    EXPECT_EQ(picker().requests()[0].prompt, QStringLiteral("Grant Access"));
    EXPECT_EQ(picker().requests()[0].message, realmMessage);

    // Picking the old path again keeps the grant's id rather than making a second grant.
    picker().respond(folder);
    harness.settle();
    EXPECT_TRUE(done.isFinished());
    ASSERT_EQ(model().grants().size(), 1u);
    EXPECT_EQ(model().grants()[0].id, grant.id);
    EXPECT_EQ(harness.fakes.watchers->runningCount(), 1u);
}

TEST_F(AppModelGrants, RegrantToAnotherFolderReplacesTheRealmAndStopsItsWatcher) {
    tessik::FileUrl old = harness.makeRealm("old");
    tessik::FileUrl other = harness.makeRealm("elsewhere");
    tessik::Grant grant = grantDirectly(old);
    tessik::Grant kept = grantDirectly(harness.makeRealm("kept"));
    // Both grants get watchers; the assertions below expect only the kept one to remain and be
    // running.
    watch(grant);
    watch(kept);
    tessik::test::removeTree(old.path());
    // Cleared so the final stale flag is shown to come from the reconnection.
    stage(model()).setTerritoriesAreStale(false);

    model().grantFlow().regrant(grant);
    harness.settle();
    picker().respond(other);
    harness.settle();

    // The new grant stands where the old one stood.
    ASSERT_EQ(model().grants().size(), 2u);
    EXPECT_EQ(model().grants()[0].path, other.path());
    EXPECT_NE(model().grants()[0].id, grant.id);
    EXPECT_EQ(model().grants()[1].id, kept.id);
    EXPECT_EQ(stage(model()).grantStore()->grants(), model().grants());
    EXPECT_EQ(model().realmWatchers().count(grant.id), 0u);
    EXPECT_EQ(model().realmWatchers().count(kept.id), 1u);
    EXPECT_EQ(harness.fakes.watchers->runningCount(), 1u);
    EXPECT_TRUE(model().territoriesAreStale());
    // Nothing was active, so nothing is selected.
    EXPECT_FALSE(model().activeRootURL());
}

TEST_F(AppModelGrants, ARegrantOfAMovedFolderAsksAtTheNearestParentStillThere) {
    tessik::FileUrl old = harness.makeRealm("projects/2024/old");
    tessik::Grant grant = grantDirectly(old);
    // Deleting projects/2024 takes the realm and its parent, so the nearest ancestor still present
    // is projects.
    tessik::test::removeTree(harness.dir.path() + "/projects/2024");

    model().grantFlow().regrant(grant);
    harness.settle();
    ASSERT_EQ(picker().requests().size(), 1u);
    EXPECT_EQ(picker().requests()[0].directoryURL, tessik::FileUrl::fromPath(harness.dir.path() + "/projects", true));
    // The request is cancelled only to close it; the start folder is what this test checks.
    picker().respond(std::nullopt);
    harness.settle();
}

TEST_F(AppModelGrants, ARealmReconnectedToAnotherFolderKeepsEverythingSetForIt) {
    using Kind = tessik::FileKind;
    tessik::FileUrl old = harness.makeRealm("old");
    tessik::FileUrl other = harness.makeRealm("elsewhere");
    tessik::Grant grant = grantDirectly(old);
    tessik::Grant second = grantDirectly(harness.makeRealm("second"));
    const tessik::FileUrl oldRealm = tessik::FileUrl::fromPath(old.path(), true);
    model().automation().setCadence(tessik::PatrolCadence::standGuard, grant);
    model().fileActions().addRealmRule(Kind::pdf, "Papers", true, oldRealm);
    model().fileActions().saveOrganiseOverride("Pictures", Kind::image, oldRealm);
    // The derived identity's primary colour is flipped between plum and teal, so the saved shield
    // always differs from the default derived for any path; finding it under the new path proves
    // it was carried over.
    tessik::RealmIdentity shield = tessik::RealmIdentity::derived(old.path());
    shield.primary = shield.primary == tessik::RealmIdentity::Tincture::plum ? tessik::RealmIdentity::Tincture::teal
                                                                             : tessik::RealmIdentity::Tincture::plum;
    model().saveShield(shield, old.path());
    // Settling lets the shield save finish before the realm's folder is deleted.
    harness.settle();
    tessik::test::removeTree(old.path());

    model().grantFlow().regrant(grant);
    harness.settle();
    picker().respond(other);
    harness.settle();

    // After the reconnection, cadence, watcher, realm rule, organise override and shield are all
    // expected under the new folder's grant and path.
    ASSERT_EQ(model().grants().size(), 2u);
    const tessik::Grant reconnected = model().grants()[0];
    EXPECT_EQ(reconnected.path, other.path());
    EXPECT_EQ(model().grants()[1].id, second.id);
    const tessik::FileUrl newRealm = tessik::FileUrl::fromPath(other.path(), true);
    EXPECT_EQ(model().automation().cadence(reconnected), tessik::PatrolCadence::standGuard);
    EXPECT_EQ(model().realmWatchers().count(reconnected.id), 1u);
    EXPECT_EQ(model().realmWatchers().count(grant.id), 0u);
    ASSERT_EQ(model().fileActions().realmRules(newRealm).size(), 1u);
    EXPECT_EQ(model().fileActions().realmRules(newRealm)[0].destinationFolderName, "Papers");
    EXPECT_EQ(model().fileActions().organiseOverrides(newRealm).at(Kind::image), "Pictures");
    EXPECT_EQ(model().realmIdentityStore().identity(other.path()), shield);
    // Written where the next start reads it.
    EXPECT_EQ(tessik::RealmIdentityStore(harness.supportURL()).identity(other.path()), shield);
    // Nothing is left under the old grant to come back if that folder returns.
    EXPECT_EQ(model().automation().cadence(grant), tessik::PatrolCadence::off);
    EXPECT_TRUE(model().fileActions().realmRules(oldRealm).empty());
}

TEST_F(AppModelGrants, ARegrantToAFolderThatIsAlreadyARealmKeepsThatRealmsOwnSettings) {
    tessik::FileUrl old = harness.makeRealm("old");
    tessik::FileUrl other = harness.makeRealm("other");
    tessik::Grant grant = grantDirectly(old);
    tessik::Grant existing = grantDirectly(other);
    model().automation().setCadence(tessik::PatrolCadence::standGuard, grant);
    model().automation().setCadence(tessik::PatrolCadence::daily, existing);
    tessik::test::removeTree(old.path());

    model().grantFlow().regrant(grant);
    harness.settle();
    picker().respond(other);
    harness.settle();
    // Reconnecting onto a folder that is already a realm leaves only that realm, keeping its own
    // daily cadence instead of taking the lost realm's standing guard.
    EXPECT_EQ(model().grants(), std::vector<tessik::Grant>{existing});
    EXPECT_EQ(model().automation().cadence(existing), tessik::PatrolCadence::daily);
}

TEST_F(AppModelGrants, AnActiveRealmRegrantedToAnotherFolderStaysSelectedThere) {
    tessik::FileUrl old = harness.makeRealm("old");
    tessik::FileUrl other = harness.makeRealm("elsewhere");
    tessik::Grant grant = grantDirectly(old);
    // The old realm is made active first; after the reconnection the new folder is active, has
    // access, and the session's directory has moved to it.
    model().selectRealm(old);
    harness.settle();
    tessik::test::removeTree(old.path());

    model().grantFlow().regrant(grant);
    harness.settle();
    picker().respond(other);
    harness.settle();
    EXPECT_EQ(model().activeRootURL(), other);
    EXPECT_NE(model().activeAccess(), nullptr);
    EXPECT_EQ(model().session()->currentDirectory(), other);
}

TEST_F(AppModelGrants, ACancelledOrFailedRegrantKeepsTheOldGrant) {
    tessik::FileUrl old = harness.makeRealm("old");
    tessik::Grant grant = grantDirectly(old);
    tessik::test::removeTree(old.path());

    model().grantFlow().regrant(grant);
    harness.settle();
    // A cancelled panel keeps the old grant and logs nothing.
    picker().respond(std::nullopt);
    harness.settle();
    EXPECT_EQ(model().grants(), std::vector<tessik::Grant>{grant});
    EXPECT_TRUE(harness.fakes.systemLog->lines().empty());

    model().grantFlow().regrant(grant);
    harness.settle();
    // Picking a folder that does not exist keeps the old grant too, but logs one line naming the
    // old grant's path.
    picker().respond(tessik::FileUrl::fromPath(harness.dir.path() + "/nowhere"));
    harness.settle();
    EXPECT_EQ(model().grants(), std::vector<tessik::Grant>{grant});
    auto lines = harness.fakes.systemLog->lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("Tessik: failed to re-grant access to " + grant.path + ": ", 0), 0u) << lines[0];
}

TEST_F(AppModelGrants, RemovingTheActiveRealmClearsItAndStopsItsWatcher) {
    tessik::FileUrl folder = harness.makeRealm("a");
    tessik::Grant grant = grantDirectly(folder);
    watch(grant);
    model().selectRealm(folder);
    harness.settle();
    stage(model()).setTerritorySummaries({tessik::RealmSummary{folder.path(), "a", 0, 0, std::nullopt, false}});
    stage(model()).setTerritoriesAreStale(false);
    // The load generation is read before removal so the check below can prove exactly one reload
    // followed it.
    const int loads = model().territoryLoadGeneration();

    QFuture<void> done = model().grantFlow().removeRealm(grant);
    // The watcher is already stopped before any settle, so removal stops it as soon as removeRealm
    // is called.
    EXPECT_EQ(harness.fakes.watchers->runningCount(), 0u);
    harness.settle();
    EXPECT_TRUE(done.isFinished());
    EXPECT_TRUE(model().grants().empty());
    EXPECT_TRUE(stage(model()).grantStore()->grants().empty());
    // The territories it gives way to were loaded again at once, without it.
    EXPECT_EQ(model().territoryLoadGeneration(), loads + 1);
    EXPECT_FALSE(model().territoriesAreStale());
    EXPECT_TRUE(model().territorySummaries().empty());
    EXPECT_TRUE(model().realmWatchers().empty());
    EXPECT_FALSE(model().activeRootURL());
    EXPECT_EQ(model().activeAccess(), nullptr);
    EXPECT_FALSE(model().session()->currentDirectory());
    // The realm's files are untouched.
    EXPECT_EQ(model().grantFlow().openAccess(folder), nullptr);
    EXPECT_TRUE(std::filesystem::is_directory(folder.path()));
}

// A model whose grants file is written through `write`, so a test can make its saves fail.
AppModel& makeModelWritingGrantsThrough(ModelHarness& harness,
                                        std::function<void(const std::string&, std::string_view)> write) {
    // Builds a grant store on the standard platform but with writeFile replaced, pointed at
    // grants.json in the support folder, and gives it to a new model made from the harness's
    // services.
    tessik::GrantStore::Platform platform = tessik::GrantStore::Platform::standard();
    platform.writeFile = std::move(write);
    varneth::Services services = harness.services();
    services.grantStore = std::make_shared<tessik::GrantStore>(
        tessik::FileUrl::fromPath(harness.supportPath() + "/grants.json"), tessik::LogSink{}, platform);
    return harness.makeModel(std::move(services));
}

// A removal whose save failed would be undone by the next start: it is not
// shown as done. Two ways the save fails: the grants file cannot be written,
// and another process holds its lock.
TEST_F(AppModelGrants, ARemovalThatWasNotSavedKeepsTheRealmAndSaysSo) {
    // One run per failure kind, each in its own harness.
    for (const bool lockHeld : {false, true}) {
        SCOPED_TRACE(lockHeld ? "lock held elsewhere" : "file cannot be written");
        ModelHarness local;
        bool failWrites = false;
        // failWrites is captured by reference so the test can turn failures on after setup; while
        // set, every write throws an ENOSPC error instead of writing.
        AppModel& model = makeModelWritingGrantsThrough(local, [&failWrites](const std::string& path, std::string_view data) {
            if (failWrites) throw tessik::FsError::posix(ENOSPC, path);
            tessik::StateFile::write(path, data);
        });
        const std::string grantsPath = local.supportPath() + "/grants.json";
        const tessik::FileUrl folder = local.makeRealm("kept");
        const tessik::Grant grant = stage(model).grantStore()->grant(folder);
        stage(model).setGrants(stage(model).grantStore()->grants());
        model.automation().setCadence(tessik::PatrolCadence::standGuard, grant);
        model.selectRealm(folder);
        local.settle();
        // The file's bytes before the removal, to prove below that a failed removal leaves them as
        // they were.
        const std::string before = tessik::readWholeFile(grantsPath);

        tessik::UniqueFd holder;
        if (lockHeld) {
            // An exclusive flock on the store's lock file held from here, so the store cannot take
            // the lock while saving.
            holder.reset(::open((local.supportPath() + "/.grants.json.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
            ASSERT_TRUE(holder);
            ASSERT_EQ(::flock(holder.get(), LOCK_EX), 0);
        } else {
            failWrites = true;
        }
        model.grantFlow().removeRealm(grant);
        local.settle();
        // A failed removal leaves the grant listed and stored, still active, still watched, and
        // the banner gives the realm's name, a reason in parentheses, and says nothing changed.
        EXPECT_EQ(model.grants(), std::vector<tessik::Grant>{grant});
        EXPECT_EQ(stage(model).grantStore()->grants(), std::vector<tessik::Grant>{grant});
        EXPECT_EQ(model.activeRootURL(), folder);
        EXPECT_EQ(model.realmWatchers().size(), 1u) << "still standing guard";
        ASSERT_TRUE(model.errorMessage());
        EXPECT_TRUE(model.errorMessage()->startsWith(QStringLiteral("Varneth could not remove the realm kept (")))
            << model.errorMessage()->toStdString();
        EXPECT_TRUE(model.errorMessage()->endsWith(QStringLiteral("). Nothing was changed.")));
        EXPECT_EQ(tessik::readWholeFile(grantsPath), before);

        // Once it can be saved, the removal goes through.
        holder.reset();
        failWrites = false;
        model.grantFlow().removeRealm(grant);
        local.settle();
        EXPECT_TRUE(model.grants().empty());
        // A store newly read from disk finds no grants, proving the removal was written.
        EXPECT_TRUE(tessik::GrantStore(tessik::FileUrl::fromPath(grantsPath)).grants().empty());
    }
}

// A grant that was not saved would be gone at the next start: on every way
// in, nothing is listed or selected and the banner says why, and the next
// grant that is saved does not carry it.
TEST(AppModelGrantEntries, AGrantThatWasNotSavedIsNotListedAndTheBannerSaysWhy) {
    // One row per way in: how the lock or write fails, what is granted beforehand, how the entry
    // is started, and the folder name picked below home.
    struct Case {
        const char* entry;
        bool lockHeld;  // else the grants file cannot be written
        // Grants what is there before the entry is used; returns the grant lost, if any.
        std::function<std::optional<tessik::Grant>(ModelHarness&, AppModel&)> prepare;
        // Uses the entry until it asks for a folder.
        std::function<void(AppModel&, const std::optional<tessik::Grant>& lost)> start;
        const char* picked;  // below home
    };
    // Model grants are compared with the earlier list by path alone; the store's grants are
    // compared in full below.
    const auto pathsOf = [](const std::vector<tessik::Grant>& grants) {
        std::vector<std::string> paths;
        for (const tessik::Grant& grant : grants) paths.push_back(grant.path);
        return paths;
    };
    const auto nothing = [](ModelHarness&, AppModel&) { return std::optional<tessik::Grant>(); };
    const auto grantRealm = [](AppModel& m, const std::optional<tessik::Grant>&) { m.grantFlow().grantRealm(); };
    const Case cases[] = {
        {"the first grant, the lock held elsewhere", true, nothing, grantRealm, "Photos"},
        {"the first grant", false, nothing, grantRealm, "Photos"},
        {"another realm", false,
         [](ModelHarness& h, AppModel& m) {
             // A realm granted and published before failures are turned on, so its grant must
             // survive the failed one.
             stage(m).grantStore()->grant(tessik::FileUrl::fromPath(h.dir.makeDir("home/Music")));
             h.publishGrants();
             return std::optional<tessik::Grant>();
         },
         grantRealm, "Photos"},
        {"the Desktop", false, nothing, [](AppModel& m, const std::optional<tessik::Grant>&) { m.grantFlow().grantDesktop(); },
         "Desktop"},
        {"a realm granted again", false,
         [](ModelHarness& h, AppModel& m) {
             // Old is granted, published and deleted, so starting the entry asks for a folder for
             // it; it is returned as the lost grant.
             const tessik::FileUrl old = tessik::FileUrl::fromPath(h.dir.makeDir("home/Old"));
             const tessik::Grant lost = stage(m).grantStore()->grant(old);
             h.publishGrants();
             tessik::test::removeTree(old.path());
             return std::optional<tessik::Grant>(lost);
         },
         [](AppModel& m, const std::optional<tessik::Grant>& lost) { m.grantFlow().regrant(*lost); }, "Photos"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        ModelHarness h;
        const std::string home = h.dir.makeDir("home");
        tessik::test::ScopedEnv homeEnv("HOME", home);
        tessik::test::ScopedEnv configEnv("XDG_CONFIG_HOME", h.dir.makeDir("home/.config"));
        h.dir.makeDir("home/Desktop");
        bool failWrites = false;
        AppModel& model = makeModelWritingGrantsThrough(h, [&failWrites](const std::string& path, std::string_view data) {
            if (failWrites) throw tessik::FsError::posix(ENOSPC, path);
            tessik::StateFile::write(path, data);
        });
        const std::optional<tessik::Grant> lost = c.prepare(h, model);
        const std::vector<tessik::Grant> before = model.grants();
        const std::string grantsPath = h.supportPath() + "/grants.json";
        // Reads grants.json, or yields nothing when it does not exist, so a first grant's absent
        // file compares equal when it stays absent.
        const auto contents = [&]() -> std::optional<std::string> {
            if (!std::filesystem::exists(grantsPath)) return std::nullopt;
            return tessik::readWholeFile(grantsPath);
        };
        const std::optional<std::string> saved = contents();

        // Made so the lock file can be opened even before any grants file exists.
        std::filesystem::create_directories(h.supportPath());
        const std::string lockPath = h.supportPath() + "/.grants.json.lock";
        tessik::UniqueFd holder;
        if (c.lockHeld) {
            holder.reset(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
            ASSERT_TRUE(holder);
            ASSERT_EQ(::flock(holder.get(), LOCK_EX), 0);
        } else {
            failWrites = true;
        }
        c.start(model, lost);
        h.settle();
        // The entry must be waiting for exactly one picker answer before the pick is made.
        ASSERT_EQ(h.fakes.folderPicker->pendingCount(), 1u);
        const tessik::FileUrl picked = tessik::FileUrl::fromPath(h.dir.makeDir(std::string("home/") + c.picked), true);
        h.fakes.folderPicker->respond(picked);
        h.settle();

        // The banner's reason is expected to be the description of EWOULDBLOCK on the lock file
        // when the lock is held, and of ENOSPC on grants.json when writes fail.
        const std::string reason = c.lockHeld ? tessik::FsError::posix(EWOULDBLOCK, lockPath).description()
                                              : tessik::FsError::posix(ENOSPC, grantsPath).description();
        EXPECT_EQ(model.errorMessage().value_or(QString()).toStdString(),
                  "Varneth could not grant access to " + std::string(c.picked) + " (" + reason +
                      "). Nothing was changed.");
        // Nothing new is listed, stored, written or selected, yet the failure is still logged
        // once.
        EXPECT_EQ(pathsOf(model.grants()), pathsOf(before));
        EXPECT_EQ(stage(model).grantStore()->grants(), before);
        EXPECT_EQ(contents(), saved);
        EXPECT_FALSE(model.activeRootURL());
        EXPECT_EQ(h.fakes.systemLog->lines().size(), 1u) << "logged as well";

        // Once saves work, the next grant is listed and saved beside what was, alone.
        holder.reset();
        failWrites = false;
        const tessik::FileUrl later = tessik::FileUrl::fromPath(h.dir.makeDir("home/Later"), true);
        h.fakes.folderPicker->queueAnswer(later);
        model.grantFlow().grantRealm();
        h.settle();
        std::vector<std::string> expected = pathsOf(before);
        expected.push_back(later.path());
        EXPECT_EQ(pathsOf(model.grants()), expected);
        EXPECT_EQ(pathsOf(tessik::GrantStore(tessik::FileUrl::fromPath(grantsPath)).grants()), expected);
    }
}

TEST_F(AppModelGrants, AReconnectionThatWasNotSavedKeepsTheRealmAndSaysSo) {
    ModelHarness local;
    // The new folder's grant is saved; the move into the realm's place is not.
    int writesLeft = -1;
    AppModel& model = makeModelWritingGrantsThrough(local, [&writesLeft](const std::string& path, std::string_view data) {
        if (writesLeft == 0) throw tessik::FsError::posix(ENOSPC, path);
        if (writesLeft > 0) --writesLeft;
        tessik::StateFile::write(path, data);
    });
    const std::string grantsPath = local.supportPath() + "/grants.json";
    const tessik::FileUrl old = local.makeRealm("old");
    const tessik::FileUrl other = local.makeRealm("elsewhere");
    const tessik::Grant grant = stage(model).grantStore()->grant(old);
    stage(model).setGrants(stage(model).grantStore()->grants());
    model.automation().setCadence(tessik::PatrolCadence::standGuard, grant);
    local.settle();
    tessik::test::removeTree(old.path());
    // Trace: with 1 left, the next write takes it to 0 and succeeds (the new folder's grant); the
    // write after that finds 0 and throws (moving it into the realm's place).
    writesLeft = 1;

    model.grantFlow().regrant(grant);
    local.settle();
    local.fakes.folderPicker->respond(other);
    local.settle();

    // The realm stays first, with its settings and its watcher; the folder
    // granted for it is listed as saved.
    ASSERT_EQ(model.grants().size(), 2u);
    EXPECT_EQ(model.grants()[0], grant);
    EXPECT_EQ(model.grants()[1].path, other.path());
    EXPECT_EQ(tessik::GrantStore(tessik::FileUrl::fromPath(grantsPath)).grants(), model.grants());
    EXPECT_EQ(model.automation().cadence(grant), tessik::PatrolCadence::standGuard);
    EXPECT_EQ(model.automation().cadence(model.grants()[1]), tessik::PatrolCadence::off);
    EXPECT_EQ(model.realmWatchers().count(grant.id), 1u) << "still standing guard";
    ASSERT_TRUE(model.errorMessage());
    EXPECT_TRUE(model.errorMessage()->startsWith(QStringLiteral("Varneth could not move the realm old to elsewhere (")))
        << model.errorMessage()->toStdString();
}

// Removing a realm that is not active leaves the active one selected with its access.
TEST_F(AppModelGrants, RemovingAnotherRealmKeepsTheActiveOne) {
    tessik::FileUrl a = harness.makeRealm("a");
    tessik::Grant ga = grantDirectly(a);
    tessik::Grant gb = grantDirectly(harness.makeRealm("b"));
    model().selectRealm(a);
    harness.settle();
    model().grantFlow().removeRealm(gb);
    harness.settle();
    EXPECT_EQ(model().grants(), std::vector<tessik::Grant>{ga});
    EXPECT_EQ(model().activeRootURL(), a);
    EXPECT_NE(model().activeAccess(), nullptr);
}

TEST_F(AppModelGrants, ClearingTheActiveRealmEmptiesThePageInOrderAndKeepsTheRest) {
    tessik::FileUrl a = harness.makeRealm("a");
    grantDirectly(a);
    model().selectRealm(a);
    harness.settle();
    // Fields seeded before clearing, which must survive it untouched.
    stage(model()).setLiveRemovedBytesByPath({{"x", 4}});
    stage(model()).setPendingRuleFilingPlan(tessik::OrganisePlan{a, {}});
    stage(model()).setLastActionMessage(QStringLiteral("kept"));

    QSignalSpy spy(&model(), &AppModel::fieldChanged);
    model().clearActiveRealm();
    std::vector<AppModel::Field> fields;
    // Each emission carries the changed field as its first argument; collecting them gives the
    // exact order of notifications.
    for (const auto& args : spy) fields.push_back(args.at(0).value<AppModel::Field>());
    using F = AppModel::Field;
    // Clearing the active realm notifies these fields in exactly this order and no others.
    EXPECT_EQ(fields, (std::vector<F>{F::activeRootURL, F::activeAccess, F::previousSnapshot, F::latestSnapshot,
                                      F::deltas, F::findings, F::heavyItems}));
    EXPECT_EQ(model().liveRemovedBytesByPath().size(), 1u);
    EXPECT_TRUE(model().pendingRuleFilingPlan());
    EXPECT_EQ(model().lastActionMessage(), QStringLiteral("kept"));
    EXPECT_FALSE(model().session()->currentDirectory());
}

}  // namespace
}  // namespace varneth::test

namespace varneth::test {
namespace {

// What the model says it selected and why, with the active realm it had then.
struct Said {
    // One selectionMade emission: the reason, the realm it named, and the active realm's path at
    // the moment of emission.
    AppModel::SelectionReason reason;
    std::string realm;
    std::string activeThen;
    bool operator==(const Said&) const = default;
};

// Lets gtest print a Said on failure; the reason prints as its integer value.
std::ostream& operator<<(std::ostream& out, const Said& said) {
    return out << int(said.reason) << " " << said.realm << " (active " << said.activeThen << ")";
}

// Records every selectionMade with the active realm read at emission time, or an empty path when
// none is active.
void listen(AppModel& model, std::vector<Said>& said) {
    QObject::connect(&model, &AppModel::selectionMade, &model,
                     [&model, &said](AppModel::SelectionReason reason, const QString& realm) {
                         said.push_back({reason, realm.toStdString(),
                                         model.activeRootURL() ? model.activeRootURL()->path() : std::string()});
                     });
}

}  // namespace

// A grant, each removal and each step of "Patrol all realms" say once, after
// the selection they made, what they selected and why; a removal names the
// realm that took the removed one's place in the list, else the one before
// it, and nothing once no realm is left. Nothing else says anything.
TEST_F(AppModelGrants, TheModelSaysOnceWhatItSelectedAndWhy) {
    using Reason = AppModel::SelectionReason;
    std::vector<Said> said;
    listen(model(), said);
    const tessik::FileUrl a = harness.makeRealm("a");
    const tessik::FileUrl b = harness.makeRealm("b");
    const tessik::FileUrl c = harness.makeRealm("c");
    // Each granted folder is announced once as a grant, with that folder already active when the
    // signal fires.
    for (const tessik::FileUrl& folder : {a, b, c}) {
        picker().queueAnswer(folder);
        model().grantFlow().grantRealm();
        harness.settle();
    }
    EXPECT_EQ(said, (std::vector<Said>{{Reason::grant, a.path(), a.path()},
                                       {Reason::grant, b.path(), b.path()},
                                       {Reason::grant, c.path(), c.path()}}));

    said.clear();
    // A selection made directly and a patrol of the active realm alone must announce nothing.
    model().selectRealm(a);
    model().patrols().patrolActiveRealm();
    harness.settle();
    EXPECT_TRUE(said.empty()) << "a selection or a patrol of its own says nothing";
    // Patrolling all realms announces each realm in list order, each already active when
    // announced.
    model().patrols().patrolAllRealms();
    harness.settle();
    EXPECT_EQ(said, (std::vector<Said>{{Reason::patrolAll, a.path(), a.path()},
                                       {Reason::patrolAll, b.path(), b.path()},
                                       {Reason::patrolAll, c.path(), c.path()}}));

    // Finds the grant for a folder by path; when none matches it records a failure and returns a
    // default grant so the loop can go on.
    const auto grantOf = [&](const tessik::FileUrl& folder) {
        for (const tessik::Grant& grant : model().grants())
            if (grant.path == folder.path()) return grant;
        ADD_FAILURE() << folder.path() << " is not granted";
        return tessik::Grant{};
    };
    struct Removal {
        tessik::FileUrl removed;
        std::string neighbour;
        std::string activeAfter;
    };
    // c is active: removing b keeps it; removing c clears it.
    for (const Removal& removal : {Removal{b, c.path(), c.path()}, Removal{c, a.path(), ""}, Removal{a, "", ""}}) {
        SCOPED_TRACE(removal.removed.path());
        said.clear();
        model().grantFlow().removeRealm(grantOf(removal.removed));
        harness.settle();
        EXPECT_EQ(said, (std::vector<Said>{{Reason::removal, removal.neighbour, removal.activeAfter}}));
    }
}

}  // namespace varneth::test
