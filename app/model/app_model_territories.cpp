// Territories loading. STUB: not built yet.

#include "model/app_model.h"
#include "model/detail/background.h"

namespace varneth {

QFuture<void> AppModel::showTerritories() { return detail::finishedFuture(); }  // STUB

QFuture<void> AppModel::loadTerritories() { return detail::finishedFuture(); }  // STUB

}  // namespace varneth
