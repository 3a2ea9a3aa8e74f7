#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/file_url.h"
#include "scan/file_kind.h"

namespace tessik {

// The filing an organise run proposes for one folder: per kind, the subfolder
// its loose files would go into. No moves means nothing to do.
struct OrganisePlan {
    struct CategoryMove {
        FileKind kind;
        std::string destinationFolderName;
        // Sorted by name in plain byte order.
        std::vector<FileUrl> files;
        // Logical bytes.
        int64_t totalBytes = 0;

        bool operator==(const CategoryMove&) const = default;
    };

    FileUrl realm;
    // In the order of FileKind::allCases().
    std::vector<CategoryMove> moves;

    bool operator==(const OrganisePlan&) const = default;
};

}  // namespace tessik
