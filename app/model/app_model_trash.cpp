// Trash actions, undo and Review Only. STUB: not built yet.

#include "model/app_model.h"
#include "model/detail/background.h"

namespace varneth {

QFuture<void> AppModel::moveToTrash(const tessik::ReviewFinding&, const tessik::FileIdentity&) {
    return detail::finishedFuture();  // STUB
}

QFuture<void> AppModel::moveFindingsToTrash(const std::vector<tessik::ReviewFinding>&) {
    return detail::finishedFuture();  // STUB
}

QFuture<void> AppModel::undoLastTrash() { return detail::finishedFuture(); }  // STUB

void AppModel::setReviewOnlyMode(bool) {}  // STUB

bool AppModel::isInside(const tessik::FileUrl&, const tessik::FileUrl&) { return false; }  // STUB

}  // namespace varneth
