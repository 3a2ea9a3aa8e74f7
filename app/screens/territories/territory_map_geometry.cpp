/*
 * Turns realm summaries into map shapes. Each realm is a seed weighted by the square root of its
 * bytes, and a weighted Voronoi partition assigns grid cells to seeds. The owners are laid into a
 * resolution-square grid, and contours are traced per owner. Each contour's corners are jittered
 * deterministically and smoothed with Chaikin passes. A territory's label sits at the centroid of
 * its largest unjittered loop. cellAt and realmAt map a point in a square of the given side back
 * to a grid cell and a summary index. The partition key records paths, sizes and order.
 */
#include "screens/territories/territory_map_geometry.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "realms/chaikin_smoothing.h"
#include "realms/marching_squares_contour.h"
#include "realms/weighted_voronoi_map.h"

namespace varneth::TerritoryMapGeometry {

using tessik::GridPoint;

// For example, realms "a" of 10 bytes and "b" of 5 give "a|10#b|5".
std::string partitionKey(const std::vector<tessik::RealmSummary>& summaries) {
    std::string key;
    for (size_t i = 0; i < summaries.size(); ++i) {
        if (i > 0) key += '#';
        key += summaries[i].path;
        key += '|';
        key += std::to_string(summaries[i].totalBytes);
    }
    return key;
}

std::vector<tessik::MapSeed> seeds(const std::vector<tessik::RealmSummary>& summaries) {
    std::vector<tessik::MapSeed> result;
    result.reserve(summaries.size());
    for (const auto& summary : summaries)
        result.push_back({summary.path, std::sqrt(static_cast<double>(summary.totalBytes) + 2.0)});
    return result;
}

// The seed comes from the corner rounded to hundredths, so a corner always moves by the same
// offset. A corner shared by two neighbouring territories moves alike in both, and their borders
// stay joined. For example, (3.0, 4.5) seeds with 300 × 1000003 + 450.
GridPoint jitter(const GridPoint& corner) {
    const int64_t x = std::llround(corner.x * 100);
    const int64_t y = std::llround(corner.y * 100);
    tessik::SeededGenerator generator(static_cast<uint64_t>(x) * 1'000'003u + static_cast<uint64_t>(y));
    const double dx = generator.closedRange(-jitterRange, jitterRange);
    const double dy = generator.closedRange(-jitterRange, jitterRange);
    return {corner.x + dx, corner.y + dy};
}

// Shoelace sum: its sign follows the loop's winding, so callers wanting a size take the absolute
// value.
double signedArea(const std::vector<GridPoint>& loop) {
    double sum = 0;
    for (size_t i = 0; i < loop.size(); ++i) {
        const GridPoint& a = loop[i];
        const GridPoint& b = loop[(i + 1) % loop.size()];
        sum += a.x * b.y - a.y * b.x;
    }
    return sum / 2;
}

const std::vector<GridPoint>* mainLoop(const std::vector<std::vector<GridPoint>>& loops) {
    if (loops.empty()) return nullptr;
    const std::vector<GridPoint>* best = &loops.front();
    // Loops of fewer than three points count as zero area. The first loop stays the choice unless
    // a later one is strictly larger.
    auto area = [](const std::vector<GridPoint>& loop) { return loop.size() < 3 ? 0.0 : std::abs(signedArea(loop)); };
    for (size_t i = 1; i < loops.size(); ++i)
        if (loops[i].size() >= 3 && area(loops[i]) > area(*best)) best = &loops[i];
    return best;
}

GridPoint centroid(const std::vector<GridPoint>& loop) {
    GridPoint sum;
    for (const GridPoint& p : loop) {
        sum.x += p.x;
        sum.y += p.y;
    }
    // An empty loop returns the sum as first built, rather than dividing by zero.
    if (loop.empty()) return sum;
    return {sum.x / static_cast<double>(loop.size()), sum.y / static_cast<double>(loop.size())};
}

Geometry compute(const std::vector<tessik::RealmSummary>& summaries) {
    Geometry geometry;
    geometry.key = partitionKey(summaries);
    geometry.partition = tessik::WeightedVoronoiMap::partition(seeds(summaries), resolution);
    if (geometry.partition.empty()) return geometry;

    // Indexed [x][y]. Partition cells off the grid are dropped, and cells no seed took keep an
    // empty owner.
    std::vector<std::vector<std::string>> grid(resolution, std::vector<std::string>(resolution));
    for (const auto& cell : geometry.partition)
        if (cell.gridX >= 0 && cell.gridX < resolution && cell.gridY >= 0 && cell.gridY < resolution)
            grid[cell.gridX][cell.gridY] = cell.ownerID;

    for (auto& [owner, loops] : tessik::MarchingSquaresContour::contours(grid, resolution)) {
        Territory territory;
        territory.owner = owner;
        for (const auto& loop : loops) {
            // Empty loops are skipped, and a territory whose rings all came out empty is not kept.
            if (loop.empty()) continue;
            std::vector<GridPoint> ring;
            ring.reserve(loop.size());
            for (const GridPoint& corner : loop) ring.push_back(jitter(corner));
            ring = tessik::ChaikinSmoothing::smooth(ring, smoothingPasses);
            if (!ring.empty()) territory.rings.push_back(std::move(ring));
        }
        if (const auto* label = mainLoop(loops)) territory.labelCentre = centroid(*label);
        if (!territory.rings.empty()) geometry.territories.push_back(std::move(territory));
    }
    return geometry;
}

std::optional<std::pair<int, int>> cellAt(double x, double y, double side) {
    const double cell = side / resolution;
    // Written as !(cell > 0) so a zero, negative or NaN side is refused too.
    if (!(cell > 0)) return std::nullopt;
    auto index = [](double v) {
        // Truncated toward zero, then kept on the grid (a click on the far
        // edge or just outside the near one still lands on a cell).
        const double t = std::trunc(v);
        // Negative values and NaN both fail t > 0, so they land on column or row 0.
        if (!(t > 0)) return 0;
        if (t >= resolution - 1) return resolution - 1;
        return static_cast<int>(t);
    };
    return std::make_pair(index(x / cell), index(y / cell));
}

std::optional<size_t> realmAt(const std::vector<tessik::TerritoryCell>& partition,
                              const std::vector<tessik::RealmSummary>& summaries, double x, double y, double side) {
    if (partition.empty()) return std::nullopt;
    const auto place = cellAt(x, y, side);
    if (!place) return std::nullopt;
    // A linear search, since the partition is a flat list of cells rather than a grid.
    auto cell = std::find_if(partition.begin(), partition.end(), [&](const tessik::TerritoryCell& c) {
        return c.gridX == place->first && c.gridY == place->second;
    });
    if (cell == partition.end()) return std::nullopt;
    for (size_t i = 0; i < summaries.size(); ++i)
        if (summaries[i].path == cell->ownerID) return i;
    return std::nullopt;
}

}  // namespace varneth::TerritoryMapGeometry
