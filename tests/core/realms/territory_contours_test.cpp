#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "realms/chaikin_smoothing.h"
#include "realms/grid_point.h"
#include "realms/marching_squares_contour.h"
#include "realms/weighted_voronoi_map.h"

using tessik::GridPoint;
using tessik::GridPointHash;
namespace MarchingSquaresContour = tessik::MarchingSquaresContour;
namespace ChaikinSmoothing = tessik::ChaikinSmoothing;
using Loop = MarchingSquaresContour::Loop;
using Grid = std::vector<std::vector<std::string>>;

namespace {

// Rows of text, one character per cell, '.' for no owner; text row j holds the
// cells of y = j, so the grid reads as drawn (x to the right, y downwards).
Grid gridFrom(const std::vector<std::string>& rows) {
    size_t n = rows.size();
    Grid grid(n, std::vector<std::string>(n));
    for (size_t j = 0; j < n; ++j)
        for (size_t i = 0; i < n; ++i) grid[i][j] = rows[j][i] == '.' ? "" : std::string(1, rows[j][i]);
    return grid;
}

Loop loop(std::initializer_list<std::pair<double, double>> points) {
    Loop out;
    for (auto [x, y] : points) out.push_back({x, y});
    return out;
}

// Twice the signed area: positive for loops running along x, then along y.
double signedArea(const Loop& l) {
    double sum = 0;
    for (size_t k = 0; k < l.size(); ++k) {
        const GridPoint& p = l[k];
        const GridPoint& q = l[(k + 1) % l.size()];
        sum += p.x * q.y - q.x * p.y;
    }
    return sum;
}

}  // namespace

TEST(MarchingSquaresContour, NothingToTrace) {
    EXPECT_TRUE(MarchingSquaresContour::contours({}, 0).empty());
    EXPECT_TRUE(MarchingSquaresContour::contours(gridFrom({"a"}), 0).empty());
    EXPECT_TRUE(MarchingSquaresContour::contours(gridFrom({"aa", "aa"}), 3).empty());
    EXPECT_TRUE(MarchingSquaresContour::contours(gridFrom({"...", "...", "..."}), 3).empty());
    // A row shorter than the size is refused rather than read past its end.
    Grid shortRow = gridFrom({"aa", "aa"});
    shortRow[1].pop_back();
    EXPECT_TRUE(MarchingSquaresContour::contours(shortRow, 2).empty());
    // Longer rows are fine: only the first `size` ids are read.
    const Grid longRow = {{"a", "b"}};
    auto traced = MarchingSquaresContour::contours(longRow, 1);
    ASSERT_EQ(traced.size(), 1u);
    EXPECT_EQ(traced.at("a"), std::vector<Loop>{loop({{0, 0}, {1, 0}, {1, 1}, {0, 1}})});
}

