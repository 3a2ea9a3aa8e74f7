/*
 * Runs PatrolCoordinator::patrol over a temporary realm folder, with snapshots kept in a JSON file
 * under a second temporary folder. A patrol walks the realm with the scanner and compares the
 * result with the newest stored snapshot to get deltas and findings. It then saves the new
 * snapshot, and the store keeps a bounded number of them. The tests follow that path across two
 * patrols. They check that failed or stopped patrols leave the file as it was, that the caller's
 * date is the patrol's date, that the store's lock covers only the write, and that progress
 * reaches the caller.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <fstream>
#include <future>
#include <stop_token>

#include "foundation/errors.h"
#include "foundation/file_url.h"
#include "platform/realm_root.h"
#include "review/patrol_coordinator.h"
#include "review/patrol_progress.h"
#include "review/realm_insights.h"
#include "scan/metadata_reader.h"
#include "support/temp_dir.h"

using namespace tessik;

namespace {

// Gives file contents of n copies of c; the tests depend on sizes, so the filler character only
// keeps files apart when read.
std::string bytes(size_t n, char c = 'x') { return std::string(n, c); }

// Sets both access and modification times to the date's whole second. This lets a file look old
// without waiting. A failure aborts only this helper, so callers continue after it.
void setModified(const std::string& path, Date date) {
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = time_t(date.unixTime());
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Dates read back from the store file lack their fraction of a second, so the expected snapshot
// for a reread is built through this.
Date wholeSecond(Date d) { return Date(std::floor(d.timeIntervalSinceReferenceDate())); }

// Returns null when no entry has the path, so callers can ASSERT on it before dereferencing.
const SnapshotEntry* entryAt(const ScanSnapshot& s, std::string_view path) {
    auto it = std::find_if(s.entries.begin(), s.entries.end(), [&](const SnapshotEntry& e) { return e.relativePath() == path; });
    return it == s.entries.end() ? nullptr : &*it;
}

// Sorting lets the tests compare findings as a set; where order matters, the test checks the
// unsorted list directly.
std::vector<std::string> ids(const std::vector<ReviewFinding>& findings) {
    std::vector<std::string> out;
    for (const auto& f : findings) out.push_back(f.id);
    std::sort(out.begin(), out.end());
    return out;
}

// Each test gets empty realm and data folders. The store file's folder does not exist until a save
// makes it, so a patrol that stores nothing leaves no file to open.
class PatrolCoordinatorTest : public ::testing::Test {
protected:
    test::TempDir realmDir;
    test::TempDir dataDir;
    FileUrl root = FileUrl::fromPath(realmDir.path(), true).standardized();
    std::string storePath = dataDir / "Varneth/snapshots.json";
    SnapshotStore store{FileUrl::fromPath(storePath)};
    SnapshotScanner scanner{MetadataReader::entries, 1};

    // Uses the wall clock as the patrol date and the root unheld; tests that need their own date
    // or store call PatrolCoordinator::patrol directly.
    PatrolResult patrol(const SnapshotScanner::Progress& progress = {}, std::stop_token stop = {}) {
        return PatrolCoordinator::patrol(platform::RealmRoot::unheld(root), scanner, store, progress, Date::now(),
                                         stop);
    }
};

}  // namespace

// Two patrols of a real folder with changes in between: the deltas, the four
// kinds of finding, the stored file and the heavy items the model asks for.
TEST_F(PatrolCoordinatorTest, TwoPatrolsOfARealFolder) {
    // Sixty days back puts the installer well past the age that makes it an oldInstaller finding,
    // so it is found on the very first patrol.
    const Date longAgo = Date::now().addingTimeInterval(-60 * 86400.0);
    realmDir.writeFile("Downloads/report.pdf", bytes(12000, 'r'));
    realmDir.writeFile("logs/app.log", bytes(5000, 'l'));
    setModified(realmDir.writeFile("Installers/Setup.dmg", bytes(9000, 'i')), longAgo);
    // Only the outer node_modules becomes a regenerableCache finding; the nested one inside it
    // gives none of its own.
    realmDir.writeFile("web/node_modules/pkg/index.js", bytes(3000, 'j'));
    realmDir.writeFile("web/node_modules/pkg/node_modules/dep/a.js", bytes(3000, 'k'));
    realmDir.writeFile("notes.txt", "hello");

    // With no prior snapshot there are no deltas, yet findings that need only one snapshot (the
    // old installer, the cache) are already reported.
    auto first = patrol();
    EXPECT_FALSE(first.priorSnapshot);
    EXPECT_TRUE(first.deltas.empty());
    EXPECT_EQ(ids(first.findings), (std::vector<std::string>{"oldInstaller:Installers/Setup.dmg", "regenerableCache:web/node_modules"}));
    ASSERT_EQ(store.snapshots(root.path()).size(), 1u);

    // Between patrols the log grows from 5000 to 3,000,000 bytes, a " (1)" copy appears beside
    // report.pdf, and notes.txt is removed: one change for each delta kind checked below.
    realmDir.writeFile("logs/app.log", bytes(3'000'000, 'l'));
    realmDir.writeFile("Downloads/report (1).pdf", bytes(12000, 'r'));
    ASSERT_EQ(::unlink((realmDir / "notes.txt").c_str()), 0);

    std::vector<PatrolProgress> reports;
    auto second = patrol([&](int64_t seen, const std::string& folder) { reports.push_back({seen, folder}); });
    ASSERT_TRUE(second.priorSnapshot);
    // snapshots() lists the oldest first, so even after the second save its front is the first
    // patrol's snapshot, the one the second patrol compared against.
    EXPECT_EQ(*second.priorSnapshot, *store.snapshots(root.path()).front());
    EXPECT_EQ(second.priorSnapshot->id, first.snapshot->id);
    ASSERT_FALSE(reports.empty());

    const SnapshotEntry* log = entryAt(*second.snapshot, "logs/app.log");
    const SnapshotEntry* copy = entryAt(*second.snapshot, "Downloads/report (1).pdf");
    ASSERT_TRUE(log && copy);
    auto deltaFor = [&](std::string_view path) -> const SnapshotDelta* {
        for (const auto& d : second.deltas)
            if (d.relativePath == path) return &d;
        return nullptr;
    };
    ASSERT_TRUE(deltaFor("logs/app.log"));
    EXPECT_EQ(deltaFor("logs/app.log")->change, SnapshotDelta::Change::grown);
    EXPECT_EQ(deltaFor("logs/app.log")->currentBytes, log->allocatedSize);
    ASSERT_TRUE(deltaFor("Downloads/report (1).pdf"));
    EXPECT_EQ(deltaFor("Downloads/report (1).pdf")->change, SnapshotDelta::Change::new_);
    ASSERT_TRUE(deltaFor("notes.txt"));
    EXPECT_EQ(deltaFor("notes.txt")->change, SnapshotDelta::Change::removed);
    // Folders get deltas too: logs grows along with the file inside it.
    ASSERT_TRUE(deltaFor("logs"));
    EXPECT_EQ(deltaFor("logs")->change, SnapshotDelta::Change::grown);

    EXPECT_EQ(ids(second.findings), (std::vector<std::string>{"duplicateDownload:Downloads/report (1).pdf",
                                                              "oldInstaller:Installers/Setup.dmg",
                                                              "rapidGrowth:logs/app.log",
                                                              "regenerableCache:web/node_modules"}));
    // The unsorted list starts with the growth finding. Its url is the realm root joined with the
    // relative path, and its byteDelta equals the delta's byteChange.
    EXPECT_EQ(second.findings.front().id, "rapidGrowth:logs/app.log");
    EXPECT_EQ(second.findings.front().url, root.appending("logs/app.log"));
    EXPECT_EQ(second.findings.front().byteDelta, deltaFor("logs/app.log")->byteChange());

    // The file holds both patrols; a fresh store reads them back, the newest
    // equal to the result but for the fraction of its capture second.
    SnapshotStore reread{FileUrl::fromPath(storePath)};
    auto stored = reread.snapshots(root.path());
    ASSERT_EQ(stored.size(), 2u);
    // Only capturedAt and each entry's optional modifiedAt lose their fraction; every other field
    // must come back exactly.
    ScanSnapshot expected = *second.snapshot;
    expected.capturedAt = wholeSecond(expected.capturedAt);
    for (auto& e : expected.entries)
        if (e.modifiedAt) e.modifiedAt = wholeSecond(*e.modifiedAt);
    EXPECT_EQ(*stored.back(), expected);
    std::ifstream file(storePath);
    std::string text((std::istreambuf_iterator<char>(file)), {});
    // rfind at position 0 checks a prefix: the file opens directly with schemaVersion 1, with no
    // whitespace before it.
    EXPECT_EQ(text.rfind("{\"schemaVersion\":1", 0), 0u) << text.substr(0, 80);

    // Given the prior snapshot, heavy items carry the change since then. The logs folder, holding
    // the 3 MB log, comes first.
    auto heavy = RealmInsights::heavyItems(*second.snapshot, second.priorSnapshot.get(), RealmInsights::heavyItemLimit);
    ASSERT_FALSE(heavy.empty());
    EXPECT_EQ(heavy.front().relativePath, "logs");
    EXPECT_EQ(heavy.front().byteDeltaSincePrevious, deltaFor("logs")->byteChange());
}

// Nine patrols, each growing f by 5000 bytes so every patrol after the first has a delta for it.
// The store keeps the eight newest, so the first patrol's id, ids[0], is dropped.
TEST_F(PatrolCoordinatorTest, ComparesWithTheNewestAndKeepsEight) {
    realmDir.writeFile("f", bytes(10));
    std::vector<Uuid> ids;
    for (int i = 0; i < 9; ++i) {
        realmDir.writeFile("f", bytes(size_t(5000 * (i + 1))));
        auto result = patrol();
        if (i == 0) {
            EXPECT_FALSE(result.priorSnapshot);
        } else {
            ASSERT_TRUE(result.priorSnapshot);
            EXPECT_EQ(result.priorSnapshot->id, ids.back());
            ASSERT_FALSE(result.deltas.empty());
            // The delta's previous size is the size from the snapshot just before, not from an
            // older one.
            EXPECT_EQ(result.deltas.front().previousBytes, entryAt(*result.priorSnapshot, "f")->allocatedSize);
        }
        ids.push_back(result.snapshot->id);
    }
    auto stored = store.snapshots(root.path());
    ASSERT_EQ(stored.size(), 8u);
    // Oldest first after trimming: ids[1] through ids[8].
    EXPECT_EQ(stored.front()->id, ids[1]);
    EXPECT_EQ(stored.back()->id, ids[8]);
}

TEST_F(PatrolCoordinatorTest, CorruptStoreFailsBeforeTheWalk) {
    realmDir.writeFile("f", "x");
    // The store has not yet made its folder, so the test makes it in order to plant a file the
    // store cannot accept: schemaVersion 2.
    ASSERT_EQ(::mkdir((dataDir / "Varneth").c_str(), 0700), 0);
    std::ofstream(storePath) << "{\"schemaVersion\":2,\"snapshots\":[]}";
    int calls = 0;
    try {
        patrol([&](int64_t, const std::string&) { ++calls; });
        FAIL() << "no error";
    } catch (const SnapshotStoreException& e) {
        EXPECT_EQ(e.error(), SnapshotStoreError::corruptStore);
    }
    // No progress call shows the store was read, and rejected, before the walk began.
    EXPECT_EQ(calls, 0);
    std::ifstream in(storePath);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    // The rejected file is left byte for byte as it was, not overwritten with a fresh store.
    EXPECT_EQ(text, "{\"schemaVersion\":2,\"snapshots\":[]}");
}

TEST_F(PatrolCoordinatorTest, UnreadableRootStoresNothing) {
    // The root is a child folder that does not exist. The walk throws FsError, and neither a
    // snapshot nor the store file is written.
    root = root.appending("missing", true);
    EXPECT_THROW(patrol(), FsError);
    EXPECT_TRUE(store.snapshots(root.path()).empty());
    EXPECT_FALSE(std::ifstream(storePath).good());
}

// A stop at any moment before the save ends the patrol with nothing stored:
// before the call, during the walk, or after the walk's last folder (when
// only the coordinator itself can notice it).
TEST_F(PatrolCoordinatorTest, StopBeforeTheSaveStoresNothing) {
    // An empty stopAfterFolder matches the root's own progress report, which names the folder "".
    // With a/b/c still to walk, that stop lands mid-walk. With only d and e, the root is the last
    // folder, so the stop comes after the walk.
    struct Case {
        const char* name;
        std::vector<std::string> files;
        bool stopAtOnce;
        std::string stopAfterFolder;
    } cases[] = {
        {"before the call", {"a/b/c", "d"}, true, ""},
        {"during the walk", {"a/b/c", "d"}, false, ""},
        {"after the last folder", {"d", "e"}, false, ""},
    };
    for (const auto& c : cases) {
        test::TempDir realm;
        for (const auto& f : c.files) realm.writeFile(f, "x");
        std::stop_source source;
        if (c.stopAtOnce) source.request_stop();
        auto progress = [&](int64_t, const std::string& folder) {
            if (folder == c.stopAfterFolder) source.request_stop();
        };
        FileUrl realmRoot = FileUrl::fromPath(realm.path(), true).standardized();
        // Every case ends in Cancelled rather than a partial result.
        EXPECT_THROW(PatrolCoordinator::patrol(platform::RealmRoot::unheld(realmRoot), scanner, store, progress,
                                               Date::now(), source.get_token()),
                     Cancelled)
            << c.name;
        EXPECT_TRUE(store.snapshots(realmRoot.path()).empty()) << c.name;
    }
    // Across all three cases the store file is never created.
    EXPECT_FALSE(std::ifstream(storePath).good());
}

// The patrol's date comes from the caller: the snapshot is captured at it and
// the age of what it finds is judged at it.
TEST_F(PatrolCoordinatorTest, TheCallersDateIsThePatrolsDate) {
    const Date modified = Date::fromUnix(1'600'000'000);
    setModified(realmDir.writeFile("Installers/Setup.dmg", bytes(9000, 'i')), modified);
    struct Case {
        double daysLater;
        size_t findings;
    };
    // Both dates are measured from the same file, so judged against the wall clock both would see
    // one age. One finding at 60 days and none at 10 shows age is judged at the passed date.
    for (const Case& c : std::vector<Case>{{10, 0}, {60, 1}}) {
        const Date now = modified.addingTimeInterval(c.daysLater * 86400.0);
        // The store keeps the first case's snapshot, so the second case has a prior; that changes
        // its deltas, not the installer finding.
        PatrolResult result = PatrolCoordinator::patrol(platform::RealmRoot::unheld(root), scanner, store, {}, now);
        // The result keeps the exact date passed in; only the stored copy loses the fraction of a
        // second.
        EXPECT_EQ(result.snapshot->capturedAt, now) << c.daysLater;
        EXPECT_EQ(result.findings.size(), c.findings) << c.daysLater;
    }
}

// The walk runs without the store's lock, so history loads can read meanwhile;
// a failed write passes its error on and leaves the lock free.
TEST_F(PatrolCoordinatorTest, LockIsHeldOnlyAroundTheWrite) {
    realmDir.writeFile("f", "x");
    // A read from another thread; one that waits on a held lock never returns.
    auto readsMeanwhile = [&](SnapshotStore& from) {
        // The read runs on its own thread, so a read blocked by a held lock shows up as a timeout
        // here rather than as a failure inside the callback.
        auto read = std::async(std::launch::async, [&] { return from.newestSnapshots(root.path(), 1).size(); });
        return read.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    };
    bool readDuringWalk = false;
    patrol([&](int64_t, const std::string&) {
        // Only the first report triggers a read. Because it runs inside the progress callback, it
        // happens while the walk is under way.
        if (!readDuringWalk) readDuringWalk = readsMeanwhile(store);
    });
    EXPECT_TRUE(readDuringWalk);

    std::ifstream before(storePath);
    std::string saved((std::istreambuf_iterator<char>(before)), {});
    SnapshotStore::Options options;
    // Every rename the store attempts fails with EIO, so the save cannot put its new file in
    // place.
    options.renameFunction = [](int, const char*, const char*) {
        errno = EIO;
        return -1;
    };
    SnapshotStore failing{FileUrl::fromPath(storePath), options};
    // The rename error leaves the patrol as an exception; afterwards a read still completes, so
    // the lock was released, and the file holds what the first patrol saved.
    EXPECT_ANY_THROW(PatrolCoordinator::patrol(platform::RealmRoot::unheld(root), scanner, failing, {}, Date::now()));
    EXPECT_TRUE(readsMeanwhile(failing));
    std::ifstream after(storePath);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after)), {}), saved);
}

TEST_F(PatrolCoordinatorTest, ProgressReachesTheCallerAsTheScannerGivesIt) {
    realmDir.writeFile("x/y", "1");
    std::vector<PatrolProgress> reports;
    auto result = patrol([&](int64_t seen, const std::string& folder) { reports.push_back({seen, folder}); });
    // The first report is always due: the root, after its one item.
    ASSERT_FALSE(reports.empty());
    // The root folder is reported first, with one item seen, "x". The snapshot holds two entries,
    // x and x/y, and the root itself is not an entry.
    EXPECT_EQ(reports.front(), (PatrolProgress{1, ""}));
    EXPECT_EQ(result.snapshot->entries.size(), 2u);
}
