// Automation. STUB: not built yet, except the timer's body.

#include "model/app_model.h"
#include "model/detail/background.h"

namespace varneth {

void AppModel::automationTimerFired() { checkScheduledPatrols(); }

QFuture<void> AppModel::checkScheduledPatrols() { return detail::finishedFuture(); }  // STUB

QFuture<void> AppModel::runAutomaticPatrol(const tessik::Grant&) { return detail::finishedFuture(); }  // STUB

tessik::PatrolCadence AppModel::cadence(const tessik::Grant&) const { return tessik::PatrolCadence::off; }  // STUB

void AppModel::setCadence(tessik::PatrolCadence, const tessik::Grant&) {}  // STUB

void AppModel::watcherDidSettle(const tessik::Grant&) {}  // STUB

QFuture<std::optional<tessik::Date>> AppModel::lastPatrolDate(const tessik::Grant&) {
    return detail::finishedFuture(std::optional<tessik::Date>());  // STUB
}

}  // namespace varneth
