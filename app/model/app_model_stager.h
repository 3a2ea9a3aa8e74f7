#pragma once

// For tests, the screen renderer and the benchmarks only: the application's
// own code never includes this (the include-layers test checks it). Screens
// observe the model and call its operations; they never write its fields.

#include <memory>
#include <utility>

#include "actions/organise_plan.h"
#include "actions/stash_operation.h"
#include "actions/trash_operation.h"
#include "foundation/file_url.h"
#include "model/app_model.h"
#include "model/file_actions.h"
#include "model/patrol_runs.h"
#include "model/realm_reachability.h"
#include "model/realm_watcher_factory.h"
#include "model/repeating_timer.h"
#include "realms/grant.h"
#include "realms/realm_identity_store.h"
#include "review/heavy_item.h"
#include "review/patrol_progress.h"
#include "review/realm_summary.h"
#include "review/review_finding.h"
#include "snapshots/snapshot_delta.h"

namespace varneth {

// Writes the model's observable fields directly, to put it in a state a test
// or a picture needs without running the operations that lead there. Each
// write stores, then emits fieldChanged, exactly as the model's own writes do.
// GUI thread, like the model.
class AppModelStager {
public:
    using SnapshotPtr = AppModel::SnapshotPtr;
    using AccessPtr = AppModel::AccessPtr;
    using WatcherMap = AppModel::WatcherMap;
    using LiveRemovals = AppModel::LiveRemovals;

    explicit AppModelStager(AppModel& model) : model_(model) {}

    // The model's grant store, for a test or a picture to grant folders
    // before it stages the grants; the application itself reaches the store
    // only through the grant flow.
    const std::shared_ptr<tessik::GrantStore>& grantStore() const { return model_.grantStore(); }

    void setRealmIdentityStore(tessik::RealmIdentityStore store) { model_.setRealmIdentityStore(std::move(store)); }
    void setGrants(std::vector<tessik::Grant> grants) { model_.setGrants(std::move(grants)); }
    void setRealmReachability(RealmReachability reachability) {
        model_.setRealmReachability(std::move(reachability));
    }
    void setActiveRootURL(std::optional<tessik::FileUrl> url) { model_.setActiveRootURL(std::move(url)); }
    void setLatestSnapshot(SnapshotPtr snapshot) { model_.setLatestSnapshot(std::move(snapshot)); }
    void setPreviousSnapshot(SnapshotPtr snapshot) { model_.setPreviousSnapshot(std::move(snapshot)); }
    void setDeltas(std::vector<tessik::SnapshotDelta> deltas) { model_.setDeltas(std::move(deltas)); }
    void setFindings(std::vector<tessik::ReviewFinding> findings) { model_.setFindings(std::move(findings)); }
    void setHeavyItems(std::vector<tessik::HeavyItem> items) { model_.setHeavyItems(std::move(items)); }
    void setLiveRemovedBytesByPath(LiveRemovals removals) { model_.setLiveRemovedBytesByPath(std::move(removals)); }
    void setIsLoadingRealmHistory(bool loading) { model_.setIsLoadingRealmHistory(loading); }
    void setHistoryLoadGeneration(int64_t generation) { model_.setHistoryLoadGeneration(generation); }
    void setTerritorySummaries(std::vector<tessik::RealmSummary> summaries) {
        model_.setTerritorySummaries(std::move(summaries));
    }
    void setIsLoadingTerritories(bool loading) { model_.setIsLoadingTerritories(loading); }
    void setTerritoryLoadGeneration(int64_t generation) { model_.setTerritoryLoadGeneration(generation); }
    void setTerritoriesUnread(std::optional<QString> reason) { model_.setTerritoriesUnread(std::move(reason)); }
    void setTerritoriesAreStale(bool stale) { model_.setTerritoriesAreStale(stale); }
    void setIsPatrolling(bool patrolling) { model_.setIsPatrolling(patrolling); }
    void setPatrollingRootURL(std::optional<tessik::FileUrl> url) { model_.setPatrollingRootURL(std::move(url)); }
    void setPatrolProgress(std::optional<tessik::PatrolProgress> progress) {
        model_.setPatrolProgress(std::move(progress));
    }
    void setLastTrashOperation(std::optional<tessik::TrashOperation> operation) {
        model_.setLastTrashOperation(std::move(operation));
    }
    void setLastStashOperation(std::optional<tessik::StashOperation> operation) {
        model_.setLastStashOperation(std::move(operation));
    }
    void setLastOrganiseOperation(std::optional<tessik::StashOperation> operation) {
        model_.setLastOrganiseOperation(std::move(operation));
    }
    void setPendingRuleFilingPlan(std::optional<tessik::OrganisePlan> plan) {
        model_.setPendingRuleFilingPlan(std::move(plan));
    }
    // The message and the run it reports: beside it that run's undo is
    // offered while its record is held.
    void setLastActionMessage(std::optional<QString> message, ActionRun run = ActionRun::none) {
        model_.setLastActionMessage(std::move(message), run);
    }
    void setStashReport(const QString& message) { model_.setLastActionMessage(message, ActionRun::stash); }
    void setOrganiseReport(const QString& message) { model_.setLastActionMessage(message, ActionRun::organise); }
    void setErrorMessage(std::optional<QString> message) { model_.setErrorMessage(std::move(message)); }
    void setReviewOnlyModeField(bool on) { model_.setReviewOnlyModeField(on); }
    void setActiveAccess(AccessPtr access) { model_.setActiveAccess(std::move(access)); }
    void setPatrolAccess(AccessPtr access) { model_.setPatrolAccess(std::move(access)); }
    void setPatrolTask(std::optional<PatrolTask> task) { model_.setPatrolTask(std::move(task)); }
    void setAutomationTimer(std::unique_ptr<RepeatingTimer> timer) { model_.setAutomationTimer(std::move(timer)); }
    void setRealmWatchers(WatcherMap watchers) { model_.setRealmWatchers(std::move(watchers)); }
    void setLaunchAtLoginField(bool enabled) { model_.setLaunchAtLoginField(enabled); }

private:
    AppModel& model_;
};

// stage(model).setFindings(...): one write, in a line that says it is staged.
inline AppModelStager stage(AppModel& model) { return AppModelStager(model); }

}  // namespace varneth
