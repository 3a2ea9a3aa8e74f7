/*
 * Holds the core's version as a compile-time string constant.
 */
#pragma once

#include <string_view>

namespace tessik::TessikCoreInfo {

inline constexpr std::string_view version = "0.1.0";

}  // namespace tessik::TessikCoreInfo
