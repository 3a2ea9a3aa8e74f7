// Territories loading: one summary per granted realm, built from the store
// off the GUI thread; the last load started wins.

#include <map>
#include <set>

#include "model/app_model.h"
#include "model/clock.h"
#include "model/detail/futures.h"
#include "model/detail/hand_offs.h"
#include "review/realm_history_loader.h"
#include "review/realm_summary_builder.h"

namespace varneth {

QFuture<void> AppModel::showTerritories() {
    assertGuiThread();
    clearActiveRealm();
    if (!territoriesAreStale_ && !territorySummaries_.empty()) return detail::finishedFuture();
    return loadTerritories();
}

QFuture<void> AppModel::loadTerritories() {
    assertGuiThread();
    setTerritoryLoadGeneration(territoryLoadGeneration_ + 1);
    setIsLoadingTerritories(true);

    std::vector<tessik::Grant> grants = grants_;
    std::map<tessik::Uuid, tessik::PatrolCadence> cadences;
    for (const tessik::Grant& grant : grants) cadences[grant.id] = cadence(grant);
    // One date for every summary of this load.
    const tessik::Date now = platform_.clock->now();

    // The last load started wins.
    return handOffs_->territoryLoads.latest(
        [store = snapshotStore_, grants = std::move(grants), cadences = std::move(cadences), now] {
            std::vector<tessik::RealmSummary> summaries;
            summaries.reserve(grants.size());
            for (const tessik::Grant& grant : grants) {
                const tessik::FileUrl root = tessik::FileUrl::fromPath(grant.path, true).standardized();
                tessik::RealmHistory history = tessik::RealmHistoryLoader::load(root, *store, now);
                auto found = cadences.find(grant.id);
                const tessik::PatrolCadence realmCadence =
                    found == cadences.end() ? tessik::PatrolCadence(tessik::PatrolCadence::off) : found->second;
                summaries.push_back(tessik::RealmSummaryBuilder::summary(grant, history, realmCadence, now));
            }
            return summaries;
        },
        [this](std::vector<tessik::RealmSummary> summaries) {
            // A realm removed while the load ran is not shown.
            std::set<std::string> granted;
            for (const tessik::Grant& grant : grants_) granted.insert(grant.path);
            std::erase_if(summaries, [&](const tessik::RealmSummary& summary) { return !granted.count(summary.path); });
            setTerritorySummaries(std::move(summaries));
            setIsLoadingTerritories(false);
            setTerritoriesAreStale(false);
        });
}

}  // namespace varneth
