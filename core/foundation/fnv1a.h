#pragma once

#include <cstdint>
#include <string_view>

namespace tessik {

// 64-bit FNV-1a of the bytes as given. Shields, map places and stored
// indexes are derived from it, so its output must never change.
struct Fnv1a {
    static constexpr uint64_t offsetBasis = 0xcbf29ce484222325ULL;
    static constexpr uint64_t prime = 0x100000001b3ULL;

    // From `basis`, so a format that began from another one keeps it.
    static constexpr uint64_t hash(std::string_view bytes, uint64_t basis = offsetBasis) {
        uint64_t h = basis;
        for (unsigned char byte : bytes) {
            h ^= byte;
            h *= prime;
        }
        return h;
    }
};

}  // namespace tessik
