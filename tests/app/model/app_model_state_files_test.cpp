/*
 * Checks how the model treats its state files (grants.json, identities.json, preferences.json)
 * when what stands at their path is not a plain readable file, and what happens when saving fails.
 * In each case a model is built over the odd item and asked to make changes that would be saved:
 * turning review-only off, granting a realm and saving a shield. Its queued jobs and events are
 * then drained and it is destroyed. The item, or the folder a link leads to, is then compared with
 * a description taken beforehand. The last test swaps in a write function that can fail with
 * ENOSPC, to show that the setting in force is always the one stored.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <map>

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
            // Kinds that cannot be made here are skipped rather than failed.
            if (!tessik::test::makeOddFile(path, kind)) continue;
            // Records the kind and contents of the item before the model exists, so any change at
            // all, including replacement by a regular file, shows at the end.
            const std::string before = tessik::test::describeItem(path);
            // The preferences store sits in the same support folder, so when preferences.json is
            // the odd item the model reads it through this store.
            auto preferences = std::make_shared<JsonPreferencesStore>(harness.supportPath() + "/preferences.json");
            {
                AppModel model(harness.services(), preferences, harness.fakes.platform());
                // Reading an odd item must leave a banner that names the full path followed by a
                // parenthesised reason; the reason itself is not pinned.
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
                // A refused grant may throw FsError; it is swallowed because only what is left on
                // disk matters here.
                try {
                    stage(model).grantStore()->grant(harness.makeRealm("realm"));
                } catch (const tessik::FsError&) {
                }
                model.saveShield(tessik::RealmIdentity::derived("/realm"), "/realm");
                // Settling jobs, flushing preferences and draining events gives every write the
                // model queued its chance to happen before the model ends.
                harness.settle();
                preferences->flush();
                drainEvents();
            }
            // Compared after the model is destroyed, so anything written while it ended counts
            // too.
            EXPECT_EQ(tessik::test::describeItem(path), before);
        }
    }
}

namespace {

// Every name in a folder with its bytes (a link as its target).
std::map<std::string, std::string> folderItems(const std::string& folder) {
    std::map<std::string, std::string> items;
    // A folder that cannot be opened yields an empty map.
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name == "." || name == "..") continue;
            const std::string path = folder + "/" + name;
            const std::string kind = tessik::test::describeItem(path);
            // A regular file is recorded by its bytes and anything else by its described kind, so
            // replacing the file with a link, or changing one byte, both show as a difference.
            items[name] = kind == "file" ? tessik::readWholeFile(path) : kind;
        }
        ::closedir(d);
    }
    return items;
}

}  // namespace

// Dotfile tools keep a state file elsewhere and link to it. Only a link to a
// file that reads as that state is written through; whatever else it leads to
// (the user's notes, a damaged copy, nothing, a pipe) is left byte for byte as
// it was, the link too, and the start says which file was not read.
TEST(AppModelStateFiles, ALinkIsWrittenThroughOnlyToAFileThatReadsAsItsState) {
    // Seventy-eight bytes of text that is not JSON, standing in for the user's own notes at the
    // link's target.
    const std::string notes(78, 'n');
    struct File {
        const char* name;
        const char* good;
        const char* damaged;
    };
    // Each state file gets a minimal valid content and a truncated one that cannot parse.
    const File files[] = {{"grants.json", "[]", "[{\"id\":"},
                          {"identities.json", "{}", "{\"/a\":{\"shape\":"},
                          {"preferences.json", "{}", "{\"appTheme\":"}};
    enum class Target { plainText, damagedCopy, goodCopy, nothing, pipe };
    const std::pair<Target, const char*> targets[] = {{Target::plainText, "plain text"},
                                                      {Target::damagedCopy, "a damaged copy"},
                                                      {Target::goodCopy, "a good copy"},
                                                      {Target::nothing, "nothing"},
                                                      {Target::pipe, "a pipe"}};
    for (const File& file : files) {
        for (const auto& [target, what] : targets) {
            SCOPED_TRACE(std::string(file.name) + " linked to " + what);
            ModelHarness harness;
            tessik::createDirectories(harness.supportPath());
            const std::string dotfiles = harness.dir.makeDir("dotfiles");
            const std::string linkPath = harness.supportPath() + "/" + file.name;
            const std::string targetPath = dotfiles + "/" + file.name;
            switch (target) {
                case Target::plainText: tessik::writeFileAtomically(targetPath, notes); break;
                case Target::damagedCopy: tessik::writeFileAtomically(targetPath, file.damaged); break;
                case Target::goodCopy: tessik::writeFileAtomically(targetPath, file.good); break;
                case Target::nothing: break;
                // Opening a FIFO for reading blocks until a writer appears, so a model that merely
                // opened it to read would hang this test.
                case Target::pipe: ASSERT_EQ(::mkfifo(targetPath.c_str(), 0600), 0); break;
            }
            // In the nothing case this leaves a dangling link.
            ASSERT_EQ(::symlink(targetPath.c_str(), linkPath.c_str()), 0);
            const auto before = folderItems(dotfiles);
            const tessik::FileUrl realm = harness.makeRealm("realm");
            auto preferences = std::make_shared<JsonPreferencesStore>(harness.supportPath() + "/preferences.json");
            {
                AppModel model(harness.services(), preferences, harness.fakes.platform());
                // Only a target that parses as the state file is read without a banner; every
                // other target must be named by the link's own path.
                if (target == Target::goodCopy) {
                    EXPECT_FALSE(model.errorMessage()) << model.errorMessage()->toStdString();
                } else {
                    ASSERT_TRUE(model.errorMessage());
                    EXPECT_TRUE(model.errorMessage()->startsWith(QStringLiteral("Varneth could not read ") +
                                                                 QString::fromStdString(linkPath)))
                        << model.errorMessage()->toStdString();
                }
                model.fileActions().setReviewOnlyMode(false);
                try {
                    stage(model).grantStore()->grant(realm);
                } catch (const tessik::FsError&) {
                }
                model.saveShield(tessik::RealmIdentity::derived("/realm"), "/realm");
                harness.settle();
                preferences->flush();
                drainEvents();
            }
            // The link must still be a link to the same target; an atomic write that renamed a new
            // file over the link path would turn it into a regular file and fail here.
            EXPECT_EQ(tessik::test::describeItem(linkPath), "link:" + targetPath);
            const auto after = folderItems(dotfiles);
            if (target != Target::goodCopy) {
                EXPECT_EQ(after, before);
                continue;
            }
            // The good copy took the change in its own place, and nothing was left beside it.
            ASSERT_EQ(after.size(), 1u);
            EXPECT_NE(after.at(file.name), file.good);
        }
    }
}

// A full volume under the preferences: switching Review Only off is not "enabled".
TEST(AppModelStateFiles, ASettingThatWasNotSavedIsNotInForce) {
    ModelHarness harness;
    const std::string path = harness.dir / "config/preferences.json";
    JsonPreferencesStore::Options options;
    bool full = false;
    // Every write of the preferences goes through here; once full is set, each write throws the
    // ENOSPC error a full volume gives, carrying the file's path.
    options.writeFile = [&full](const std::string& file, std::string_view contents) {
        if (full) throw tessik::FsError::posix(ENOSPC, file);
        tessik::writeFileAtomically(file, contents);
    };
    auto preferences = std::make_shared<JsonPreferencesStore>(path, options);
    AppModel model(harness.services(), preferences, harness.fakes.platform());
    // Saved while the volume has room, so off is both stored and in force, with no banner.
    model.fileActions().setReviewOnlyMode(false);
    preferences->flush();
    drainEvents();
    EXPECT_FALSE(model.reviewOnlyMode());
    EXPECT_FALSE(model.errorMessage());

    // Three switches ending at on, all on a full volume; none can be saved, so the stored value
    // stays off.
    full = true;
    model.fileActions().setReviewOnlyMode(true);
    model.fileActions().setReviewOnlyMode(false);
    model.fileActions().setReviewOnlyMode(true);
    preferences->flush();
    // The save failure is reported through the event loop, so events run until the banner appears.
    processEventsUntil([&] { return model.errorMessage().has_value(); });
    // What is stored (off) is what is in force, and the banner says the switch failed.
    EXPECT_FALSE(model.reviewOnlyMode());
    EXPECT_EQ(preferences->boolValue(QString::fromLatin1(AppModel::reviewOnlyModeKey)), false);
    EXPECT_EQ(model.errorMessage(),
              QStringLiteral("Varneth could not save that setting (No space left on device: %1). Nothing was changed.")
                  .arg(QString::fromStdString(path)));
    EXPECT_FALSE(model.lastActionMessage());
    // A second store over the same path reads the file afresh, showing the disk holds off as well.
    EXPECT_EQ(JsonPreferencesStore(path).boolValue(QString::fromLatin1(AppModel::reviewOnlyModeKey)), false);

    // From Review Only on, enabling Trash actions on a full volume keeps it on.
    full = false;
    // Review-only is saved as on while there is room, and the banner is cleared so the next
    // failure is seen on its own.
    model.fileActions().setReviewOnlyMode(true);
    preferences->flush();
    drainEvents();
    stage(model).setErrorMessage(std::nullopt);
    full = true;
    model.fileActions().setReviewOnlyMode(false);
    preferences->flush();
    processEventsUntil([&] { return model.errorMessage().has_value(); });
    // Switching off could not be saved, so review-only stays on and no success message is shown.
    EXPECT_TRUE(model.reviewOnlyMode());
    EXPECT_FALSE(model.lastActionMessage());
}

}  // namespace
}  // namespace varneth::test
