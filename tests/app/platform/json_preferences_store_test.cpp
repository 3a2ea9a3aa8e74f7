/*
 * Tests the JSON preferences store against real files in a temporary folder. Values written
 * through one store are read back by a second store on the same path. Damaged, oversized,
 * unreadable or wrongly typed content is checked for what reads as absent, what is logged, and
 * whether the file is set aside or left untouched. Each store is built from the fixture's options,
 * which share one recording log and a fixed clock.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include <QJsonArray>
#include <QJsonObject>
#include <QSignalSpy>

#include "foundation/atomic_file.h"
#include "platform/json_preferences_store.h"
#include "support/app/fake_platform.h"
#include "support/scoped_env.h"
#include "support/temp_dir.h"

namespace varneth::test {
namespace {

// The mask 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type
// bits. A failed stat is reported with its path and then yields 0 from the zeroed struct.
mode_t modeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// Returns bare file names, not paths. rfind at position 0 is a prefix test, so a name holding that
// text further in does not count.
std::vector<std::string> asideFiles(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::string name = entry.path().filename().string();
        if (name.rfind("preferences.json.corrupt-", 0) == 0) names.push_back(name);
    }
    return names;
}

// Every test gets a fresh folder. Because options() copies the current log pointer, a test that
// replaces `log` only affects stores built afterwards.
class JsonPreferences : public ::testing::Test {
protected:
    std::string path() const { return dir / "config/Varneth/preferences.json"; }
    JsonPreferencesStore::Options options() const {
        JsonPreferencesStore::Options options;
        options.log = log;
        options.now = [] { return tessik::Date(800'000'000); };
        return options;
    }

    tessik::test::TempDir dir;
    std::shared_ptr<RecordingSystemLog> log = std::make_shared<RecordingSystemLog>();
};

// The store is destroyed before the checks on modes and contents, so the second store reads what
// the first one left on disk.
TEST_F(JsonPreferences, ValuesKeepTheirTypesAndExactKeysAcrossRuns) {
    {
        JsonPreferencesStore store(path(), options());
        QSignalSpy spy(&store, &PreferencesStore::valueChanged);
        store.setBool(QStringLiteral("Varneth.reviewOnlyMode"), false);
        store.setString(QStringLiteral("cadence.ABC"), QStringLiteral("daily"));
        // These two keys differ only by a trailing slash, and the reload shows both survive as
        // separate keys, one holding an array and one an object.
        store.setValue(QStringLiteral("realmRules./a/"), QJsonArray{1, 2});
        store.setValue(QStringLiteral("realmRules./a"), QJsonObject{{QStringLiteral("pdf"), QStringLiteral("Papers")}});
        store.setString(QStringLiteral("gone"), QStringLiteral("x"));
        store.remove(QStringLiteral("gone"));
        // There are five setters plus the remove of an existing key, giving six signals. at(1) is
        // the second emission, so signals follow call order and carry the key first.
        ASSERT_EQ(spy.count(), 6);
        EXPECT_EQ(spy.at(1).at(0).toString(), QStringLiteral("cadence.ABC"));
    }
    // The fixture made neither the file nor its folder, so the store created both with these
    // modes.
    EXPECT_EQ(modeOf(path()), 0600u);
    EXPECT_EQ(modeOf(dir / "config/Varneth"), 0700u);

    JsonPreferencesStore again(path(), options());
    EXPECT_EQ(again.boolValue(QStringLiteral("Varneth.reviewOnlyMode")), false);
    EXPECT_EQ(again.stringValue(QStringLiteral("cadence.ABC")), QStringLiteral("daily"));
    EXPECT_EQ(again.value(QStringLiteral("realmRules./a/")), QJsonValue(QJsonArray{1, 2}));
    EXPECT_TRUE(again.value(QStringLiteral("realmRules./a"))->isObject());
    // The removed key is also absent after a reload, so the removal reached the disk.
    EXPECT_FALSE(again.value(QStringLiteral("gone")));
    EXPECT_FALSE(again.loadProblem());
    EXPECT_TRUE(log->lines().empty());
}

// A string "false" read as a bool and true read as a string both give nullopt, while value() still
// returns the raw entry. A type mismatch is not damage, so nothing is set aside.
TEST_F(JsonPreferences, AValueOfTheWrongTypeReadsAsAbsentAndTheFileStays) {
    dir.writeFile("config/Varneth/preferences.json",
                  R"({"Varneth.reviewOnlyMode": "false", "paletteTheme": true, "other": 1})");
    JsonPreferencesStore store(path(), options());
    EXPECT_EQ(store.boolValue(QStringLiteral("Varneth.reviewOnlyMode")), std::nullopt);
    EXPECT_EQ(store.stringValue(QStringLiteral("paletteTheme")), std::nullopt);
    EXPECT_TRUE(store.value(QStringLiteral("other")));
    EXPECT_TRUE(asideFiles(dir / "config/Varneth").empty());
}

TEST_F(JsonPreferences, ADamagedFileIsSetAsideAndAFreshOneWritten) {
    // Each case starts from a clean config folder so exactly one aside copy can be counted.
    const char* damaged[] = {"{\"Varneth.reviewOnlyMode\": fal", "[true]", "\xff\xfe{}", ""};
    for (const char* contents : damaged) {
        SCOPED_TRACE(contents);
        tessik::test::removeTree(dir / "config");
        dir.writeFile("config/Varneth/preferences.json", contents);
        {
            JsonPreferencesStore store(path(), options());
            EXPECT_FALSE(store.value(QStringLiteral("Varneth.reviewOnlyMode")));
            // loadProblem stays false here because it marks a read that failed, whereas damage is
            // handled by setting the file aside.
            EXPECT_FALSE(store.loadProblem());
            store.setBool(QStringLiteral("Varneth.reviewOnlyMode"), true);
        }
        auto aside = asideFiles(dir / "config/Varneth");
        ASSERT_EQ(aside.size(), 1u);
        // The aside copy keeps the damaged bytes exactly, and a fresh store reads true, so a new
        // file was written after the copy was made.
        EXPECT_EQ(tessik::readWholeFile(dir / ("config/Varneth/" + aside[0])), contents);
        EXPECT_EQ(JsonPreferencesStore(path(), options()).boolValue(QStringLiteral("Varneth.reviewOnlyMode")), true);
    }
    // The log is not replaced between cases, so lines pile up and only the first one's prefix is
    // checked.
    ASSERT_FALSE(log->lines().empty());
    EXPECT_EQ(log->lines()[0].rfind("Tessik: the preferences file was damaged", 0), 0u);
}

// Valid JSON, but a number too large for any setting: that one setting is left
// out, every other one is kept, and nothing is set aside.
TEST_F(JsonPreferences, ANumberTooLargeToReadCostsOnlyItsOwnSetting) {
    // The value 10^400 lies beyond the largest double, about 1.8e308.
    const std::string huge = "1" + std::string(400, '0');
    const struct {
        const char* what;
        std::string contents;
        QStringList skipped;
    } cases[] = {
        {"a cadence", R"({"appTheme": "dark", "cadence.ABC": )" + huge + R"(, "Varneth.reviewOnlyMode": false})",
         {QStringLiteral("cadence.ABC")}},
        {"an exponent", R"({"count": -1e400, "appTheme": "dark", "Varneth.reviewOnlyMode": false})",
         {QStringLiteral("count")}},
        {"deep in a value, beside strings that look like numbers",
         R"({"realmRules.\"1e400\"": [{"n": 1e999, "s": "1e999"}], "appTheme": "dark",)"
         R"( "Varneth.reviewOnlyMode": false, "ok": [1.5, "a\\"]})",
         {QStringLiteral("realmRules.\"1e400\"")}},
    };
    // A fresh log per case makes the line count equal the number of skipped keys, each line naming
    // its key.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        tessik::test::removeTree(dir / "config");
        log = std::make_shared<RecordingSystemLog>();
        dir.writeFile("config/Varneth/preferences.json", c.contents);
        JsonPreferencesStore store(path(), options());
        EXPECT_FALSE(store.loadProblem());
        EXPECT_EQ(store.stringValue(QStringLiteral("appTheme")), QStringLiteral("dark"));
        EXPECT_EQ(store.boolValue(QStringLiteral("Varneth.reviewOnlyMode")), false);
        for (const QString& key : c.skipped) EXPECT_FALSE(store.value(key)) << key.toStdString();
        EXPECT_TRUE(asideFiles(dir / "config/Varneth").empty());
        ASSERT_EQ(log->lines().size(), size_t(c.skipped.size()));
        EXPECT_NE(log->lines()[0].find(c.skipped[0].toStdString()), std::string::npos) << log->lines()[0];
    }
    // A number too large where no setting holds it leaves no setting to keep,
    // and a number that is not JSON is no number: both are damage.
    for (const char* damaged : {"1e400", R"({"a": -, "appTheme": "dark"})", R"({"a": 1e400, "b": 01})"}) {
        SCOPED_TRACE(damaged);
        tessik::test::removeTree(dir / "config");
        dir.writeFile("config/Varneth/preferences.json", damaged);
        JsonPreferencesStore store(path(), options());
        EXPECT_FALSE(store.value(QStringLiteral("appTheme")));
        EXPECT_EQ(asideFiles(dir / "config/Varneth").size(), 1u);
    }
}

TEST_F(JsonPreferences, AFileThatCannotBeReadIsLeftInPlaceAndNotOverwritten) {
    const std::string original = R"({"appTheme": "dark"})";
    dir.writeFile("config/Varneth/preferences.json", original);
    JsonPreferencesStore::Options tiny = options();
    // The 20-byte file exceeds this 4-byte limit.
    tiny.maxFileBytes = 4;  // too large to read counts as a read failure
    {
        JsonPreferencesStore store(path(), tiny);
        ASSERT_TRUE(store.loadProblem());
        // After a failed read the new value lives in memory only: on destruction the file keeps
        // its original bytes, nothing is set aside, and one line is logged.
        store.setString(QStringLiteral("appTheme"), QStringLiteral("light"));
        EXPECT_EQ(store.stringValue(QStringLiteral("appTheme")), QStringLiteral("light"));
    }
    EXPECT_EQ(tessik::readWholeFile(path()), original);
    EXPECT_TRUE(asideFiles(dir / "config/Varneth").empty());
    EXPECT_EQ(log->lines().size(), 1u);
}

TEST_F(JsonPreferences, ManyQuickChangesEndWithTheNewestOnDisk) {
    {
        JsonPreferencesStore store(path(), options());
        for (int i = 0; i < 200; ++i) store.setValue(QStringLiteral("count"), i);
        // flush puts the last of the 200 values on disk while the first store still lives, so a
        // second store reads 199.
        store.flush();
        EXPECT_EQ(JsonPreferencesStore(path(), options()).value(QStringLiteral("count")), QJsonValue(199));
    }
}

TEST_F(JsonPreferences, TheDefaultPathFollowsXdgConfigHome) {
    tessik::test::ScopedEnv config("XDG_CONFIG_HOME", dir / "cfg");
    EXPECT_EQ(JsonPreferencesStore::defaultPath(), dir / "cfg/Varneth/preferences.json");
    // A relative XDG_CONFIG_HOME is ignored in favour of HOME/.config, and this inner ScopedEnv
    // overrides the outer one for the same variable.
    tessik::test::ScopedEnv relative("XDG_CONFIG_HOME", "relative/path");
    tessik::test::ScopedEnv home("HOME", dir / "home");
    EXPECT_EQ(JsonPreferencesStore::defaultPath(), dir / "home/.config/Varneth/preferences.json");
}

}  // namespace
}  // namespace varneth::test
