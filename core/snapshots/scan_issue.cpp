/*
 * Hashes a scan issue by mixing the hash of its reason's raw name into the hash of its relative
 * path.
 */
#include "snapshots/scan_issue.h"

#include <functional>

namespace tessik {

size_t ScanIssueHash::operator()(const ScanIssue& issue) const noexcept {
    size_t h = std::hash<std::string>()(issue.relativePath);
    h ^= std::hash<std::string_view>()(issue.reason.rawValue()) + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}

}  // namespace tessik
