/*
 * Builds a realm's overview line from its grant path, newest snapshot and cadence; lateness comes
 * from PatrolSchedule::nextDue.
 */
#include "review/realm_summary_builder.h"

#include <climits>

#include "foundation/file_url.h"
#include "foundation/saturating.h"
#include "review/patrol_schedule.h"

namespace tessik::RealmSummaryBuilder {

std::string displayName(std::string_view grantPath) {
    FileUrl url = FileUrl::fromPath(grantPath);
    std::string name = url.lastPathComponent();
    return name.empty() ? url.path() : name;
}

bool isOverdue(PatrolCadence cadence, std::optional<Date> lastPatrolled, Date now) {
    // Returns early because nextDue gives now for a never-patrolled realm, which would otherwise
    // count as overdue.
    if (!lastPatrolled) return false;
    auto due = PatrolSchedule::nextDue(cadence, lastPatrolled, now);
    return due && !(now < *due);
}

RealmSummary summary(const Grant& grant, const RealmHistory& history, PatrolCadence cadence, Date now) {
    RealmSummary s;
    s.path = grant.path;
    s.displayName = displayName(grant.path);
    if (const auto& latest = history.latestSnapshot) {
        int64_t total = 0;
        for (const auto& e : latest->entries)
            if (e.relativePath().find('/') == std::string::npos) total = saturatingAdd(total, e.allocatedSize);
        s.totalBytes = total;
        s.lastPatrolled = latest->capturedAt;
    }
    s.findingsCount = static_cast<int64_t>(history.findings.size());
    s.isOverdue = isOverdue(cadence, s.lastPatrolled, now);
    return s;
}

}  // namespace tessik::RealmSummaryBuilder
