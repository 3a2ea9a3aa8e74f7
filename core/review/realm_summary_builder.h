#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "foundation/date.h"
#include "realms/grant.h"
#include "review/patrol_cadence.h"
#include "review/realm_history.h"
#include "review/realm_summary.h"

namespace tessik::RealmSummaryBuilder {

// The last component of the grant's path, or the whole path when that is
// empty, so a realm at the root of the file system is called "/".
std::string displayName(std::string_view grantPath);

// Whether an automatic patrol is due now. A realm never patrolled is not shown
// as overdue (although the automation considers it due), and off and
// stand-guard realms never are.
bool isOverdue(PatrolCadence cadence, std::optional<Date> lastPatrolled, Date now);

// A realm's line in the territories overview: only the grant's path is read;
// the total is the sum of the newest snapshot's top-level entries (folders
// already hold their contents), saturating rather than overflowing.
RealmSummary summary(const Grant& grant, const RealmHistory& history, PatrolCadence cadence, Date now);

}  // namespace tessik::RealmSummaryBuilder
