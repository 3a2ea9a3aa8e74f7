#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tessik::platform {

// What we ever need of a property list: a boolean, an array of strings, or
// nothing (undecodable, too large, or any other shape). Binary and XML forms.
using PropertyListValue = std::variant<std::monostate, bool, std::vector<std::string>>;

PropertyListValue decodePropertyList(std::string_view bytes);

}  // namespace tessik::platform