TEST(MarchingSquaresContour, TracesCellsBordersAndHoles) {
    struct Case {
        std::vector<std::string> rows;
        std::map<std::string, std::vector<Loop>> loops;
    } cases[] = {
        {{"...", ".a.", "..."}, {{"a", {loop({{1, 1}, {2, 1}, {2, 2}, {1, 2}})}}}},
        {{"aaa", "aaa", "aaa"},
         {{"a",
           {loop({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {3, 2}, {3, 3}, {2, 3}, {1, 3}, {0, 3}, {0, 2}, {0, 1}})}}}},
        // The hole's border runs the other way.
        {{"aaa", "a.a", "aaa"},
         {{"a",
           {loop({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {3, 2}, {3, 3}, {2, 3}, {1, 3}, {0, 3}, {0, 2}, {0, 1}}),
            loop({{1, 1}, {1, 2}, {2, 2}, {2, 1}})}}}},
        // Two owners side by side share their border, each in its own sense.
        {{"ab", "ab"},
         {{"a", {loop({{0, 0}, {1, 0}, {1, 1}, {1, 2}, {0, 2}, {0, 1}})}},
          {"b", {loop({{1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {1, 1}})}}}},
        // Cells meeting at one corner, either diagonal.
        {{"a.", ".a"},
         {{"a", {loop({{0, 0}, {1, 0}, {1, 1}, {0, 1}}), loop({{1, 1}, {2, 1}, {2, 2}, {1, 2}})}}}},
        {{".a", "a."},
         {{"a", {loop({{0, 1}, {1, 1}, {1, 2}, {0, 2}}), loop({{1, 0}, {2, 0}, {2, 1}, {1, 1}})}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows[0] + "|" + c.rows[1]);
        auto got = MarchingSquaresContour::contours(gridFrom(c.rows), static_cast<int>(c.rows.size()));
        ASSERT_EQ(got.size(), c.loops.size());
        for (const auto& [owner, loops] : c.loops) {
            ASSERT_EQ(got.count(owner), 1u) << owner;
            EXPECT_EQ(got.at(owner), loops) << owner;
        }
    }
}

TEST(MarchingSquaresContour, ChainingFollowsTheFirstRecordedEnd) {
    // Two cells touching at (1, 1), recorded so that the walk turns into the
    // second cell there: one loop through that corner twice.
    MarchingSquaresContour::EdgeMap edges = {
        {{0, 0}, {{1, 0}}}, {{1, 0}, {{1, 1}}}, {{1, 1}, {{2, 1}, {0, 1}}}, {{0, 1}, {{0, 0}}},
        {{2, 1}, {{2, 2}}}, {{2, 2}, {{1, 2}}}, {{1, 2}, {{1, 1}}},
    };
    EXPECT_EQ(MarchingSquaresContour::chainLoops(edges),
              std::vector<Loop>{loop({{0, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 2}, {1, 2}, {1, 1}, {0, 1}})});

    // Fewer than three points is no loop; a walk that runs dry keeps what it has.
    EXPECT_TRUE(MarchingSquaresContour::chainLoops({{{0, 0}, {{1, 0}}}, {{1, 0}, {{0, 0}}}}).empty());
    EXPECT_EQ(MarchingSquaresContour::chainLoops({{{0, 0}, {{1, 0}}}, {{1, 0}, {{2, 0}}}, {{2, 0}, {{3, 0}}}}),
              std::vector<Loop>{loop({{0, 0}, {1, 0}, {2, 0}})});
    EXPECT_TRUE(MarchingSquaresContour::chainLoops({}).empty());
}

TEST(MarchingSquaresContour, OutlinesOfTheFiveRealmMap) {
    const std::vector<tessik::MapSeed> seeds = {
        {"/home/u/Music", 2.0}, {"/home/u/Documents", 1.0}, {"/home/u/Downloads", 3.5},
        {"/home/u/Pictures", 0.0}, {"/srv/data", 1.0},
    };
    const int n = 12;
    Grid grid(n, std::vector<std::string>(n));
    for (const auto& cell : tessik::WeightedVoronoiMap::partition(seeds, n)) grid[cell.gridX][cell.gridY] = cell.ownerID;
    auto got = MarchingSquaresContour::contours(grid, n);

    std::map<std::string, std::vector<size_t>> sizes;
    for (const auto& [owner, loops] : got)
        for (const auto& l : loops) sizes[owner].push_back(l.size());
    EXPECT_EQ(sizes, (std::map<std::string, std::vector<size_t>>{{"/home/u/Documents", {8}},
                                                                {"/home/u/Downloads", {48, 8, 4, 6}},
                                                                {"/home/u/Music", {18}},
                                                                {"/home/u/Pictures", {4}},
                                                                {"/srv/data", {6}}}));
    EXPECT_EQ(got.at("/home/u/Documents"),
              std::vector<Loop>{loop({{1, 1}, {2, 1}, {3, 1}, {3, 2}, {3, 3}, {2, 3}, {1, 3}, {1, 2}})});
    EXPECT_EQ(got.at("/home/u/Music"),
              std::vector<Loop>{loop({{8, 0}, {9, 0}, {10, 0}, {11, 0}, {12, 0}, {12, 1}, {12, 2}, {12, 3}, {12, 4},
                                      {12, 5}, {11, 5}, {11, 4}, {10, 4}, {10, 3}, {9, 3}, {9, 2}, {8, 2}, {8, 1}})});
    // Downloads surrounds the other three: its outer border and three holes.
    const auto& downloads = got.at("/home/u/Downloads");
    EXPECT_GT(signedArea(downloads[0]), 0);
    for (size_t k = 1; k < downloads.size(); ++k) EXPECT_LT(signedArea(downloads[k]), 0) << k;
}

TEST(ChaikinSmoothing, CutsCorners) {
    const Loop square = loop({{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    EXPECT_EQ(ChaikinSmoothing::smooth(square, 1),
              loop({{0.25, 0}, {0.75, 0}, {1, 0.25}, {1, 0.75}, {0.75, 1}, {0.25, 1}, {0, 0.75}, {0, 0.25}}));
    auto thrice = ChaikinSmoothing::smooth(square, 3);
    ASSERT_EQ(thrice.size(), 32u);
    EXPECT_EQ(Loop(thrice.begin(), thrice.begin() + 4),
              loop({{0.4375, 0}, {0.5625, 0}, {0.671875, 0.015625}, {0.765625, 0.046875}}));
    EXPECT_EQ(thrice.back(), (GridPoint{0.328125, 0.015625}));

    // Inexact coordinates: each product rounded on its own, then the sum.
    EXPECT_EQ(ChaikinSmoothing::smooth(loop({{0.1, 0.2}, {3.3, 0.7}, {1.9, 2.6}}), 2),
              loop({{0x1.4ccccccccccccp+0, 0x1.8cccccccccccdp-2},
                    {0x1.0ccccccccccccp+1, 0x1.0666666666666p-1},
                    {0x1.4e66666666665p+1, 0x1.7333333333332p-1},
                    {0x1.6b33333333333p+1, 0x1.0666666666666p+0},
                    {0x1.6333333333333p+1, 0x1.6999999999999p+0},
                    {0x1.3666666666666p+1, 0x1.e333333333333p+0},
                    {0x1.0666666666666p+1, 0x1.0c00000000000p+1},
                    {0x1.a666666666666p+0, 0x1.0400000000000p+1},
                    {0x1.3999999999999p+0, 0x1.b333333333333p+0},
                    {0x1.8ccccccccccccp-1, 0x1.199999999999ap+0},
                    {0x1.4666666666666p-1, 0x1.5cccccccccccep-1},
                    {0x1.a000000000000p-1, 0x1.c666666666667p-2}}));

    // Too few points or no passes: returned unchanged.
    const Loop pair = loop({{0, 0}, {5, 5}});
    EXPECT_EQ(ChaikinSmoothing::smooth(pair, 3), pair);
    EXPECT_EQ(ChaikinSmoothing::smooth(square, 0), square);
    EXPECT_EQ(ChaikinSmoothing::smooth(square, -1), square);
}

TEST(GridPoint, SignedZerosAreEqualAndHashAlike) {
    GridPoint a{0, 1}, b{-0.0, 1}, c{1, -0.0};
    EXPECT_EQ(a, b);
    EXPECT_EQ(GridPointHash{}(a), GridPointHash{}(b));
    EXPECT_EQ(GridPointHash{}(c), GridPointHash{}(GridPoint{1, 0}));
    EXPECT_NE(a, (GridPoint{1, 0}));
}
