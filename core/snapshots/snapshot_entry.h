#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "foundation/date.h"
#include "scan/file_kind.h"

namespace tessik {

// One path of a snapshot, file or folder. A folder's size is the total of the
// files counted below it; a hard-linked file carries its bytes on one link only.
struct SnapshotEntry {
    std::string relativePath;
    int64_t allocatedSize = 0;
    std::optional<Date> modifiedAt;
    FileKind kind = FileKind::other;
    bool isDirectory = false;

    bool operator==(const SnapshotEntry&) const = default;
};

struct SnapshotEntryHash {
    size_t operator()(const SnapshotEntry& entry) const noexcept;
};

}  // namespace tessik
