#pragma once

namespace varneth {

// Shown in the settings window and written into the autostart entry's comment.
inline constexpr const char* kApplicationName = "Varneth";

}  // namespace varneth
