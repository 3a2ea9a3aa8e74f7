#pragma once

#include <cstdint>

#include "actions/file_identity.h"
#include "foundation/file_url.h"

namespace tessik {

// One reviewed item to move to the Trash, with what it was when reviewed.
struct TrashRequest {
    FileUrl url;
    int64_t allocatedSize = 0;
    FileIdentity expectedIdentity;

    bool operator==(const TrashRequest&) const = default;
};

}  // namespace tessik
