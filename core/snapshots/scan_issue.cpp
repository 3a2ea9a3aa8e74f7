#include "snapshots/scan_issue.h"

#include <functional>

namespace tessik {

namespace {
constexpr std::array<std::string_view, ScanIssue::Reason::count> reasonNames = {
    "permissionDenied", "unreadable", "disappeared", "differentFilesystem"};
}

const std::array<ScanIssue::Reason, ScanIssue::Reason::count>& ScanIssue::Reason::allCases() {
    static const std::array<Reason, count> cases = {permissionDenied, unreadable, disappeared, differentFilesystem};
    return cases;
}

std::string_view ScanIssue::Reason::rawValue() const { return reasonNames[value_]; }

std::optional<ScanIssue::Reason> ScanIssue::Reason::fromRawValue(std::string_view raw) {
    for (size_t i = 0; i < count; ++i)
        if (reasonNames[i] == raw) return Reason(static_cast<Value>(i));
    return std::nullopt;
}

size_t ScanIssueHash::operator()(const ScanIssue& issue) const noexcept {
    size_t h = std::hash<std::string>()(issue.relativePath);
    h ^= std::hash<std::string_view>()(issue.reason.rawValue()) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}

}  // namespace tessik
