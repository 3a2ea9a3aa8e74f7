#include "review/realm_summary_builder.h"

#include "foundation/file_url.h"
#include "review/patrol_schedule.h"

namespace tessik::RealmSummaryBuilder {

std::string displayName(std::string_view grantPath) {
    FileUrl url = FileUrl::fromPath(grantPath);
    std::string name = url.lastPathComponent();
    return name.empty() ? url.path() : name;
}

bool isOverdue(PatrolCadence cadence, std::optional<Date> lastPatrolled, Date now) {
    if (!lastPatrolled) return false;
    auto due = PatrolSchedule::nextDue(cadence, lastPatrolled, now);
    return due && !(now < *due);
}

}  // namespace tessik::RealmSummaryBuilder
