#pragma once

namespace varneth {

// Light or dark, as the windows are drawn. Anything the desktop cannot tell
// us is treated as light.
enum class Appearance { light, dark };

}  // namespace varneth
