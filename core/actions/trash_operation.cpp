#include "actions/trash_operation.h"

#include <limits>

namespace tessik {

int64_t TrashOperation::totalBytes() const {
    int64_t total = 0;
    for (const auto& item : moved) {
        if (__builtin_add_overflow(total, item.allocatedSize, &total))
            total = item.allocatedSize > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    }
    return total;
}

}  // namespace tessik
