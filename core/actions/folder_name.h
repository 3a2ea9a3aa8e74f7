#pragma once

#include <cstddef>
#include <string_view>

namespace tessik::FolderName {

inline constexpr size_t maximumBytes = 255;

// Whether a folder name typed by the user names exactly one folder beside the
// others: not empty, not "." or "..", no "/" or NUL, at most 255 bytes.
bool isUsable(std::string_view name);

}  // namespace tessik::FolderName
