#include "realms/scoped_access.h"

namespace tessik {

ScopedAccess::ScopedAccess(FileUrl url, bool didStartAccessing, StopFunction stop)
    : url_(std::move(url)), didStartAccessing_(didStartAccessing), stop_(std::move(stop)) {}

ScopedAccess::~ScopedAccess() {
    if (!didStartAccessing_ || !stop_) return;
    try {
        stop_(url_);
    } catch (...) {
    }
}

}  // namespace tessik
