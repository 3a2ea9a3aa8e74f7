#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "scan/file_kind.h"

namespace tessik {

// One of the heaviest items of a realm, with its change since the patrol
// before and how long it has gone untouched.
struct HeavyItem {
    std::string id;  // equal to relativePath
    std::string relativePath;
    int64_t allocatedSize = 0;
    bool isDirectory = false;
    FileKind kind = FileKind::other;
    // None without a previous patrol, when it had no entries, or when the path is new.
    std::optional<int64_t> byteDeltaSincePrevious;
    // Whole days from the modification date to the capture, by the user's calendar and time zone.
    std::optional<int64_t> daysUntouched;

    bool operator==(const HeavyItem&) const = default;
};

}  // namespace tessik
