#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QCoreApplication>
#include <QJsonValue>
#include <QSignalSpy>

#include "foundation/atomic_file.h"
#include "foundation/errors.h"
#include "model/app_model.h"
#include "model/app_model_stager.h"
#include "model/file_actions.h"
#include "platform/json_preferences_store.h"
#include "realms/grant_store.h"
#include "support/app/event_loop.h"
#include "support/app/model_harness.h"
#include "support/odd_files.h"

namespace varneth::test {
namespace {

using tessik::test::OddFile;

// Every state file in place of which something odd may stand, and how the
// model is built over it.
TEST(AppModelStateFiles, OddFilesAreNamedAtStartAndLeftAsTheyAre) {
    const char* files[] = {"grants.json", "identities.json", "preferences.json"};
    for (const char* file : files) {
        for (OddFile kind : tessik::test::oddFileKinds()) {
            SCOPED_TRACE(std::string(file) + " as " + tessik::test::oddFileName(kind));
            ModelHarness harness;
            tessik::createDirectories(harness.supportPath());
            const std::string path = harness.supportPath() + "/" + file;
            if (!tessik::test::makeOddFile(path, kind)) continue;
            const std::string before = tessik::test::describeItem(path);
            auto preferences = std::make_shared<JsonPreferencesStore>(harness.supportPath() + "/preferences.json");
            {
                AppModel model(harness.services(), preferences, harness.fakes.platform());
                ASSERT_TRUE(model.errorMessage());
                const QString message = *model.errorMessage();
                EXPECT_TRUE(message.startsWith(QStringLiteral("Varneth could not read ") + QString::fromStdString(path) +
                                               QStringLiteral(" (")))
                    << message.toStdString();
                EXPECT_TRUE(message.endsWith(
                    QStringLiteral("It was left as it is, and nothing is saved over it until Varneth starts again.")))
                    << message.toStdString();
                // Changes that would be saved there are refused, not written over it.
                model.fileActions().setReviewOnlyMode(false);
                try {
                    model.grantStore()->grant(harness.makeRealm("realm"));
                } catch (const tessik::FsError&) {
                }
                model.saveShield(tessik::RealmIdentity::derived("/realm"), "/realm");
                harness.settle();
                preferences->flush();
                drainEvents();
            }
            EXPECT_EQ(tessik::test::describeItem(path), before);
        }
    }
}

// A full volume under the preferences: switching Review Only off is not "enabled".
TEST(AppModelStateFiles, ASettingThatWasNotSavedIsNotInForce) {
    ModelHarness harness;
    const std::string path = harness.dir / "config/preferences.json";
    JsonPreferencesStore::Options options;
    bool full = false;
    options.writeFile = [&full](const std::string& file, std::string_view contents) {
        if (full) throw tessik::FsError::posix(ENOSPC, file);
        tessik::writeFileAtomically(file, contents);
    };
    auto preferences = std::make_shared<JsonPreferencesStore>(path, options);
    AppModel model(harness.services(), preferences, harness.fakes.platform());
    model.fileActions().setReviewOnlyMode(false);
    preferences->flush();
    drainEvents();
    EXPECT_FALSE(model.reviewOnlyMode());
    EXPECT_FALSE(model.errorMessage());

    full = true;
    model.fileActions().setReviewOnlyMode(true);
    model.fileActions().setReviewOnlyMode(false);
    model.fileActions().setReviewOnlyMode(true);
    preferences->flush();
    processEventsUntil([&] { return model.errorMessage().has_value(); });
    // What is stored (off) is what is in force, and the banner says the switch failed.
    EXPECT_FALSE(model.reviewOnlyMode());
    EXPECT_EQ(preferences->boolValue(QString::fromLatin1(AppModel::reviewOnlyModeKey)), false);
    EXPECT_EQ(model.errorMessage(),
              QStringLiteral("Varneth could not save that setting (No space left on device: %1). Nothing was changed.")
                  .arg(QString::fromStdString(path)));
    EXPECT_FALSE(model.lastActionMessage());
    EXPECT_EQ(JsonPreferencesStore(path).boolValue(QString::fromLatin1(AppModel::reviewOnlyModeKey)), false);

    // From Review Only on, enabling Trash actions on a full volume keeps it on.
    full = false;
    model.fileActions().setReviewOnlyMode(true);
    preferences->flush();
    drainEvents();
    stage(model).setErrorMessage(std::nullopt);
    full = true;
    model.fileActions().setReviewOnlyMode(false);
    preferences->flush();
    processEventsUntil([&] { return model.errorMessage().has_value(); });
    EXPECT_TRUE(model.reviewOnlyMode());
    EXPECT_FALSE(model.lastActionMessage());
}

}  // namespace
}  // namespace varneth::test
