#pragma once

#include <cstdint>

namespace tessik {

// The totals of one folder subtree on the folder's own volume.
struct DirectoryStats {
    int64_t allocated = 0;        // each hard-linked file once
    int64_t logical = 0;          // each hard-linked file once
    int64_t fileCount = 0;        // every name of a hard-linked file
    int64_t restrictedCount = 0;  // folders whose listing was refused, the starting one included

    bool operator==(const DirectoryStats&) const = default;
};

}  // namespace tessik
