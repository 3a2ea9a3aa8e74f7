#pragma once

#include "actions/put_back_operation.h"
#include "actions/trash_failure.h"
#include "actions/trashed_item.h"

namespace tessik {

// The result of one put-back from the Trash.
using RestoreOperation = PutBackOperation<TrashedItem, TrashFailure>;

}  // namespace tessik
