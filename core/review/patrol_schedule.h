#pragma once

#include <optional>

#include "foundation/date.h"
#include "review/patrol_cadence.h"

namespace tessik::PatrolSchedule {

// The date from which a realm is due for an automatic patrol, or nothing when
// its cadence never makes it due by time. A realm never patrolled is due at
// `now`. Daily and weekly are fixed intervals (86,400 and 604,800 seconds), not
// calendar days, so a change of time zone or daylight saving moves nothing.
// A caller treats the realm as due when a date is returned and `now` is not before it.
std::optional<Date> nextDue(PatrolCadence cadence, std::optional<Date> lastPatrolled, Date now);

}  // namespace tessik::PatrolSchedule
