#pragma once

#include <string>
#include <vector>

#include "foundation/date.h"
#include "foundation/uuid.h"
#include "snapshots/scan_issue.h"
#include "snapshots/snapshot_entry.h"

namespace tessik {

// One patrol of one realm: every path the walk could see, sorted by relative
// path, and every place it could not. Equal when every field is, arrays in order.
struct ScanSnapshot {
    Uuid id;
    std::string rootPath;
    Date capturedAt;
    SnapshotEntries entries;
    std::vector<ScanIssue> issues;
    bool isComplete = false;

    bool operator==(const ScanSnapshot&) const = default;
};

}  // namespace tessik
