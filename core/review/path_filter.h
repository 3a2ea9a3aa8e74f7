#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace tessik {

// A quick "certainly not" for a set of paths, so that a pass over a whole
// snapshot hashes only the paths that may be in a small set. No false
// negatives; false positives are answered by the set itself.
class PathFilter {
public:
    explicit PathFilter(size_t expectedCount);
    void add(std::string_view path);
    bool mayContain(std::string_view path) const { return mayContainFingerprint(fingerprint(path)); }

    // Length and the first and last eight bytes: cheap, and enough to tell
    // apart paths that share a folder or a suffix. Kept by callers that test
    // one path against several filters, or later.
    static uint64_t fingerprint(std::string_view path);
    bool mayContainFingerprint(uint64_t fingerprint) const {
        uint64_t bit = fingerprint & mask_;
        return (bits_[bit >> 6] >> (bit & 63)) & 1;
    }

private:

    std::vector<uint64_t> bits_;
    uint64_t mask_;
};

}  // namespace tessik
