#pragma once

#include <string>
#include <vector>

namespace tessik::test {

// The descriptors this process holds open on `path` or anything below it, as
// "N -> target" read from /proc/self/fd: what would keep the volume under
// `path` busy. `path` is compared as the kernel names it (links resolved).
std::vector<std::string> descriptorsUnder(const std::string& path);

}  // namespace tessik::test
