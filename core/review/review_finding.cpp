/*
 * Hashes a ReviewFinding by folding in every field that operator== compares, so findings that
 * compare equal hash alike. An absent byteDelta mixes a fixed constant instead.
 */
#include "review/review_finding.h"

#include <functional>

namespace tessik {

size_t ReviewFindingHash::operator()(const ReviewFinding& f) const noexcept {
    size_t h = std::hash<std::string>()(f.id);
    auto mix = [&h](size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
    mix(FileUrlHash()(f.url));
    mix(std::hash<int64_t>()(f.allocatedSize));
    mix(f.byteDelta ? std::hash<int64_t>()(*f.byteDelta) : 0x51);
    mix(f.reason);
    mix(std::hash<std::string>()(f.explanation));
    // 0.0 and -0.0 are equal, so they must hash alike.
    mix(f.confidence == 0 ? 0 : std::hash<double>()(f.confidence));
    return h;
}

}  // namespace tessik
