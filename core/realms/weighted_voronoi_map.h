#pragma once

#include <map>
#include <string>
#include <vector>

#include "realms/map_seed.h"
#include "realms/territory_cell.h"

namespace tessik {

// The territory map: every cell of a square grid goes to the seed nearest
// after dividing the distance by the seed's weight. The same set of realms
// always gives the same map, on every machine.
namespace WeightedVoronoiMap {

// A place in the unit square.
struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
};

// r × r cells ordered by gridY, then gridX (cell (x, y) at index y × r + x);
// empty without seeds or when r < 1. Each seed also keeps the cell it sits in.
std::vector<TerritoryCell> partition(const std::vector<MapSeed>& seeds, int resolution);

// Where each id sits: one jittered slot of a ceil(sqrt(n))-column layout, taken
// in byte order of the ids, so places depend only on the set of ids.
std::map<std::string, Point> seedPositions(const std::vector<std::string>& ids);

}  // namespace WeightedVoronoiMap

}  // namespace tessik
