/*
 * Holds the state the model exposes, from realm grants and snapshots to patrol progress, undo
 * records and automation, as plain members that the model's .cpp files read and write directly.
 */
#pragma once

// Private to the model's .cpp files.

#include <memory>
#include <optional>
#include <vector>

#include <QString>

#include "actions/organise_plan.h"
#include "actions/stash_operation.h"
#include "actions/trash_operation.h"
#include "foundation/file_url.h"
#include "model/app_model.h"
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

// The model's observable fields, in declaration order.
struct AppModel::Fields {
    std::optional<tessik::RealmIdentityStore> realmIdentityStore;
    std::vector<tessik::Grant> grants;
    RealmReachability realmReachability;
    std::optional<tessik::FileUrl> activeRootURL;
    // The newest snapshot and the one before it; `deltas` holds what changed from the earlier to
    // the newer.
    SnapshotPtr latestSnapshot;
    SnapshotPtr previousSnapshot;
    std::vector<tessik::SnapshotDelta> deltas;
    std::vector<tessik::ReviewFinding> findings;
    std::vector<tessik::HeavyItem> heavyItems;
    LiveRemovals liveRemovedBytesByPath;
    bool isLoadingRealmHistory = false;
    int64_t historyLoadGeneration = 0;
    std::vector<tessik::RealmSummary> territorySummaries;
    bool isLoadingTerritories = false;
    int64_t territoryLoadGeneration = 0;
    // Starts true, so the territory summaries count as needing a load before the first load has
    // run.
    bool territoriesAreStale = true;
    std::optional<QString> territoriesUnread;
    bool isPatrolling = false;
    std::optional<tessik::FileUrl> patrollingRootURL;
    std::optional<tessik::PatrolProgress> patrolProgress;
    std::optional<tessik::TrashOperation> lastTrashOperation;
    std::optional<tessik::StashOperation> lastStashOperation;
    // Organise runs keep their undo record in the same StashOperation type as stashes.
    std::optional<tessik::StashOperation> lastOrganiseOperation;
    std::optional<tessik::OrganisePlan> pendingRuleFilingPlan;
    std::optional<QString> lastActionMessage;
    ActionRun lastActionRun = ActionRun::none;
    std::optional<QString> errorMessage;
    // Starts true, so the model begins in review-only mode.
    bool reviewOnlyMode = true;
    AccessPtr activeAccess;
    AccessPtr patrolAccess;
    std::optional<PatrolTask> patrolTask;
    // The 60-second timer that Automation::startAutomationTimer starts once.
    std::unique_ptr<RepeatingTimer> automationTimer;
    // Watchers of stand-guard realms; Automation::stopWatcher stops and removes a realm's entry.
    WatcherMap realmWatchers;
    // Automation::setLaunchAtLogin writes it back unchanged when the login-item service fails.
    bool launchAtLogin = false;
};

}  // namespace varneth
