/*
 * Checks the weighted Voronoi partition of a square grid among realm seeds, and the seed layout it
 * rests on. seedPositions sorts the ids by canonical text order and puts each one at a jittered
 * point inside its own slot of a grid with ceil(sqrt(n)) columns. partition gives each cell to the
 * seed with the smallest distance divided by weight, and a seed keeps the cell it sits in unless
 * another seed shares that cell. The drawn and cellCounts helpers turn the returned cells into
 * letter pictures and per-owner tallies, so whole maps can be compared at once.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "realms/weighted_voronoi_map.h"

using tessik::MapSeed;
using tessik::TerritoryCell;
namespace WeightedVoronoiMap = tessik::WeightedVoronoiMap;
using Point = WeightedVoronoiMap::Point;

namespace {

// Five realms of a home folder; letters name them in the drawn maps below.
const std::vector<MapSeed> homeSeeds = {
    {"/home/u/Music", 2.0}, {"/home/u/Documents", 1.0}, {"/home/u/Downloads", 3.5},
    {"/home/u/Pictures", 0.0}, {"/srv/data", 1.0},
};
// Every id in homeSeeds needs a letter here, because drawn looks letters up with at() and an
// unknown owner would throw std::out_of_range instead of drawing.
const std::map<std::string, char> homeLetters = {
    {"/home/u/Music", 'M'}, {"/home/u/Documents", 'O'}, {"/home/u/Downloads", 'D'},
    {"/home/u/Pictures", 'P'}, {"/srv/data", 'S'},
};

// Builds an r × r picture with rows indexed by gridY and columns by gridX; a cell that no returned
// TerritoryCell covers stays '?', so gaps in a partition show up in the comparison.
std::vector<std::string> drawn(const std::vector<TerritoryCell>& cells, int r) {
    std::vector<std::string> rows(r, std::string(r, '?'));
    for (const auto& cell : cells) rows[cell.gridY][cell.gridX] = homeLetters.at(cell.ownerID);
    return rows;
}

// Only owners that hold at least one cell appear in the result; a seed that owns nothing is absent
// rather than counted as zero.
std::map<std::string, int> cellCounts(const std::vector<TerritoryCell>& cells) {
    std::map<std::string, int> counts;
    for (const auto& cell : cells) ++counts[cell.ownerID];
    return counts;
}

}  // namespace

// An empty seed list gives no cells, and so does a resolution of zero or below; an empty id list
// gives no positions.
TEST(WeightedVoronoiMap, NothingToPartition) {
    EXPECT_TRUE(WeightedVoronoiMap::partition({}, 48).empty());
    EXPECT_TRUE(WeightedVoronoiMap::partition(homeSeeds, 0).empty());
    EXPECT_TRUE(WeightedVoronoiMap::partition(homeSeeds, -3).empty());
    EXPECT_TRUE(WeightedVoronoiMap::seedPositions({}).empty());
}

// The hex-float literals pin each coordinate down to the bit, so any change to the jitter
// arithmetic makes this fail.
TEST(WeightedVoronoiMap, SeedPositionsAreTheJitteredLayout) {
    // One id sits at its two jitters; with two, the grid has two columns.
    EXPECT_EQ(WeightedVoronoiMap::seedPositions({"/a"}),
              (std::map<std::string, Point>{{"/a", {0x1.1cbf9d25de404p-1, 0x1.0f8a07d13ac62p-1}}}));
    const std::map<std::string, Point> two = {
        {"/a", {0x1.1cbf9d25de404p-2, 0x1.0f8a07d13ac62p-2}},
        {"/b", {0x1.4587d360f92e1p-1, 0x1.6b96af11befddp-2}},
    };
    // The ids are given as "/b" then "/a", yet the expected slots are the same as for sorted
    // input, so the input order does not decide the layout.
    EXPECT_EQ(WeightedVoronoiMap::seedPositions({"/b", "/a"}), two);
    // A duplicate id counts towards the layout, and its later copy's slot is kept.
    EXPECT_EQ(WeightedVoronoiMap::seedPositions({"/a", "/b", "/a"}),
              (std::map<std::string, Point>{{"/a", {0x1.8e5fce92ef202p-1, 0x1.0f8a07d13ac62p-2}},
                                            {"/b", {0x1.161f4d83e4b84p-3, 0x1.b5cb5788df7eep-1}}}));

    const std::map<std::string, Point> five = {
        {"/home/u/Documents", {0x1.7cd916bd09f00p-3, 0x1.765f25362e260p-3}},
        {"/home/u/Downloads", {0x1.c683fe8a067a5p-2, 0x1.1b7faf43aae53p-2}},
        {"/home/u/Music", {0x1.bfd81039ce815p-1, 0x1.9eadbeca13adbp-4}},
        {"/home/u/Pictures", {0x1.6d1b1d8026f7bp-3, 0x1.0f29f6b6bd1cfp-1}},
        {"/srv/data", {0x1.372407bdd36ddp-1, 0x1.f0a2d542f0aa5p-2}},
    };
    // The ids arrive in reverse order, and these are the points that homeSeeds occupies in the map
    // tests below.
    EXPECT_EQ(WeightedVoronoiMap::seedPositions(
                  {"/srv/data", "/home/u/Pictures", "/home/u/Music", "/home/u/Downloads", "/home/u/Documents"}),
              five);
}

// The column count is ceil(sqrt(n)), so it grows just after each perfect square: 4 ids fit in 2
// columns, while 5 need 3.
TEST(WeightedVoronoiMap, ColumnCountGrowsAtSquares) {
    struct Case {
        int ids;
        int columns;
    } cases[] = {{1, 1}, {2, 2}, {4, 2}, {5, 3}, {9, 3}, {10, 4}, {16, 4}, {17, 5}};
    for (const auto& c : cases) {
        std::vector<std::string> ids;
        // The names "/ra", "/rb", … are already in sorted order, so index i is also the layout
        // slot.
        for (int i = 0; i < c.ids; ++i) ids.push_back("/r" + std::string(1, char('a' + i)));  // sorted as given
        auto positions = WeightedVoronoiMap::seedPositions(ids);
        ASSERT_EQ(positions.size(), ids.size());
        for (int i = 0; i < c.ids; ++i) {
            const Point& p = positions.at(ids[i]);
            // Multiplying by the column count and subtracting the slot's column and row leaves the
            // jitter inside the slot. For example, with 5 ids in 3 columns, #4 sits in column 1
            // and row 1, so p.x * 3 - 1 must fall in the band.
            double jx = p.x * c.columns - i % c.columns, jy = p.y * c.columns - i / c.columns;
            // The jitter must lie within [0.15, 0.85] of the slot; the 1e-12 slack absorbs
            // rounding in the multiply.
            EXPECT_TRUE(jx >= 0.15 - 1e-12 && jx <= 0.85 + 1e-12) << c.ids << " ids, #" << i << " x " << p.x;
            EXPECT_TRUE(jy >= 0.15 - 1e-12 && jy <= 0.85 + 1e-12) << c.ids << " ids, #" << i << " y " << p.y;
        }
    }
}

// Checks the order in which ids take slots: Unicode scalar values after canonical composition,
// with raw bytes breaking ties between spellings of the same text. This is neither the
// file-browser order nor UTF-16 code-unit order.
TEST(WeightedVoronoiMap, IdsAreLaidOutInCanonicalTextOrder) {
    const std::string composedE = "\xc3\xa9", decomposedE = "e\xcc\x81";
    struct Case {
        const char* name;
        std::vector<std::string> given;
        std::vector<std::string> laidOut;
    } cases[] = {
        // Not the file browser's order: upper case before lower, "\xc3\xa9" after "z".
        {"scalar values", {"/" + composedE + "t" + composedE, "/alpha", "/zulu", "/Zeta"},
         {"/Zeta", "/alpha", "/zulu", "/" + composedE + "t" + composedE}},
        // Its bytes start with "e", but it is the same text as the composed
        // spelling and takes that spelling's slot after "/f" and "/g".
        {"decomposed path", {"/" + decomposedE + "t", "/f", "/g", "/a"}, {"/a", "/f", "/g", "/" + decomposedE + "t"}},
        {"both spellings: bytes break the tie", {"/" + composedE, "/f", "/" + decomposedE},
         {"/f", "/" + decomposedE, "/" + composedE}},
        // Scalar values, not UTF-16 units: U+1F600 after U+FF41.
        {"beyond the basic plane", {"/\xf0\x9f\x98\x80", "/\xef\xbd\x81"}, {"/\xef\xbd\x81", "/\xf0\x9f\x98\x80"}},
    };
    for (const auto& c : cases) {
        auto positions = WeightedVoronoiMap::seedPositions(c.given);
        // The column count is the same ceil(sqrt(n)) as in the layout, so index i belongs in
        // column i % columns and row i / columns.
        const int columns = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(c.laidOut.size()))));
        for (size_t i = 0; i < c.laidOut.size(); ++i) {
            const Point& p = positions.at(c.laidOut[i]);
            // Truncating the scaled coordinate gives the slot index, because the jitter keeps
            // every point strictly inside its slot.
            EXPECT_EQ(static_cast<int>(p.x * columns), static_cast<int>(i) % columns) << c.name << " #" << i;
            EXPECT_EQ(static_cast<int>(p.y * columns), static_cast<int>(i) / columns) << c.name << " #" << i;
        }
    }
}

TEST(WeightedVoronoiMap, OneSeedOwnsEveryCellInRowOrder) {
    // With a single seed, every cell goes to it, and the cells are returned in row-major order:
    // index i is (i % 5, i / 5).
    auto cells = WeightedVoronoiMap::partition({{"/a", 1.0}}, 5);
    ASSERT_EQ(cells.size(), 25u);
    for (int i = 0; i < 25; ++i) EXPECT_EQ(cells[i], (TerritoryCell{"/a", i % 5, i / 5})) << i;
}

TEST(WeightedVoronoiMap, FiveRealmMap) {
    const std::vector<std::string> expected = {
        "DDDDDDDDMMMM",
        "DOODDDDDMMMM",
        "DOODDDDDDMMM",
        "DDDDDDDDDDMM",
        "DDDDDDDDDDDM",
        "DDDDDDDSDDDD",
        "DDPDDDDSDDDD",
        "DDDDDDDDDDDD",
        "DDDDDDDDDDDD",
        "DDDDDDDDDDDD",
        "DDDDDDDDDDDD",
        "DDDDDDDDDDDD",
    };
    // Downloads has the largest weight (3.5) and covers most of the 12 × 12 grid, while Pictures,
    // with weight 0, shows only where its seed sits.
    EXPECT_EQ(drawn(WeightedVoronoiMap::partition(homeSeeds, 12), 12), expected);

    // On the screens' grid the weightless realm keeps only the cell it sits in.
    auto cells = WeightedVoronoiMap::partition(homeSeeds, 48);
    // The result has one TerritoryCell for each of the 48 × 48 = 2304 cells.
    ASSERT_EQ(cells.size(), 48u * 48u);
    // The counts add up to 2304 (52 + 1981 + 220 + 1 + 50), which means no cell is left out or
    // given twice.
    EXPECT_EQ(cellCounts(cells), (std::map<std::string, int>{{"/home/u/Documents", 52},
                                                             {"/home/u/Downloads", 1981},
                                                             {"/home/u/Music", 220},
                                                             {"/home/u/Pictures", 1},
                                                             {"/srv/data", 50}}));
    // Cells are in row-major order, so index 25 * 48 + 8 is column 8, row 25, the cell holding the
    // Pictures seed.
    EXPECT_EQ(cells[25 * 48 + 8].ownerID, "/home/u/Pictures");

    // Without exact ties the given order changes nothing.
    std::vector<MapSeed> reversed(homeSeeds.rbegin(), homeSeeds.rend());
    // The reversed seed list must yield exactly the same vector, owners and order both.
    EXPECT_EQ(WeightedVoronoiMap::partition(reversed, 48), cells);
}

TEST(WeightedVoronoiMap, ScreensWeightsFromRealmSizes) {
    // Each weight is the square root of a size plus 2, so an empty realm still weighs sqrt(2), and
    // "/a", with twice "/b"'s size, weighs about 1.41 times as much.
    auto cells = WeightedVoronoiMap::partition(
        {{"/a", std::sqrt(1e9 + 2.0)}, {"/b", std::sqrt(5e8 + 2.0)}, {"/c", std::sqrt(0 + 2.0)}}, 48);
    EXPECT_EQ(cellCounts(cells), (std::map<std::string, int>{{"/a", 1338}, {"/b", 965}, {"/c", 1}}));
}

TEST(WeightedVoronoiMap, CellsGoToTheNearestSeedByWeightedDistance) {
    // Twice the weight: the border is where the heavy seed is twice as far.
    const std::vector<MapSeed> seeds = {{"/light", 1.0}, {"/heavy", 2.0}};
    auto positions = WeightedVoronoiMap::seedPositions({"/light", "/heavy"});
    const int r = 48;
    auto cells = WeightedVoronoiMap::partition(seeds, r);
    int light = 0;
    for (const auto& cell : cells) {
        // The cell centre is (x + 0.5) / r on each axis, the same unit square that seedPositions
        // uses.
        double cx = (cell.gridX + 0.5) / r, cy = (cell.gridY + 0.5) / r;
        auto dist = [&](const Point& p) { return std::hypot(cx - p.x, cy - p.y); };
        double dl = dist(positions.at("/light")) / 1.0, dh = dist(positions.at("/heavy")) / 2.0;
        // Cells whose two weighted distances agree within 1e-9 are skipped, since either owner is
        // acceptable on the border.
        if (std::abs(dl - dh) < 1e-9) continue;
        EXPECT_EQ(cell.ownerID, dl < dh ? "/light" : "/heavy") << cell.gridX << "," << cell.gridY;
        light += cell.ownerID == "/light";
    }
    // Makes sure the light seed owns some cells, so the loop above did not pass with nothing to
    // check.
    EXPECT_GT(light, 0);
}

TEST(WeightedVoronoiMap, EverySeedKeepsItsOwnCellLaterIdWinningACollision) {
    // On a 1 × 1 grid every seed sits in the one cell: the last id in byte order keeps it.
    EXPECT_EQ(WeightedVoronoiMap::partition({{"/b", 1}, {"/c", 1}, {"/a", 100}}, 1),
              (std::vector<TerritoryCell>{{"/c", 0, 0}}));
    EXPECT_EQ(WeightedVoronoiMap::partition({{"/c", 1}, {"/a", 100}, {"/b", 1}}, 1),
              (std::vector<TerritoryCell>{{"/c", 0, 0}}));

    // A seed's own cell is its own even under a far heavier neighbour.
    auto positions = WeightedVoronoiMap::seedPositions({"/big", "/tiny"});
    const Point tiny = positions.at("/tiny");
    // A negative weight still keeps the seed's own cell, and only that cell, against a weight of
    // 1e9.
    auto cells = WeightedVoronoiMap::partition({{"/big", 1e9}, {"/tiny", -5}}, 48);
    // Truncating the seed's scaled coordinates gives the grid cell that contains the seed.
    int x = static_cast<int>(tiny.x * 48), y = static_cast<int>(tiny.y * 48);
    EXPECT_EQ(cellCounts(cells).at("/tiny"), 1);
    EXPECT_EQ(cells[y * 48 + x].ownerID, "/tiny");
}
