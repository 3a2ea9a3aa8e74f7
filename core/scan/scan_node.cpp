/*
 * Makes a row's shown name, validity flag and sort key once from its entry, and picks its shown
 * size.
 */
#include "scan/scan_node.h"

#include "foundation/text.h"

namespace tessik {

ScanNode::ScanNode(FileEntry entry) : entry_(std::move(entry)) {
    std::string name = entry_.name();
    hasValidName_ = Text::isValidUtf8(name);
    // `name` is moved only when valid; the replacing branch reads it intact.
    displayName_ = hasValidName_ ? std::move(name) : Text::replacingInvalidUtf8(name);
    sortKey_ = Text::standardSortKey(displayName_);
}

int64_t ScanNode::displaySize() const {
    if (!entry_.isDirectory) return entry_.allocatedSize;
    if (aggregate_) return aggregate_->allocated;
    if (progress_) return progress_->bytesSeen;
    return 0;
}

}  // namespace tessik
