/*
 * Runs Chaikin corner cutting as repeated passes that build the doubled ring in `next` from
 * `current` and then swap the two, so n passes turn m points into m × 2^n.
 */
#include "realms/chaikin_smoothing.h"

namespace tessik {

std::vector<GridPoint> ChaikinSmoothing::smooth(const std::vector<GridPoint>& ring, int iterations) {
    if (iterations < 1 || ring.size() < 3) return ring;
    std::vector<GridPoint> current = ring;
    std::vector<GridPoint> next;
    for (int pass = 0; pass < iterations; ++pass) {
        const size_t m = current.size();
        next.clear();
        next.reserve(2 * m);
        for (size_t k = 0; k < m; ++k) {
            const GridPoint& p = current[k];
            // The last point pairs with the first, so the closing edge is cut too; p=(0,0),
            // q=(4,0) gives (1,0) and (3,0).
            const GridPoint& q = current[k + 1 == m ? 0 : k + 1];
            next.push_back({0.75 * p.x + 0.25 * q.x, 0.75 * p.y + 0.25 * q.y});
            next.push_back({0.25 * p.x + 0.75 * q.x, 0.25 * p.y + 0.75 * q.y});
        }
        current.swap(next);
    }
    return current;
}

}  // namespace tessik
