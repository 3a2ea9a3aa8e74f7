#pragma once

#include <cstdint>

namespace tessik {

// A repeatable random source: SplitMix64 over one 64-bit state. Shields and
// map places are drawn from it, so its output must never change.
struct SeededGenerator {
    uint64_t state = 0;

    constexpr explicit SeededGenerator(uint64_t seed) : state(seed) {}

    // The next 64 bits; advances the state by one step.
    uint64_t next();
    // Uniform in [0, below) by multiply-high with rejection (Lemire); every
    // step drawn advances the state, rejected ones included. A bound of 0 gives 0.
    uint64_t random(uint64_t below);
    // Uniform in [lo, hi], both ends reachable: one bounded draw of 2^53 + 1
    // steps, the last of which is `hi` exactly.
    double closedRange(double lo, double hi);
};

}  // namespace tessik
