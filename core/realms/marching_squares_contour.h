#pragma once

#include <map>
#include <string>
#include <vector>

#include "realms/grid_point.h"

namespace tessik {

// Traces the outline of every territory on a grid of owner ids. grid[i][j] owns
// the cell spanning x in [i, i+1] and y in [j, j+1]; "" means no owner. A loop
// is a closed list of corners (the last joins the first); outer borders run
// along growing x first, then growing y; holes run the other way. Every unit
// step is one point: straight runs are not merged.
namespace MarchingSquaresContour {

using Loop = std::vector<GridPoint>;
// Start corner -> end corners of one owner's unit edges, first recorded first.
using EdgeMap = std::map<GridPoint, std::vector<GridPoint>>;

// Owner id -> its loops. Empty when size < 1, when the grid does not have
// exactly `size` rows, or when a row holds fewer than `size` ids.
std::map<std::string, std::vector<Loop>> contours(const std::vector<std::vector<std::string>>& grid, int size);

// Joins edges into closed loops, each walk starting at the smallest remaining
// corner; loops of fewer than 3 points are dropped.
std::vector<Loop> chainLoops(const EdgeMap& edges);

}  // namespace MarchingSquaresContour

}  // namespace tessik
