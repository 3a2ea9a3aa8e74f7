/*
 * Finds each owner's border by giving every side of a cell whose neighbour has another owner, or
 * lies off the grid, a directed unit edge in that owner's map. It then chains those edges into
 * closed loops by following each end corner to an edge that starts there. Every cell's sides are
 * emitted in the same turning order, so the owned cell always lies on one side of each edge, and
 * that is why outer borders and holes run opposite ways.
 */
#include "realms/marching_squares_contour.h"

namespace tessik {

std::map<std::string, std::vector<MarchingSquaresContour::Loop>> MarchingSquaresContour::contours(
    const std::vector<std::vector<std::string>>& grid, int size) {
    std::map<std::string, std::vector<Loop>> result;
    if (size < 1 || grid.size() != static_cast<size_t>(size)) return result;
    const size_t n = static_cast<size_t>(size);
    // A short row would be read past its end.
    for (const auto& row : grid)
        if (row.size() < n) return result;

    static const std::string none;
    // A neighbour off the grid reads as the empty owner, so border cells always get an outer edge;
    // the bounds are tested before indexing, so i + di never wraps below zero.
    auto ownerAt = [&](size_t i, size_t j, int di, int dj) -> const std::string& {
        if ((di < 0 && i == 0) || (dj < 0 && j == 0) || (di > 0 && i + 1 == n) || (dj > 0 && j + 1 == n))
            return none;
        return grid[i + di][j + dj];
    };

    std::map<std::string, EdgeMap> edgesByOwner;
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = 0; j < n; ++j) {
            const std::string& owner = grid[i][j];
            if (owner.empty()) continue;
            EdgeMap* edges = nullptr;
            auto add = [&](double x0, double y0, double x1, double y1) {
                if (!edges) edges = &edgesByOwner[owner];
                (*edges)[GridPoint{x0, y0}].push_back(GridPoint{x1, y1});
            };
            const double x = static_cast<double>(i), y = static_cast<double>(j);
            // The four sides are added top, right, bottom, left; a lone owned cell at (0,0) gives
            // (0,0)->(1,0), (1,0)->(1,1), (1,1)->(0,1), (0,1)->(0,0).
            if (ownerAt(i, j, 0, -1) != owner) add(x, y, x + 1, y);
            if (ownerAt(i, j, 1, 0) != owner) add(x + 1, y, x + 1, y + 1);
            if (ownerAt(i, j, 0, 1) != owner) add(x + 1, y + 1, x, y + 1);
            if (ownerAt(i, j, -1, 0) != owner) add(x, y + 1, x, y);
        }
    }
    for (const auto& [owner, edges] : edgesByOwner) result.emplace(owner, chainLoops(edges));
    return result;
}

std::vector<MarchingSquaresContour::Loop> MarchingSquaresContour::chainLoops(const EdgeMap& edges) {
    EdgeMap remaining = edges;
    std::vector<Loop> loops;
    while (!remaining.empty()) {
        auto first = remaining.begin();
        if (first->second.empty()) {
            remaining.erase(first);
            continue;
        }
        const GridPoint start = first->first;
        Loop loop;
        GridPoint current = start;
        for (;;) {
            auto it = remaining.find(current);
            // A walk ends either back at its start or at a corner with no edge left to follow.
            if (it == remaining.end()) break;
            // Where two pieces of one owner touch at a corner, two edges start there; the first
            // recorded is taken and the other stays for a later walk.
            GridPoint next = it->second.front();
            it->second.erase(it->second.begin());
            if (it->second.empty()) remaining.erase(it);
            loop.push_back(current);
            current = next;
            if (current == start) break;
        }
        if (loop.size() >= 3) loops.push_back(std::move(loop));
    }
    return loops;
}

}  // namespace tessik
