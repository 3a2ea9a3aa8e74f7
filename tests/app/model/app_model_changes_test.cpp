/*
 * Checks how the model chooses and orders the rows of the Changes list from snapshot deltas: only
 * top-level paths count, only the first eight of them in the core's order are kept, and these are
 * then sorted with growth before losses. Items trashed while the app runs become removed rows
 * after the changed ones. Deltas go straight into a ModelHarness model through stage(), with no
 * scan. The sort's tie-breaking and the helpers that pick top-level snapshot entries and drop
 * excluded paths are tested directly.
 */
#include <gtest/gtest.h>

#include "model/app_model.h"
#include "model/app_model_stager.h"
#include "model/delta_rows.h"
#include "scan/file_kind.h"
#include "snapshots/scan_snapshot.h"
#include "snapshots/snapshot_delta.h"
#include "support/app/model_harness.h"

namespace varneth::test {
namespace {

using Change = tessik::SnapshotDelta::Change;

// Picks the change from the byte counts. A previous size of 0 is new_, a current size of 0 is
// removed, a rise is grown, and anything else is shrunk, so 500→500 counts as shrunk.
tessik::SnapshotDelta delta(std::string path, int64_t previous, int64_t current) {
    Change change = previous == 0 ? Change::new_ : current == 0 ? Change::removed : current > previous ? Change::grown
                                                                                                       : Change::shrunk;
    return {std::move(path), change, previous, current};
}

std::vector<std::string> pathsOf(const std::vector<tessik::SnapshotDelta>& rows) {
    std::vector<std::string> paths;
    for (const auto& row : rows) paths.push_back(row.relativePath);
    return paths;
}

class AppModelChanges : public ::testing::Test {
protected:
    AppModel& model() { return harness.model(); }
    ModelHarness harness;
};

TEST_F(AppModelChanges, OnlyTheFirstEightTopLevelChangesShowSortedGrowthFirst) {
    // The core's order; the list keeps the first eight top-level ones, then re-sorts them.
    std::vector<tessik::SnapshotDelta> deltas;
    // Odd i grows by i×100 and even i shrinks by i×100, so t7 (+700) leads the gains and t8 (−800)
    // leads the losses. t10 ends at 0 and is a removal, but it is past the eighth top-level row.
    for (int i = 1; i <= 10; ++i) deltas.push_back(delta("t" + std::to_string(i), 1000, 1000 + i * (i % 2 ? 100 : -100)));
    // This row sits among the first entries but below the top level, so it neither shows nor takes
    // one of the eight places.
    deltas.insert(deltas.begin() + 2, delta("t1/deep", 0, 1'000'000));
    stage(model()).setDeltas(deltas);
    EXPECT_EQ(pathsOf(model().visibleDeltas()),
              (std::vector<std::string>{"t7", "t5", "t3", "t1", "t8", "t6", "t4", "t2"}));
}

TEST_F(AppModelChanges, TrashedItemsShowAsRemovedRowsAndLeaveTheirChangedRow) {
    std::vector<tessik::SnapshotDelta> deltas;
    for (int i = 1; i <= 9; ++i) deltas.push_back(delta("d" + std::to_string(i), 0, i * 1000));
    stage(model()).setDeltas(deltas);
    // d3 was among the first eight; d9 was not; "x/y" is below the top level.
    stage(model()).setLiveRemovedBytesByPath({{"d3", 3000}, {"d9", 9000}, {"x/y", 50}});
    const auto rows = model().visibleDeltas();
    // d3's changed row is dropped in favour of its removed row. Removed rows follow the changed
    // ones, here largest first, and x/y shows even though it is below the top level.
    EXPECT_EQ(pathsOf(rows), (std::vector<std::string>{"d8", "d7", "d6", "d5", "d4", "d2", "d1", "d9", "d3", "x/y"}));
    EXPECT_EQ(rows[7], (tessik::SnapshotDelta{"d9", Change::removed, 9000, 0}));
}

TEST_F(AppModelChanges, TiesGoByNameWithDigitRunsByValueAndNoChangeSortsWithTheLosses) {
    std::vector<tessik::SnapshotDelta> rows = {delta("same", 500, 500), delta("file10", 100, 200),
                                               delta("shrunk", 500, 400), delta("file2", 100, 200),
                                               delta("File3", 300, 400)};
    varneth::sortDeltaRows(rows);
    // file2, File3 and file10 tie at +100, so they go by name, ignoring case and comparing digit
    // runs as numbers. shrunk (−100) comes before same (0).
    EXPECT_EQ(pathsOf(rows), (std::vector<std::string>{"file2", "File3", "file10", "shrunk", "same"}));
}

TEST_F(AppModelChanges, TopLevelEntriesAndExcludedPaths) {
    EXPECT_TRUE(model().visibleDeltas().empty());
    auto snapshot = std::make_shared<tessik::ScanSnapshot>();
    for (auto [path, bytes] : {std::pair<const char*, int64_t>{"a", 4000}, {"a/b", 3000}, {"a/b/c", 3000}, {"d", 500}}) {
        snapshot->entries.emplace_back(path, bytes, std::nullopt, tessik::FileKind::other, false);
    }
    EXPECT_EQ(varneth::topLevelEntries(*snapshot), (std::vector<size_t>{0, 3}));
    EXPECT_EQ(pathsOf(varneth::deltasExcludingPaths({delta("a", 0, 1), delta("b", 0, 1)}, {"a"})),
              std::vector<std::string>{"b"});
}

}  // namespace
}  // namespace varneth::test
