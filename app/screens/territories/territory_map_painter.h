#pragma once

#include <vector>

#include "review/realm_summary.h"
#include "screens/territories/territory_map_geometry.h"
#include "screens/territories/territory_map_labels.h"

class QPainter;

namespace varneth {

struct Look;

// Paints the map of a computed geometry into a square of `side` pixels whose
// top-left corner is the painter's origin: fills, then every border, then
// every label. Only owners still among `summaries` are drawn; colours come
// from the shield derived from each path (never a repainted one), in `look`;
// each label is written in the tone that reads on its own territory.
// Without `sizesRead` the realms are named but no size is written.
// One territory's label in a square of `side` pixels: the realm (its index in
// `summaries`) and where and what is written, or that it is left out.
struct TerritoryMapLabel {
    size_t summary = 0;
    TerritoryMapLabels::Placed placed;
};

// The labels of every territory drawn, measured in the map's own fonts and
// placed so that none overlaps another or leaves the square.
std::vector<TerritoryMapLabel> territoryMapLabels(double side, const TerritoryMapGeometry::Geometry& geometry,
                                                  const std::vector<tessik::RealmSummary>& summaries,
                                                  bool sizesRead = true);

void paintTerritoryMap(QPainter& painter, double side, const TerritoryMapGeometry::Geometry& geometry,
                       const std::vector<tessik::RealmSummary>& summaries, const Look& look, bool sizesRead = true);

}  // namespace varneth
