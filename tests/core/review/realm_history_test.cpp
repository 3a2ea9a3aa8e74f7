/*
 * Tests RealmHistoryLoader, which builds a realm's history from the two newest stored snapshots:
 * those snapshots, the deltas between them, findings judged at the caller's date, and heavy items.
 * A realm never patrolled, a store that cannot be read and snapshots that cannot be compared all
 * give the same empty history. loadReporting returns that history along with the store's error, if
 * there was one.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

#include "foundation/atomic_file.h"
#include "review/realm_history_loader.h"
#include "support/temp_dir.h"

using namespace tessik;

namespace {

// Builds a snapshot entry with no modification date unless one is given.
SnapshotEntry file(std::string path, int64_t size, FileKind kind = FileKind::other, std::optional<Date> modified = std::nullopt) {
    return {std::move(path), size, modified, kind, false};
}

// Each snapshot gets a fresh random id so the store keeps them as distinct.
ScanSnapshot snap(std::string root, double capturedUnix, std::vector<SnapshotEntry> entries, bool complete = true) {
    ScanSnapshot s;
    s.id = Uuid::random();
    s.rootPath = std::move(root);
    s.capturedAt = Date::fromUnix(capturedUnix);
    s.entries = std::move(entries);
    s.isComplete = complete;
    return s;
}

// Checks every field, so a partly filled history counts as not empty.
bool isEmpty(const RealmHistory& h) {
    return !h.previousSnapshot && !h.latestSnapshot && h.deltas.empty() && h.findings.empty() && h.heavyItems.empty();
}

class RealmHistoryTest : public ::testing::Test {
protected:
    test::TempDir dir;
    std::string storePath = dir / "data/snapshots.json";
    SnapshotStore store{FileUrl::fromPath(storePath)};
    // The realm path is never made on disk: loading reads only the store.
    FileUrl realm = FileUrl::fromPath("/home/me/realm", true);
    Date now = Date::now();
};

}  // namespace

TEST_F(RealmHistoryTest, NeverPatrolledIsEmpty) {
    // A snapshot of another root gives this realm nothing.
    store.save(snap("/elsewhere", 1'700'000'000, {file("a", 1)}));
    EXPECT_TRUE(isEmpty(RealmHistoryLoader::load(realm, store, now)));
}

TEST_F(RealmHistoryTest, OneSnapshotIsTheLatestWithNoChanges) {
    // A single snapshot still yields findings that need no comparison. "big (1)" beside "big"
    // becomes a duplicate, and both files are heavy items, with no delta since nothing came before
    // them.
    store.save(snap(realm.path(), 1'700'000'000, {file("big", 5000), file("big (1)", 5000)}));
    auto h = RealmHistoryLoader::load(realm, store, now);
    ASSERT_TRUE(h.latestSnapshot);
    EXPECT_FALSE(h.previousSnapshot);
    EXPECT_TRUE(h.deltas.empty());
    ASSERT_EQ(h.findings.size(), 1u);
    EXPECT_EQ(h.findings[0].id, "duplicateDownload:big (1)");
    ASSERT_EQ(h.heavyItems.size(), 2u);
    for (const auto& item : h.heavyItems) EXPECT_FALSE(item.byteDeltaSincePrevious);
}

TEST_F(RealmHistoryTest, UsesTheTwoNewestAndJudgesAgeAtLoading) {
    // Modified 31 days before the load: old now, though young when it was captured.
    const Date installerDate = Date::fromUnix(1'700'000'000);
    now = installerDate.addingTimeInterval(31 * 86400.0);
    // Three snapshots, but only the two newest are used. "gone", which exists only in the oldest,
    // gives no removed delta, and the one delta is a going from 100 to 250.
    store.save(snap(realm.path(), installerDate.unixTime() - 10, {file("a", 1), file("gone", 70)}));
    store.save(snap(realm.path(), installerDate.unixTime() + 10, {file("a", 100), file("Setup.deb", 3, FileKind::installer, installerDate)}));
    store.save(snap(realm.path(), installerDate.unixTime() + 20, {file("a", 250), file("Setup.deb", 3, FileKind::installer, installerDate)}));
    auto h = RealmHistoryLoader::load(realm, store, now);
    ASSERT_TRUE(h.latestSnapshot && h.previousSnapshot);
    EXPECT_EQ(h.latestSnapshot->entries[0].allocatedSize, 250);
    EXPECT_EQ(h.previousSnapshot->entries[0].allocatedSize, 100);
    EXPECT_EQ(h.deltas, (std::vector<SnapshotDelta>{{"a", SnapshotDelta::Change::grown, 100, 250}}));
    ASSERT_EQ(h.findings.size(), 2u);
    // Growth comes before the old installer; its byteDelta is 250 − 100 = 150.
    EXPECT_EQ(h.findings[0].id, "rapidGrowth:a");
    EXPECT_EQ(h.findings[0].byteDelta, 150);
    EXPECT_EQ(h.findings[1].id, "oldInstaller:Setup.deb");
    ASSERT_EQ(h.heavyItems.size(), 2u);
    EXPECT_EQ(h.heavyItems[0].byteDeltaSincePrevious, 150);
    // The installer was modified 20 seconds before the latest capture. Zero untouched days, while
    // the finding calls it old, shows heavy items count days only up to the capture.
    EXPECT_EQ(h.heavyItems[1].daysUntouched, 0);

    // The caller's date, not the wall clock's: two days earlier it was not old yet.
    h = RealmHistoryLoader::load(realm, store, installerDate.addingTimeInterval(29 * 86400.0));
    ASSERT_EQ(h.findings.size(), 1u);
    EXPECT_EQ(h.findings[0].id, "rapidGrowth:a");
}

TEST_F(RealmHistoryTest, CorruptStoreIsEmptyForEveryRealm) {
    store.save(snap(realm.path(), 1'700'000'000, {file("a", 1)}));
    // Malformed JSON after a successful save: both this realm and an unrelated path get the empty
    // history rather than an error.
    std::ofstream(storePath, std::ios::trunc) << "{\"schemaVersion\":1,\"snapshots\":[{]}";
    EXPECT_TRUE(isEmpty(RealmHistoryLoader::load(realm, store, now)));
    EXPECT_TRUE(isEmpty(RealmHistoryLoader::load(FileUrl::fromPath("/elsewhere"), store, now)));
}

TEST_F(RealmHistoryTest, SnapshotsThatCannotBeComparedGiveTheEmptyHistory) {
    store.save(snap(realm.path(), 1'700'000'000, {file("a", 1)}));
    store.save(snap(realm.path(), 1'700'000'100, {file("a", 2)}));
    // The store saves no incomplete snapshot; one written by other means is read as it stands.
    std::string text = readWholeFile(storePath);
    const std::string complete = "\"isComplete\":true";
    // rfind finds the last snapshot written in the file, and only that one is marked incomplete.
    const size_t last = text.rfind(complete);
    ASSERT_NE(last, std::string::npos);
    text.replace(last, complete.size(), "\"isComplete\":false");
    std::ofstream(storePath, std::ios::trunc) << text;
    // The store still reads both snapshots, so the empty history comes from the loader refusing to
    // compare them.
    ASSERT_EQ(store.snapshots(realm.path()).size(), 2u);
    EXPECT_TRUE(isEmpty(RealmHistoryLoader::load(realm, store, now)));
}

// Beside the empty history, the reason: none for a realm never patrolled or
// snapshots that cannot be compared, the store's own error when it could not be read.
TEST_F(RealmHistoryTest, ReportsWhyTheStoreCouldNotGiveAHistory) {
    // No store file yet: an empty history and no error.
    auto loaded = RealmHistoryLoader::loadReporting(realm, store, now);
    EXPECT_TRUE(isEmpty(loaded.history));
    EXPECT_FALSE(loaded.storeError) << "never patrolled";

    // The store has not saved anything yet, so its folder must be made before a damaged file can
    // be planted.
    createDirectories(dir / "data");
    std::ofstream(storePath) << "{not json";
    loaded = RealmHistoryLoader::loadReporting(realm, store, now);
    EXPECT_TRUE(isEmpty(loaded.history));
    ASSERT_TRUE(loaded.storeError);
    try {
        std::rethrow_exception(loaded.storeError);
    } catch (const SnapshotStoreException& e) {
        EXPECT_EQ(e.error(), SnapshotStoreError::corruptStore);
    } catch (...) {
        ADD_FAILURE() << "another error";
    }

    ::unlink(storePath.c_str());
    // A link pointing to itself cannot be opened. That is reported as a filesystem error, kept
    // apart from the corruptStore error of a damaged file.
    ASSERT_EQ(::symlink(storePath.c_str(), storePath.c_str()), 0);
    loaded = RealmHistoryLoader::loadReporting(realm, store, now);
    ASSERT_TRUE(loaded.storeError);
    EXPECT_THROW(std::rethrow_exception(loaded.storeError), FsError) << "unreadable, not damaged";
}
