/*
 * Ends a granted folder's access in the destructor, only when it was started and a stop function
 * exists; stop's exceptions are swallowed so destruction cannot throw.
 */
#include "realms/scoped_access.h"

namespace tessik {

ScopedAccess::ScopedAccess(FileUrl url, bool didStartAccessing, StopFunction stop,
                           std::optional<platform::GrantedIdentity> granted)
    : url_(std::move(url)), didStartAccessing_(didStartAccessing), stop_(std::move(stop)), granted_(std::move(granted)) {}

ScopedAccess::~ScopedAccess() {
    if (!didStartAccessing_ || !stop_) return;
    try {
        stop_(url_);
    } catch (...) {
    }
}

}  // namespace tessik
