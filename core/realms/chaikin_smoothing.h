#pragma once

#include <vector>

#include "realms/grid_point.h"

namespace tessik {

// Chaikin's corner cutting on a closed ring: every pass replaces each edge p-q
// by the points at one and three quarters of its length, doubling the ring.
namespace ChaikinSmoothing {
// Unchanged when iterations < 1 or the ring has fewer than 3 points.
std::vector<GridPoint> smooth(const std::vector<GridPoint>& ring, int iterations);
}  // namespace ChaikinSmoothing

}  // namespace tessik
