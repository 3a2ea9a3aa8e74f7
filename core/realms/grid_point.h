#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

namespace tessik {

// A corner of the territory grid, in grid units.
struct GridPoint {
    double x = 0;
    double y = 0;

    // Coordinates compare as doubles, so -0 equals 0.
    bool operator==(const GridPoint& other) const { return x == other.x && y == other.y; }
    // Along x first, then y.
    bool operator<(const GridPoint& other) const { return x < other.x || (x == other.x && y < other.y); }
};

// Hashes the bit patterns with either zero as +0, so equal points hash alike.
struct GridPointHash {
    size_t operator()(const GridPoint& p) const noexcept {
        uint64_t hx = std::bit_cast<uint64_t>(p.x == 0 ? 0.0 : p.x);
        uint64_t hy = std::bit_cast<uint64_t>(p.y == 0 ? 0.0 : p.y);
        uint64_t h = hx * 0x9E3779B97F4A7C15ULL;
        h ^= hy + 0x9E3779B97F4A7C15ULL + (h << 6) + (h >> 2);
        return static_cast<size_t>(h);
    }
};

}  // namespace tessik
