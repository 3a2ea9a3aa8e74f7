#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "realms/grid_point.h"
#include "realms/map_seed.h"
#include "realms/seeded_generator.h"
#include "realms/territory_cell.h"
#include "review/realm_summary.h"

namespace varneth {

// The shapes of the territory map, in grid cells: a pure function of the
// realms' paths and sizes, so it is computed once per change of those, off
// the GUI thread, and only scaled and painted on it. No Qt here.
namespace TerritoryMapGeometry {

inline constexpr int resolution = 48;
inline constexpr int smoothingPasses = 3;
inline constexpr double jitterRange = 0.05;

// Names the partition: each realm's path, "|" and its size, joined with "#".
// Equal keys give equal shapes; a rename alone keeps the key.
std::string partitionKey(const std::vector<tessik::RealmSummary>& summaries);

// One seed per realm in order; weight sqrt(bytes + 2), so an empty realm
// still claims land.
std::vector<tessik::MapSeed> seeds(const std::vector<tessik::RealmSummary>& summaries);

// A grid corner moved by up to jitterRange per axis. The offset depends on the
// corner's place alone, so neighbours sharing a corner move it alike.
tessik::GridPoint jitter(const tessik::GridPoint& corner);

// Half the sum of the cross products of consecutive corners (wrapping).
double signedArea(const std::vector<tessik::GridPoint>& loop);
// The loop the label goes on: the first, replaced only by a later loop of at
// least three corners with a strictly larger absolute area. Null for none.
const std::vector<tessik::GridPoint>* mainLoop(const std::vector<std::vector<tessik::GridPoint>>& loops);
// The mean of the loop's corners.
tessik::GridPoint centroid(const std::vector<tessik::GridPoint>& loop);

// One realm's land: its outlines roughened and smoothed (closed rings) and
// the centre of its largest piece, unjittered.
struct Territory {
    std::string owner;
    std::vector<std::vector<tessik::GridPoint>> rings;
    tessik::GridPoint labelCentre;
};

struct Geometry {
    std::string key;
    std::vector<tessik::TerritoryCell> partition;
    // One per owner of the partition, ordered by owner.
    std::vector<Territory> territories;

    bool empty() const { return partition.empty(); }
};

// Partition, outlines, roughening and smoothing for the realms. Any thread.
Geometry compute(const std::vector<tessik::RealmSummary>& summaries);

// The cell a click at (x, y) of a square of `side` falls in, clamped to the
// grid; nothing when the side is not positive.
std::optional<std::pair<int, int>> cellAt(double x, double y, double side);
// The index in `summaries` of the realm owning the cell under (x, y), or
// nothing (no partition, a cell without owner, an owner no longer listed).
std::optional<size_t> realmAt(const std::vector<tessik::TerritoryCell>& partition,
                              const std::vector<tessik::RealmSummary>& summaries, double x, double y, double side);

}  // namespace TerritoryMapGeometry

}  // namespace varneth
