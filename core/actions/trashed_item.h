#pragma once

#include <cstdint>

#include "foundation/file_url.h"

namespace tessik {

// One item that went to the Trash; also what a put-back takes.
struct TrashedItem {
    FileUrl originalURL;
    FileUrl trashURL;
    int64_t allocatedSize = 0;

    bool operator==(const TrashedItem&) const = default;
};

}  // namespace tessik
