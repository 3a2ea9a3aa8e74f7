#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tessik::platform::xattr {

// Attribute values larger than this are treated as absent: anyone can write
// them, and nothing we read needs more.
constexpr size_t maxValueSize = 64 * 1024;

// The NUL-separated list of attribute names of the item itself (a final link is
// not followed); empty when it has none or the list cannot be read.
std::string listNames(const char* path);
// The same for `name` inside the open folder `dirfd`, without looking the
// whole path up again (listxattrat, Linux 6.13); falls back to `path` on
// kernels without it.
std::string listNamesAt(int dirfd, const char* name, const char* path);
bool listHas(std::string_view names, std::string_view name);

// The value, without following a final link; absent when missing, empty,
// unreadable, larger than maxValueSize, or when its size changed while it
// was read.
std::optional<std::string> get(const char* path, const char* name);
// The same for the item `itemName` inside the open folder `dirfd`, reached
// through the folder's descriptor (never its path) in one lookup; absent
// when `dirfd` is not open.
std::optional<std::string> getAt(int dirfd, const char* itemName, const char* name);

}  // namespace tessik::platform::xattr
