// Stand Guard as the application runs it: the inotify watcher, on a thread of
// its own, follows a realm whose folder comes and goes, and what the
// screens say of the realm follows the watcher at once.

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "foundation/file_url.h"
#include "model/app_model.h"
#include "model/automation.h"
#include "model/realm_reachability.h"
#include "model/realm_watcher_factory.h"
#include "model/services.h"
#include "platform/inotify_realm_watcher_factory.h"
#include "realms/grant.h"
#include "realms/grant_store.h"
#include "support/app/model_harness.h"
#include "support/mount.h"

namespace varneth::test {
namespace {

class AppModelStandGuard : public ::testing::Test {
protected:
    AppModelStandGuard() {
        harness.watchers = std::make_shared<InotifyRealmWatcherFactory>(
            std::vector<std::string>{}, harness.fakes.systemLog, harness.fakes.platform().mainQueue);
    }

    // A model started with `grant` standing guard, as after a start at login.
    AppModel& startGuarding(Services services, const tessik::Grant& grant) {
        harness.preferences->setString(Automation::cadenceKey(grant), QStringLiteral("standGuard"));
        return harness.makeModel(std::move(services));
    }
    RealmWatcherHandle& watcherOf(AppModel& model, const tessik::Grant& grant) {
        return *model.realmWatchers().at(grant.id);
    }
    // The event loop and the model's jobs, until `done`, with a generous deadline.
    bool runUntil(const std::function<bool()>& done) {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < 10'000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            harness.settle();
        }
        return done();
    }

    ModelHarness harness;
};

TEST_F(AppModelStandGuard, WhatTheScreensSayOfAGuardedRealmFollowsItsFolderAtOnce) {
    const tessik::FileUrl realm = harness.makeRealm("realm");
    Services services = harness.services();
    const tessik::Grant grant = services.grantStore->grant(realm);
    AppModel& model = startGuarding(std::move(services), grant);
    // Its thread has found the folder, and the model has heard so.
    ASSERT_TRUE(runUntil([&] { return watcherOf(model, grant).isWatching(); }));
    harness.settle();
    ASSERT_TRUE(model.realmReachability().opens(realm));

    // Nothing but the watcher looks: no window is activated, no action tried.
    ASSERT_EQ(std::rename(realm.path().c_str(), (harness.dir / "away").c_str()), 0);
    EXPECT_TRUE(runUntil([&] { return !model.realmReachability().opens(realm); })) << "the realm still reads as there";
    EXPECT_FALSE(watcherOf(model, grant).isWatching());

    ASSERT_EQ(std::rename((harness.dir / "away").c_str(), realm.path().c_str()), 0);
    EXPECT_TRUE(runUntil([&] { return model.realmReachability().opens(realm); })) << "the realm still reads as away";
    EXPECT_TRUE(watcherOf(model, grant).isWatching());
}

// Started at login before the realm's drive is plugged in: the realm is
// guarded, and shown as there, once the drive is mounted. The drive is a
// tmpfs mounted once and bound at the mount point, so the folder that comes
// is the one granted.
TEST_F(AppModelStandGuard, ARealmWhoseDriveIsMountedAfterStartUpIsGuardedThen) {
    const std::string disk = harness.dir.makeDir("disk");
    const std::string point = harness.dir.makeDir("mnt");
    tessik::test::Mount store("none", disk, "tmpfs", 0);
    if (!store.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << store.why();
    harness.dir.makeDir("disk/realm/a");
    std::optional<tessik::test::Mount> drive;
    drive.emplace(disk.c_str(), point, nullptr, MS_BIND);
    if (!drive->mounted()) GTEST_SKIP() << "cannot bind-mount here: " << drive->why();
    const tessik::FileUrl realm = tessik::FileUrl::fromPath(point + "/realm", true);
    Services services = harness.services();
    const tessik::Grant grant = services.grantStore->grant(realm);
    ASSERT_TRUE(drive->eject()) << drive->why();

    AppModel& model = startGuarding(std::move(services), grant);
    ASSERT_TRUE(model.realmWatchers().count(grant.id));
    EXPECT_TRUE(watcherOf(model, grant).isRunning());
    EXPECT_FALSE(watcherOf(model, grant).isWatching());
    EXPECT_FALSE(model.realmReachability().opens(realm));

    drive.emplace(disk.c_str(), point, nullptr, MS_BIND);
    ASSERT_TRUE(drive->mounted()) << drive->why();
    EXPECT_TRUE(runUntil([&] { return watcherOf(model, grant).isWatching(); })) << "the realm is not guarded";
    EXPECT_TRUE(runUntil([&] { return model.realmReachability().opens(realm); })) << "the realm still reads as away";
    EXPECT_TRUE(harness.fakes.systemLog->lines().empty());
    // Guarding it keeps nothing open on the drive. The watcher's thread holds
    // the folder for a moment whenever a mount changes anywhere (other tests
    // mount too): an unmount that meets such a look is tried again.
    bool ejected = drive->eject();
    for (int tries = 0; !ejected && tries < 100; ++tries) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ejected = drive->eject();
    }
    EXPECT_TRUE(ejected) << "the guarded drive could not be unmounted: " << drive->why();
    harness.destroyModel();
}

}  // namespace
}  // namespace varneth::test
