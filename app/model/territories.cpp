// Territories loading: one summary per granted realm, built from the store
// off the GUI thread; the last load started wins.

#include <QFuture>
#include <map>
#include <set>

#include "model/territories.h"

#include "foundation/date.h"
#include "foundation/file_url.h"
#include "foundation/uuid.h"
#include "model/app_model.h"
#include "model/automation.h"
#include "model/clock.h"
#include "model/detail/futures.h"
#include "model/executor.h"
#include "model/hand_off.h"
#include "realms/grant.h"
#include "review/patrol_cadence.h"
#include "review/realm_history_loader.h"
#include "review/realm_summary.h"
#include "review/realm_summary_builder.h"

namespace varneth {

Territories::Territories(AppModel& model)
    : model_(model), loads_(std::make_unique<HandOff>(model.platform().executor, model.platform().mainQueue)) {}

Territories::~Territories() = default;

QFuture<void> Territories::showTerritories() {
    model_.assertGuiThread();
    model_.clearActiveRealm();
    if (!model_.territoriesAreStale() && !model_.territorySummaries().empty()) return detail::finishedFuture();
    return loadTerritories();
}

QFuture<void> Territories::loadTerritories() {
    model_.assertGuiThread();
    model_.setTerritoryLoadGeneration(model_.territoryLoadGeneration() + 1);
    model_.setIsLoadingTerritories(true);

    std::vector<tessik::Grant> grants = model_.grants();
    std::map<tessik::Uuid, tessik::PatrolCadence> cadences;
    for (const tessik::Grant& grant : grants) cadences[grant.id] = model_.automation().cadence(grant);
    // One date for every summary of this load.
    const tessik::Date now = model_.platform().clock->now();

    // The last load started wins.
    return loads_->latest(
        [store = model_.snapshotStore(), grants = std::move(grants), cadences = std::move(cadences), now] {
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
            for (const tessik::Grant& grant : model_.grants()) granted.insert(grant.path);
            std::erase_if(summaries, [&](const tessik::RealmSummary& summary) { return !granted.count(summary.path); });
            model_.setTerritorySummaries(std::move(summaries));
            model_.setIsLoadingTerritories(false);
            model_.setTerritoriesAreStale(false);
        });
}

}  // namespace varneth
