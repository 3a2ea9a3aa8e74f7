/*
 * Places realm seeds in the unit square and splits a square grid among them. seedPositions sorts
 * ids canonically, gives each a slot of a near-square layout and jitters it inside that slot from
 * a generator seeded by the id's path hash. partition reads those places, gives each cell centre
 * to the seed with the smallest distance divided by weight, then hands every seed the cell it
 * stands in.
 */
#include "realms/weighted_voronoi_map.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>

#include "foundation/text.h"
#include "realms/realm_identity.h"
#include "realms/seeded_generator.h"

namespace tessik {

namespace {

// Where in its grid square a seed stands, kept off the square's edges.
double jitter(SeededGenerator& generator) { return generator.closedRange(0.15, 0.85); }

// Indices of `ids` in the canonical text order of the ids (a path spelt
// decomposed sorts where its composed spelling does), equal ids in their given order.
template <typename IdOf>
std::vector<size_t> idOrder(size_t count, IdOf idOf) {
    std::vector<size_t> order(count);
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return Text::canonicalCompare(idOf(a), idOf(b)) < 0; });
    return order;
}

// Smallest column count whose square holds n slots: n = 5 gives 3, since 2 × 2 = 4 is too few.
size_t columnsFor(size_t n) {
    size_t c = 1;
    while (c * c < n) ++c;
    return c;
}

}  // namespace

std::map<std::string, WeightedVoronoiMap::Point> WeightedVoronoiMap::seedPositions(
    const std::vector<std::string>& ids) {
    std::map<std::string, Point> positions;
    if (ids.empty()) return positions;
    auto order = idOrder(ids.size(), [&](size_t i) -> const std::string& { return ids[i]; });
    const size_t columns = columnsFor(ids.size());
    const double c = static_cast<double>(columns);
    for (size_t i = 0; i < order.size(); ++i) {
        const std::string& id = ids[order[i]];
        SeededGenerator generator(RealmIdentity::pathHash(id));
        double jx = jitter(generator);
        double jy = jitter(generator);
        double column = static_cast<double>(i % columns);
        double row = static_cast<double>(i / columns);
        // Slot i sits at column i mod c and row i div c, each 1/c wide; with c = 3, i = 4 lands at
        // x between 1.15/3 and 1.85/3, in row 1.
        positions.insert_or_assign(id, Point{(jx + column) / c, (jy + row) / c});
    }
    return positions;
}

std::vector<TerritoryCell> WeightedVoronoiMap::partition(const std::vector<MapSeed>& seeds, int resolution) {
    std::vector<TerritoryCell> cells;
    if (seeds.empty() || resolution < 1) return cells;

    std::vector<std::string> ids;
    ids.reserve(seeds.size());
    for (const auto& seed : seeds) ids.push_back(seed.id);
    auto positions = seedPositions(ids);

    struct Placed {
        Point at;
        double weight;
    };
    std::vector<Placed> placed;
    placed.reserve(seeds.size());
    for (const auto& seed : seeds)
        placed.push_back({positions.at(seed.id), seed.weight > 0.001 ? seed.weight : 0.001});

    const size_t r = static_cast<size_t>(resolution);
    const double rd = static_cast<double>(resolution);
    std::vector<size_t> owner(r * r, 0);
    for (size_t gy = 0; gy < r; ++gy) {
        double cy = (static_cast<double>(gy) + 0.5) / rd;
        for (size_t gx = 0; gx < r; ++gx) {
            double cx = (static_cast<double>(gx) + 0.5) / rd;
            double best = std::numeric_limits<double>::max();
            size_t winner = 0;
            for (size_t s = 0; s < placed.size(); ++s) {
                double dx = cx - placed[s].at.x;
                double dy = cy - placed[s].at.y;
                double d = std::sqrt(dx * dx + dy * dy) / placed[s].weight;
                // Strict less-than: on equal scaled distances the seed earlier in the input keeps
                // the cell.
                if (d < best) {
                    best = d;
                    winner = s;
                }
            }
            owner[gy * r + gx] = winner;
        }
    }

    // Every seed keeps the cell it sits in, even against a heavier neighbour;
    // of two seeds in one cell, the later id wins.
    auto clampCell = [&](double v) {
        double scaled = std::trunc(v * rd);
        // A NaN fails this test and maps to cell 0; values at or past the last cell map to r − 1.
        // With r = 10, y = 0.37 gives row 3.
        if (!(scaled >= 0)) return size_t{0};
        if (scaled >= rd - 1) return r - 1;
        return static_cast<size_t>(scaled);
    };
    for (size_t s : idOrder(seeds.size(), [&](size_t i) -> const std::string& { return seeds[i].id; })) {
        const Point& at = placed[s].at;
        owner[clampCell(at.y) * r + clampCell(at.x)] = s;
    }

    cells.reserve(r * r);
    for (size_t gy = 0; gy < r; ++gy)
        for (size_t gx = 0; gx < r; ++gx)
            cells.push_back({seeds[owner[gy * r + gx]].id, static_cast<int>(gx), static_cast<int>(gy)});
    return cells;
}

}  // namespace tessik
