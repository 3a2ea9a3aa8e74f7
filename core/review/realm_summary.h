#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "foundation/date.h"

namespace tessik {

// One realm's line in the territories overview. Identified by its path.
struct RealmSummary {
    std::string path;
    std::string displayName;
    int64_t totalBytes = 0;
    int64_t findingsCount = 0;
    std::optional<Date> lastPatrolled;
    bool isOverdue = false;

    const std::string& id() const { return path; }
    bool operator==(const RealmSummary&) const = default;
};

}  // namespace tessik
