/*
 * Sums the moved items' allocated sizes, clamping at the int64 limit instead of wrapping.
 */
#include "actions/trash_operation.h"

#include "foundation/saturating.h"

namespace tessik {

int64_t TrashOperation::totalBytes() const {
    int64_t total = 0;
    for (const auto& item : moved) total = saturatingAdd(total, item.allocatedSize);
    return total;
}

}  // namespace tessik
