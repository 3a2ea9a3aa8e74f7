/*
 * Builds a breadcrumb trail by splitting both URLs' standardised paths into components. It checks
 * that the root's components are a prefix of the current folder's, then rebuilds one URL per level
 * from "/" downward.
 */
#include "scan/breadcrumb_trail.h"

#include <string>
#include <string_view>

namespace tessik {

namespace {

// "/" first, then every non-empty component of a standardised path.
std::vector<std::string> components(const FileUrl& url) {
    const std::string path = url.standardized().path();
    std::vector<std::string> parts{"/"};
    size_t i = 0;
    while (i < path.size()) {
        size_t next = path.find('/', i);
        if (next == std::string::npos) next = path.size();
        // Empty components from doubled or trailing slashes are dropped, so "/srv//data/" gives
        // {"/", "srv", "data"}.
        if (next > i) parts.emplace_back(path.substr(i, next - i));
        i = next + 1;
    }
    return parts;
}

}  // namespace

std::vector<FileUrl> BreadcrumbTrail::crumbs(const std::optional<FileUrl>& root, const std::optional<FileUrl>& current) {
    if (!root || !current) return {};
    const auto rootParts = components(*root);
    const auto currentParts = components(*current);
    if (currentParts.size() < rootParts.size()) return {};
    for (size_t i = 0; i < rootParts.size(); ++i)
        if (rootParts[i] != currentParts[i]) return {};

    // Crumbs are rebuilt from components rather than copied. Root "/srv" with current
    // "/srv/data/x" gives "/srv", "/srv/data", "/srv/data/x". A root of "/" has only the "/"
    // component, so the first loop does nothing.
    FileUrl crumb = FileUrl::fromPath("/", true);
    for (size_t i = 1; i < rootParts.size(); ++i) crumb = crumb.appending(rootParts[i], true);
    std::vector<FileUrl> trail{crumb};
    for (size_t i = rootParts.size(); i < currentParts.size(); ++i) {
        crumb = crumb.appending(currentParts[i], true);
        trail.push_back(crumb);
    }
    return trail;
}

}  // namespace tessik
