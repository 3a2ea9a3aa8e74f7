/*
 * Accepts a typed folder name only when it is a single path component of at most 255 bytes.
 */
#include "actions/folder_name.h"

namespace tessik::FolderName {

bool isUsable(std::string_view name) {
    if (name.empty() || name == "." || name == ".." || name.size() > maximumBytes) return false;
    return name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

}  // namespace tessik::FolderName
