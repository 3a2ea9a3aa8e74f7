#pragma once

#include <cstdint>
#include <string>

namespace tessik::ByteFormat {

// The one formatter for byte counts shown to the user: decimal units (1 KB =
// 1,000 bytes), KB, MB or GB only, no decimals in KB, one in MB, two in GB
// (trailing zeros dropped), "0 KB" for zero. A negative count gets "-" before
// the magnitude; callers showing changes pass the magnitude with their own sign.
std::string string(int64_t byteCount);

}  // namespace tessik::ByteFormat
