/*
 * Each added path sets one bit, picked by its fingerprint masked to the table size. A lookup tests
 * that bit, so a clear bit rules the path out.
 */
#include "review/path_filter.h"

#include <algorithm>
#include <cstring>

namespace tessik {

PathFilter::PathFilter(size_t expectedCount) {
    // The table starts at 4096 bits and doubles toward 16 bits per expected path, up to 2^24. It
    // stays a power of two, so bits - 1 works as the mask.
    size_t bits = 4096;
    while (bits < expectedCount * 16 && bits < (size_t(1) << 24)) bits *= 2;
    bits_.assign(bits / 64, 0);
    mask_ = bits - 1;
}

void PathFilter::add(std::string_view path) {
    uint64_t bit = fingerprint(path) & mask_;
    bits_[bit >> 6] |= uint64_t(1) << (bit & 63);
}

uint64_t PathFilter::fingerprint(std::string_view path) {
    uint64_t head = 0, tail = 0;
    size_t n = std::min<size_t>(8, path.size());
    if (n) {
        std::memcpy(&head, path.data(), n);
        std::memcpy(&tail, path.data() + path.size() - n, n);
    }
    uint64_t h = head * 0x9E3779B97F4A7C15ULL ^ tail ^ (uint64_t(path.size()) * 0xFF51AFD7ED558CCDULL);
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ULL;
    h ^= h >> 29;
    return h;
}

}  // namespace tessik
