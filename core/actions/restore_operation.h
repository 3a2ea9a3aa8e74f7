#pragma once

#include <vector>

#include "actions/trash_failure.h"
#include "actions/trashed_item.h"

namespace tessik {

// The result of one put-back, each list in input order.
struct RestoreOperation {
    std::vector<TrashedItem> restored;
    std::vector<TrashFailure> failures;
};

}  // namespace tessik
