#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "foundation/date.h"
#include "review/patrol_cadence.h"

namespace tessik::RealmSummaryBuilder {

// The last component of the grant's path, or the whole path when that is
// empty, so a realm at the root of the file system is called "/".
std::string displayName(std::string_view grantPath);

// Whether an automatic patrol is due now. A realm never patrolled is not shown
// as overdue (although the automation considers it due), and off and
// stand-guard realms never are.
bool isOverdue(PatrolCadence cadence, std::optional<Date> lastPatrolled, Date now);

}  // namespace tessik::RealmSummaryBuilder
