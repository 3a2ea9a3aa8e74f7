/*
 * Draws repeatable numbers: next advances and mixes one state, random bounds a draw without bias,
 * and closedRange scales one bounded draw onto an interval.
 */
#include "realms/seeded_generator.h"

namespace tessik {

uint64_t SeededGenerator::next() {
    state += 0x9E3779B97F4A7C15ULL;
    uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

uint64_t SeededGenerator::random(uint64_t below) {
    using u128 = unsigned __int128;
    u128 product = static_cast<u128>(next()) * below;
    auto low = static_cast<uint64_t>(product);
    if (low < below) {
        // Only low products under 2^64 mod n are rejected; that remainder is below n, so it is
        // computed only when low < n.
        uint64_t threshold = (0 - below) % below;  // (2^64 - n) mod n
        while (low < threshold) {
            product = static_cast<u128>(next()) * below;
            low = static_cast<uint64_t>(product);
        }
    }
    return static_cast<uint64_t>(product >> 64);
}

double SeededGenerator::closedRange(double lo, double hi) {
    constexpr uint64_t top = uint64_t{1} << 53;
    const uint64_t r = random(top + 1);
    if (r == top) return hi;
    return (static_cast<double>(r) * 0x1p-53) * (hi - lo) + lo;
}

}  // namespace tessik
