// Times the territory map as the overview computes it: the partition on the
// 48 × 48 grid, every owner's outline, and three smoothing passes per loop.
// Usage: territory [repetitions]

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "realms/chaikin_smoothing.h"
#include "realms/marching_squares_contour.h"
#include "realms/seeded_generator.h"
#include "realms/weighted_voronoi_map.h"

using namespace tessik;
using Clock = std::chrono::steady_clock;

namespace {

// Side of the square grid: the partition, the owner grid and the contours all use 48 cells a side,
// so indices run 0 to 47.
constexpr int resolution = 48;

// The generator is made anew with seed 2024 on each call, so each count starts from the same
// sequence of sizes. The second value is the square root of the size plus 2, so 1,000,000 bytes
// gives about 1000 and an empty realm about 1.41 rather than 0.
std::vector<MapSeed> realms(int count) {
    std::vector<MapSeed> seeds;
    SeededGenerator sizes(2024);
    for (int i = 0; i < count; ++i) {
        double bytes = static_cast<double>(sizes.random(uint64_t{200} << 30));  // up to 200 GB
        seeds.push_back({"/home/user/realm-" + std::to_string(i), std::sqrt(bytes + 2.0)});
    }
    return seeds;
}

struct Timing {
    double partitionMs = 0, contoursMs = 0, smoothMs = 0;
    size_t points = 0;
};

Timing drawMap(const std::vector<MapSeed>& seeds) {
    Timing t;
    auto t0 = Clock::now();
    auto cells = WeightedVoronoiMap::partition(seeds, resolution);
    auto t1 = Clock::now();
    // Owners are filed by [gridX][gridY]; a cell that no partition result names keeps an empty
    // string.
    std::vector<std::vector<std::string>> grid(resolution, std::vector<std::string>(resolution));
    for (const auto& cell : cells) grid[cell.gridX][cell.gridY] = cell.ownerID;
    auto outlines = MarchingSquaresContour::contours(grid, resolution);
    auto t2 = Clock::now();
    // Counts the points left after three smoothing passes over every outline loop of every owner.
    for (const auto& [owner, loops] : outlines)
        for (const auto& loop : loops) t.points += ChaikinSmoothing::smooth(loop, 3).size();
    auto t3 = Clock::now();
    auto ms = [](auto d) { return std::chrono::duration<double, std::milli>(d).count(); };
    t.partitionMs = ms(t1 - t0);
    t.contoursMs = ms(t2 - t1);
    t.smoothMs = ms(t3 - t2);
    return t;
}

// Takes the vector by value so sorting leaves the caller's order alone; with an even count it
// picks the upper middle, e.g. index 100 of 200.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    // A non-numeric argument gives 0 from atoi and is raised to 1.
    int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 200;
    std::printf("grid %d x %d, %d repetitions, median and worst per map (ms)\n", resolution, resolution, repetitions);
    std::printf("%7s %12s %12s %12s %12s %12s %10s\n", "realms", "partition", "contours", "smoothing", "total",
                "worst", "points");
    for (int count : {1, 10, 20, 100}) {
        auto seeds = realms(count);
        std::vector<double> partition, contours, smooth, total;
        size_t points = 0;
        for (int r = 0; r < repetitions; ++r) {
            Timing t = drawMap(seeds);
            partition.push_back(t.partitionMs);
            contours.push_back(t.contoursMs);
            smooth.push_back(t.smoothMs);
            total.push_back(t.partitionMs + t.contoursMs + t.smoothMs);
            points = t.points;
        }
        std::printf("%7d %12.3f %12.3f %12.3f %12.3f %12.3f %10zu\n", count, median(partition), median(contours),
                    median(smooth), median(total), *std::max_element(total.begin(), total.end()), points);
    }
    return 0;
}
