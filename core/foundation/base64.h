#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessik::Base64 {

// Standard alphabet with "=" padding.
std::string encode(std::string_view bytes);
// Strict: the standard alphabet, padded to a multiple of four, no white space,
// and the unused bits of the last character zero. Anything else gives nothing.
std::optional<std::string> decode(std::string_view text);

}  // namespace tessik::Base64
