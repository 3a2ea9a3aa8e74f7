#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "foundation/file_url.h"

namespace tessik {

// One item that went to the Trash; also what a put-back takes.
struct TrashedItem {
    FileUrl originalURL;
    FileUrl trashURL;
    int64_t allocatedSize = 0;

    bool operator==(const TrashedItem&) const = default;
};

struct TrashedItemHash {
    size_t operator()(const TrashedItem& item) const noexcept {
        FileUrlHash hash;
        size_t h = hash(item.originalURL) * 31 + hash(item.trashURL);
        return h * 31 + std::hash<int64_t>()(item.allocatedSize);
    }
};

}  // namespace tessik
