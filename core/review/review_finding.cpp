#include "review/review_finding.h"

#include <functional>

namespace tessik {

namespace {
constexpr std::array<std::string_view, ReviewFinding::Reason::count> reasonNames = {
    "rapidGrowth", "duplicateDownload", "oldInstaller", "regenerableCache"};
}

const std::array<ReviewFinding::Reason, ReviewFinding::Reason::count>& ReviewFinding::Reason::allCases() {
    static const std::array<Reason, count> all = {rapidGrowth, duplicateDownload, oldInstaller, regenerableCache};
    return all;
}

std::string_view ReviewFinding::Reason::rawValue() const { return reasonNames[value_]; }

std::optional<ReviewFinding::Reason> ReviewFinding::Reason::fromRawValue(std::string_view raw) {
    for (size_t i = 0; i < reasonNames.size(); ++i)
        if (reasonNames[i] == raw) return Reason(static_cast<Value>(i));
    return std::nullopt;
}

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
