#pragma once

#include <string>

#include "foundation/date.h"

namespace tessik::platform {

// Moves a store file that could not be read or decoded out of the way, to
// "NAME.corrupt-<UTC date>" beside it (with "-2", "-3", ... when that name is
// taken), so that the next save cannot overwrite what the user had. Never
// replaces anything. Returns the new path; throws FsError.
std::string keepDamagedFileAside(const std::string& path, Date now);

}  // namespace tessik::platform
