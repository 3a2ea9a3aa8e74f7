/*
 * Tests RegionHerald: discoveries picks, from a patrol's deltas, the new folders that sit at the
 * top level of the snapshot, and announcement formats the message for one of them.
 */
#include <gtest/gtest.h>

#include "review/region_herald.h"

using namespace tessik;
using Change = SnapshotDelta::Change;

namespace {

// Builds a complete snapshot rooted at /r in which every entry has size 1 and no date, and has
// folder kind only when dir is true.
ScanSnapshot snapshotWith(std::vector<std::pair<std::string, bool>> items) {
    ScanSnapshot s;
    s.rootPath = "/r";
    s.isComplete = true;
    for (auto& [path, dir] : items) s.entries.push_back({path, 1, std::nullopt, dir ? FileKind::folder : FileKind::other, dir});
    return s;
}

}  // namespace

// Grown changes, files, nested folders and paths the snapshot doesn't list as folders are all
// skipped. The after size ranks the folders: of four, D at 10 is dropped. Equal sizes keep delta
// order, so Twin2 stays ahead of Twin1.
TEST(RegionHerald, PicksAtMostThreeNewTopLevelFoldersLargestFirst) {
    ScanSnapshot snap = snapshotWith({{"A", true}, {"B", true}, {"C", true}, {"D", true}, {"E", true}, {"E/deep", true},
                                      {"file.bin", false}, {"Grown", true}, {"Twin1", true}, {"Twin2", true}});
    struct Case { std::vector<SnapshotDelta> deltas; std::vector<DiscoveredRegion> expected; } cases[] = {
        {{}, {}},
        {{{"Grown", Change::grown, 1, 900}, {"file.bin", Change::new_, 0, 800}, {"E/deep", Change::new_, 0, 700}}, {}},
        // Was a folder once, but this snapshot does not list it as one.
        {{{"Gone", Change::new_, 0, 50}}, {}},
        {{{"A", Change::new_, 0, 10}, {"B", Change::new_, 0, 40}, {"C", Change::new_, 0, 30}, {"D", Change::new_, 0, 20}},
         {{"B", 40}, {"C", 30}, {"D", 20}}},
        {{{"Twin2", Change::new_, 0, 5}, {"Twin1", Change::new_, 0, 5}}, {{"Twin2", 5}, {"Twin1", 5}}},
    };
    for (auto& c : cases) EXPECT_EQ(RegionHerald::discoveries(c.deltas, snap), c.expected);
}

TEST(RegionHerald, Announcement) {
    EXPECT_EQ(RegionHerald::announcement({"Downloads", 12}, "2.1 GB"),
              "New region discovered, m'lord: Downloads (2.1 GB).");
}
