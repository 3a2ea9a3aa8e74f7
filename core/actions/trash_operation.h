#pragma once

#include <cstdint>
#include <vector>

#include "actions/trash_failure.h"
#include "actions/trashed_item.h"

namespace tessik {

// The result of one Trash call, each list in request order.
struct TrashOperation {
    std::vector<TrashedItem> moved;
    std::vector<TrashFailure> failures;

    // The allocated bytes of the moved items; saturates instead of overflowing.
    int64_t totalBytes() const;
};

}  // namespace tessik
