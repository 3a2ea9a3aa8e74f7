#pragma once

#include <cstdint>

namespace tessik {

// A running total's progress: files met and allocated bytes counted so far.
struct ScanProgress {
    int64_t filesSeen = 0;
    int64_t bytesSeen = 0;

    bool operator==(const ScanProgress&) const = default;
};

}  // namespace tessik
