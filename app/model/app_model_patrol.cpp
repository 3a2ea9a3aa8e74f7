// Patrol runs. STUB: not built yet; each member only keeps the build whole.

#include "model/app_model.h"
#include "model/detail/background.h"

namespace varneth {

QFuture<std::optional<int64_t>> AppModel::patrol(const tessik::FileUrl&, AccessPtr) {
    return detail::finishedFuture(std::optional<int64_t>());  // STUB
}

QFuture<void> AppModel::patrolActiveRealm() { return detail::finishedFuture(); }  // STUB

QFuture<void> AppModel::patrolAllRealms() { return detail::finishedFuture(); }  // STUB

void AppModel::refreshHeavyItems() {}  // STUB

}  // namespace varneth
