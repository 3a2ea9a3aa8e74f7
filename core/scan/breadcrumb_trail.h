#pragma once

#include <optional>
#include <vector>

#include "foundation/file_url.h"

namespace tessik {

// The chain of folders from a realm's root down to the open folder.
namespace BreadcrumbTrail {

// Root first, then one URL per folder below it down to `current`. Empty when
// either is absent or `current` is not the root or below it (component by
// component, bytes compared).
std::vector<FileUrl> crumbs(const std::optional<FileUrl>& root, const std::optional<FileUrl>& current);

}  // namespace BreadcrumbTrail
}  // namespace tessik
