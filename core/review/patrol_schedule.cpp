/*
 * Off and stand-guard never become due by time; a realm never patrolled is due now, otherwise at
 * its last patrol plus a fixed day or week.
 */
#include "review/patrol_schedule.h"

namespace tessik::PatrolSchedule {

std::optional<Date> nextDue(PatrolCadence cadence, std::optional<Date> lastPatrolled, Date now) {
    if (cadence == PatrolCadence::off || cadence == PatrolCadence::standGuard) return std::nullopt;
    if (!lastPatrolled) return now;
    constexpr double day = 86400;
    constexpr double week = 604800;
    return lastPatrolled->addingTimeInterval(cadence == PatrolCadence::daily ? day : week);
}

}  // namespace tessik::PatrolSchedule
