/*
 * Checks what an AppModel holds right after it is built, before any job runs. It covers the
 * review-only preference and how non-boolean stored values are treated, the login-item state, the
 * single sixty-second automation timer, the empty selection and loading state, and where the
 * default stores live. Each case builds its own harness or model, so nothing carries over between
 * cases. Several tests point XDG_DATA_HOME at a temporary folder, then check after the model is
 * gone that no folder was created there.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QJsonValue>

#include "foundation/file_url.h"
#include "model/app_model.h"
#include "model/app_model_stager.h"
#include "model/services.h"
#include "realms/grant.h"
#include "realms/grant_store.h"
#include "realms/realm_identity_store.h"
#include "snapshots/snapshot_store.h"
#include "support/app/model_harness.h"
#include "support/scoped_env.h"

namespace varneth::test {
namespace {

// Uses lstat rather than stat, so a dangling link or any other kind of item at the path still
// counts; the tests need to prove that nothing at all was made.
bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

TEST(AppModelStartup, ReviewOnlyIsOnUnlessAStoredBooleanSaysOff) {
    struct Case {
        const char* name;
        std::optional<QJsonValue> stored;
        bool expected;
    };
    // Only a stored JSON boolean false turns review-only off; the string "false" and the number 0
    // are not booleans, so like an absent key they leave it on.
    const Case cases[] = {
        {"absent", std::nullopt, true},
        {"stored true", QJsonValue(true), true},
        {"stored false", QJsonValue(false), false},
        {"a string", QJsonValue(QStringLiteral("false")), true},
        {"a number", QJsonValue(0), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh harness per case keeps the value stored for one case from reaching the next.
        ModelHarness harness;
        if (c.stored) harness.preferences->setValue(QString::fromLatin1(AppModel::reviewOnlyModeKey), *c.stored);
        EXPECT_EQ(harness.model().reviewOnlyMode(), c.expected);
    }
}

TEST(AppModelStartup, LaunchAtLoginFollowsTheLoginItemService) {
    for (bool enabled : {false, true}) {
        ModelHarness harness;
        // The model's launch-at-login reads straight from the fake login-item service, checked for
        // both values.
        harness.fakes.loginItems->enabled = enabled;
        EXPECT_EQ(harness.model().launchAtLogin(), enabled);
    }
}

TEST(AppModelStartup, StartsOneSixtySecondTimerThatChecksNothingBeforeItFires) {
    ModelHarness harness;
    AppModel& model = harness.model();
    // Exactly one timer is registered with the fake, at index 0; fire(0) and the alive check below
    // refer to that same entry.
    ASSERT_EQ(harness.fakes.timers->timers().size(), 1u);
    EXPECT_EQ(harness.fakes.timers->timers()[0]->intervalSeconds, 60.0);
    ASSERT_NE(model.automationTimer(), nullptr);
    EXPECT_EQ(model.automationTimer()->intervalSeconds(), 60.0);
    // Nothing was started at start-up: no job, no patrol.
    EXPECT_EQ(harness.fakes.executor->pendingCount(), 0u);
    EXPECT_FALSE(model.isPatrolling());
    // The pending count above was taken before firing, so it shows that start-up alone queued no
    // work.
    EXPECT_TRUE(harness.fakes.timers->fire(0));

    // Destroying the model must stop its timer: the fake keeps the entry, now with alive false.
    harness.destroyModel();
    EXPECT_FALSE(harness.fakes.timers->timers()[0]->alive);
}

TEST(AppModelStartup, StartsWithNothingSelectedAndTheGrantStoresList) {
    ModelHarness harness;
    Services services = harness.services();
    tessik::FileUrl realm = harness.makeRealm("realm");
    // The grant is made on the store before the model exists, so the model must take its grants
    // from the injected store when it is built.
    services.grantStore->grant(realm);
    auto expected = services.grantStore->grants();
    AppModel& model = harness.makeModel(std::move(services));

    EXPECT_EQ(model.grants(), expected);
    EXPECT_FALSE(model.activeRootURL());
    EXPECT_TRUE(model.territoriesAreStale());
    EXPECT_FALSE(model.isLoadingRealmHistory());
    EXPECT_FALSE(model.isLoadingTerritories());
    EXPECT_EQ(model.historyLoadGeneration(), 0);
    EXPECT_FALSE(model.lastActionMessage());
    EXPECT_FALSE(model.errorMessage());
    EXPECT_TRUE(model.realmWatchers().empty());
    EXPECT_EQ(harness.fakes.executor->pendingCount(), 0u);
}

TEST(AppModelStartup, DefaultsLiveInTheDataHomeWhichStartUpDoesNotCreate) {
    tessik::test::TempDir dir;
    // Pointing the data home into the temporary folder makes the default paths predictable and
    // keeps them out of the real data home.
    tessik::test::ScopedEnv dataHome("XDG_DATA_HOME", dir / "data");
    FakePlatform fakes;
    auto preferences = std::make_shared<MemoryPreferencesStore>();

    EXPECT_EQ(AppModel::supportDirectory(), tessik::FileUrl::fromPath(dir / "data/Varneth", true));
    {
        // Empty Services makes the model create its default stores itself; the block ends the
        // model before the existence checks below.
        AppModel model(Services{}, preferences, fakes.platform());
        EXPECT_EQ(model.snapshotStore()->fileURL().path(), dir / "data/Varneth/snapshots.json");
        EXPECT_EQ(stage(model).grantStore()->storageURL().path(), dir / "data/Varneth/grants.json");
        EXPECT_EQ(model.realmIdentityStore().fileURL().path(), dir / "data/Varneth/identities.json");
        EXPECT_TRUE(model.grants().empty());
        EXPECT_TRUE(model.reviewOnlyMode());
        EXPECT_NE(model.session(), nullptr);
        EXPECT_NE(model.trashService(), nullptr);
        EXPECT_NE(model.stashService(), nullptr);
        EXPECT_NE(model.organiseService(), nullptr);
        EXPECT_NE(model.snapshotScanner(), nullptr);
    }
    // Even after building and ending a model with default stores, neither the support folder nor
    // the data home itself was created.
    EXPECT_FALSE(exists(dir / "data/Varneth"));
    EXPECT_FALSE(exists(dir / "data"));
}

TEST(AppModelStartup, InjectedStoresAreUsedAsGivenAndNothingIsCreatedForThem) {
    tessik::test::TempDir dir;
    tessik::test::ScopedEnv dataHome("XDG_DATA_HOME", dir / "data");
    ModelHarness harness;
    Services services = harness.services();
    auto grantStore = services.grantStore;
    auto snapshotStore = services.snapshotStore;
    AppModel& model = harness.makeModel(std::move(services));
    // Pointer equality shows the model holds the very store objects it was handed.
    EXPECT_EQ(stage(model).grantStore(), grantStore);
    EXPECT_EQ(model.snapshotStore(), snapshotStore);
    EXPECT_FALSE(exists(dir / "data"));
    EXPECT_FALSE(exists(harness.supportPath()));
}

}  // namespace
}  // namespace varneth::test

namespace varneth::test {
namespace {

TEST(AppModelStartup, BuildsAndEndsOnAFreshMachineWithTheSystemPlatform) {
    tessik::test::TempDir dir;
    tessik::test::ScopedEnv dataHome("XDG_DATA_HOME", dir / "data");
    Platform platform = Platform::system();
    // Casting each seam to const void* lets one initializer list hold pointers of different types;
    // every one must be non-null.
    for (const void* seam : {(const void*)platform.executor.get(), (const void*)platform.mainQueue.get(),
                             (const void*)platform.clock.get(), (const void*)platform.timers.get(),
                             (const void*)platform.haptics.get(), (const void*)platform.systemLog.get(),
                             (const void*)platform.folderPicker.get(), (const void*)platform.loginItems.get(),
                             (const void*)platform.watchers.get()})
        EXPECT_NE(seam, nullptr);
    {
        AppModel model(Services{}, std::make_shared<MemoryPreferencesStore>(), platform);
        EXPECT_TRUE(model.reviewOnlyMode());
        EXPECT_FALSE(model.launchAtLogin());
        ASSERT_NE(model.automationTimer(), nullptr);
        EXPECT_EQ(model.automationTimer()->intervalSeconds(), 60.0);
    }
    EXPECT_FALSE(exists(dir / "data"));
}

}  // namespace
}  // namespace varneth::test
