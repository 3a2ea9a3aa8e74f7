#pragma once

#include "foundation/file_url.h"

namespace tessik {

// One item a stash or an organise run moved: where it was and where it went.
struct StashedItem {
    FileUrl originalURL;
    FileUrl stashedURL;

    bool operator==(const StashedItem&) const = default;
};

struct StashedItemHash {
    size_t operator()(const StashedItem& item) const noexcept {
        FileUrlHash hash;
        return hash(item.originalURL) * 31 + hash(item.stashedURL);
    }
};

}  // namespace tessik
