#pragma once

#include <vector>

#include "review/realm_summary.h"
#include "screens/territories/territory_map_geometry.h"

class QPainter;

namespace varneth {

struct Look;

// Paints the map of a computed geometry into a square of `side` pixels whose
// top-left corner is the painter's origin: fills, then every border, then
// every label. Only owners still among `summaries` are drawn; colours come
// from the shield derived from each path (never a repainted one), in `look`.
// Without `sizesRead` the realms are named but no size is written.
void paintTerritoryMap(QPainter& painter, double side, const TerritoryMapGeometry::Geometry& geometry,
                       const std::vector<tessik::RealmSummary>& summaries, const Look& look, bool sizesRead = true);

}  // namespace varneth
