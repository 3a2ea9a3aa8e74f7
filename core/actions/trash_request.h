#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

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

struct TrashRequestHash {
    size_t operator()(const TrashRequest& request) const noexcept {
        size_t h = FileUrlHash()(request.url);
        h = h * 31 + std::hash<int64_t>()(request.allocatedSize);
        return h * 31 + FileIdentityHash()(request.expectedIdentity);
    }
};

}  // namespace tessik
