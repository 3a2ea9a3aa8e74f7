#pragma once

#include <vector>

#include "actions/stash_failure.h"
#include "actions/stashed_item.h"

namespace tessik {

// The result of a put-back, each list in input order.
struct StashRestoreOperation {
    std::vector<StashedItem> restored;
    std::vector<StashFailure> failures;
};

}  // namespace tessik
