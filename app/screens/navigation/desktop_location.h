#pragma once

#include <optional>

#include "foundation/file_url.h"

namespace varneth {

// The XDG desktop folder, standardised, as a directory URL; nothing when it is
// the home folder itself, where there is no Desktop to grant or tidy.
std::optional<tessik::FileUrl> modelDesktopURL();

}  // namespace varneth
