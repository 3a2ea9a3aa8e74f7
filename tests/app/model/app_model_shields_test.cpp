/*
 * Checks saving and resetting a realm's shield through AppModel. The active realm's tincture comes
 * from a saved shield when one exists, and otherwise from RealmIdentity::derived of the path.
 * Saves and resets are written to the identity store in the support folder, and the model's
 * tincture changes only after the write. Saves queued together are applied in call order. A failed
 * write keeps the previous shield and sets an error, and a later successful save clears it.
 * repainted gives a shield that is sure to differ from the derived one.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include <QFuture>
#include <QSignalSpy>

#include "foundation/file_url.h"
#include "model/app_model.h"
#include "model/app_model_stager.h"
#include "realms/grant_store.h"
#include "realms/realm_identity.h"
#include "realms/realm_identity_store.h"
#include "support/app/event_loop.h"
#include "support/app/model_harness.h"

namespace varneth::test {
namespace {

using Tincture = tessik::RealmIdentity::Tincture;

// A shield whose primary tincture differs from the one derived from `path`.
tessik::RealmIdentity repainted(const std::string& path) {
    tessik::RealmIdentity identity = tessik::RealmIdentity::derived(path);
    // The primary is swapped between plum and teal, so the result differs from the derived shield
    // whatever tincture was derived.
    identity.primary = identity.primary == Tincture::plum ? Tincture::teal : Tincture::plum;
    return identity;
}

TEST(AppModelShields, WithoutAnActiveRealmTheTinctureIsThatOfTheEmptyPath) {
    ModelHarness harness;
    // With no realm selected, the tincture is the one derived from the empty path.
    EXPECT_EQ(harness.model().activeRealmTincture(), tessik::RealmIdentity::derived("").primary);
}

TEST(AppModelShields, ASavedShieldGivesItsTinctureAndAResetTheDerivedOneAgain) {
    ModelHarness harness;
    AppModel& model = harness.model();
    tessik::FileUrl realm = harness.makeRealm("realm");
    stage(model).grantStore()->grant(realm);
    model.selectRealm(realm);
    harness.settle();
    const std::string path = realm.path();
    const Tincture derived = tessik::RealmIdentity::derived(path).primary;
    EXPECT_EQ(model.activeRealmTincture(), derived);

    // Both messages are staged before saving: a successful save clears the error but keeps the
    // action message.
    stage(model).setErrorMessage(QStringLiteral("earlier failure"));
    stage(model).setLastActionMessage(QStringLiteral("kept"));
    QSignalSpy spy(&model, &AppModel::fieldChanged);
    QFuture<void> saving = model.saveShield(repainted(path), path);
    // Nothing changes before the file is written.
    EXPECT_EQ(model.activeRealmTincture(), derived);
    harness.settle();
    EXPECT_TRUE(saving.isFinished());
    EXPECT_EQ(model.activeRealmTincture(), repainted(path).primary);
    EXPECT_FALSE(model.errorMessage());
    EXPECT_EQ(model.lastActionMessage(), QStringLiteral("kept"));
    // There are two emissions: the identity store first, then the cleared error message.
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(0).at(0).value<AppModel::Field>(), AppModel::Field::realmIdentityStore);
    EXPECT_EQ(spy.at(1).at(0).value<AppModel::Field>(), AppModel::Field::errorMessage);
    // It is on disk: a fresh store reads it.
    EXPECT_EQ(tessik::RealmIdentityStore(harness.supportURL()).identity(path), repainted(path));

    // A reset drops the saved shield, so the derived tincture returns both in the model and on
    // disk.
    model.resetShield(path);
    harness.settle();
    EXPECT_EQ(model.activeRealmTincture(), derived);
    EXPECT_EQ(tessik::RealmIdentityStore(harness.supportURL()).identity(path).primary, derived);
}

TEST(AppModelShields, TheShieldIsKeptUnderThePathExactlyAsGiven) {
    ModelHarness harness;
    AppModel& model = harness.model();
    // The shield is saved under "/srv/a/" with its trailing slash; the store keeps that key as
    // given, so "/srv/a" still reads the derived shield.
    model.saveShield(repainted("/srv/a"), "/srv/a/");
    harness.settle();
    EXPECT_EQ(model.realmIdentityStore().identity("/srv/a/"), repainted("/srv/a"));
    EXPECT_EQ(model.realmIdentityStore().identity("/srv/a"), tessik::RealmIdentity::derived("/srv/a"));
}

TEST(AppModelShields, SavesQueuedTogetherAreWrittenInOrder) {
    ModelHarness harness;
    AppModel& model = harness.model();
    tessik::RealmIdentity first = repainted("/a");
    tessik::RealmIdentity second = first;
    // second differs from first only in its charge, so reading /a afterwards shows which of the
    // two saves was written last.
    second.charge = first.charge == tessik::RealmIdentity::Charge::key ? tessik::RealmIdentity::Charge::star
                                                                       : tessik::RealmIdentity::Charge::key;
    model.saveShield(first, "/a");
    model.saveShield(repainted("/b"), "/b");
    // Three saves are queued before anything settles; /a's later save wins, and /b's save in
    // between is kept.
    model.saveShield(second, "/a");
    harness.settle();
    EXPECT_EQ(model.realmIdentityStore().identity("/a"), second);
    EXPECT_EQ(model.realmIdentityStore().identity("/b"), repainted("/b"));
    tessik::RealmIdentityStore onDisk(harness.supportURL());
    EXPECT_EQ(onDisk.identity("/a"), second);
    EXPECT_EQ(onDisk.identity("/b"), repainted("/b"));
}

TEST(AppModelShields, AFailedWriteKeepsThePreviousShieldAndALaterSuccessClearsTheError) {
    ModelHarness harness;
    AppModel& model = harness.model();
    // The support folder's place is taken by a file, so nothing can be written there.
    harness.dir.writeFile("support", "in the way");
    model.saveShield(repainted("/a"), "/a");
    harness.settle();
    EXPECT_EQ(model.errorMessage(), QStringLiteral("Varneth could not save that shield. Nothing was changed."));
    // After the failed save the store still holds the derived shield for /a.
    EXPECT_EQ(model.realmIdentityStore().identity("/a"), tessik::RealmIdentity::derived("/a"));

    // A reset fails in the same way, with its own message.
    model.resetShield("/a");
    harness.settle();
    EXPECT_EQ(model.errorMessage(), QStringLiteral("Varneth could not reset that shield. Nothing was changed."));

    // Once the file is removed, the support folder can be made, so the next save succeeds and
    // clears the error.
    std::filesystem::remove(harness.dir / "support");
    model.saveShield(repainted("/a"), "/a");
    harness.settle();
    EXPECT_FALSE(model.errorMessage());
    EXPECT_EQ(model.realmIdentityStore().identity("/a"), repainted("/a"));
}

}  // namespace
}  // namespace varneth::test
