#pragma once

#include <cstddef>
#include <cstdint>

namespace tessik {

// The identity of a file with several names: its volume's device and its inode.
struct HardLinkKey {
    uint64_t dev = 0;
    uint64_t ino = 0;

    bool operator==(const HardLinkKey&) const = default;
};

struct HardLinkKeyHash {
    size_t operator()(const HardLinkKey& key) const noexcept {
        uint64_t h = key.dev * 0x9e3779b97f4a7c15ULL ^ key.ino;
        h ^= h >> 31;
        h *= 0xbf58476d1ce4e5b9ULL;
        return static_cast<size_t>(h ^ (h >> 29));
    }
};

}  // namespace tessik
