#pragma once

#include "actions/put_back_operation.h"
#include "actions/stash_failure.h"
#include "actions/stashed_item.h"

namespace tessik {

// The result of putting back what a stash or an organise run moved.
using StashRestoreOperation = PutBackOperation<StashedItem, StashFailure>;

}  // namespace tessik
