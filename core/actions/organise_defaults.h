#pragma once

#include <string_view>

#include "scan/file_kind.h"

namespace tessik::OrganiseDefaults {

inline constexpr std::string_view journalFileName = ".varneth-organise.json";

// The folder each kind is filed into unless the user chose another name;
// empty for folders, which are never filed.
std::string_view folderName(FileKind kind);

}  // namespace tessik::OrganiseDefaults
