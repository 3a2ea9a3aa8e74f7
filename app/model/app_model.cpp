#include "model/app_model.h"

#include <mutex>
#include <stdexcept>
#include <utility>

#include <QThread>

#include "actions/organise_service.h"
#include "actions/stash_service.h"
#include "actions/trash_service.h"
#include "model/automation.h"
#include "model/clock.h"
#include "model/detail/hand_offs.h"
#include "model/detail/shield_writer.h"
#include "model/executor.h"
#include "model/file_actions.h"
#include "model/grant_flow.h"
#include "model/haptics.h"
#include "model/login_item_service.h"
#include "model/memory_policy.h"
#include "model/patrol_runs.h"
#include "model/preferences_store.h"
#include "model/realm_watcher_factory.h"
#include "model/repeating_timer.h"
#include "model/state_file_messages.h"
#include "model/system_log.h"
#include "model/territories.h"
#include "platform/user_dirs.h"
#include "realms/grant_store.h"
#include "realms/scoped_access.h"
#include "scan/metadata_reader.h"
#include "scan/scan_engine.h"
#include "scan/scan_session.h"
#include "snapshots/snapshot_scanner.h"
#include "snapshots/snapshot_store.h"

namespace varneth {

tessik::FileUrl AppModel::supportDirectory() {
    std::string folder;
    try {
        // The data home's "Varneth" (not created here); only without any data
        // home does the core make a private folder of its own.
        folder = tessik::UserDirs::applicationSupportFolder();
    } catch (const std::exception&) {
        // Not even a private folder could be made: a place no store can ever
        // create, so saves fail and nothing lands in a shared folder.
        folder = "/dev/null/Varneth";
    }
    return tessik::FileUrl::fromPath(folder, true);
}

namespace {

// The model is written against its seams only; filling the missing ones with
// the system's own is the caller's (Platform::completed()), so the model never
// links the Linux implementations.
Platform requireEverySeam(Platform platform) {
    if (!platform.executor || !platform.mainQueue || !platform.clock || !platform.timers || !platform.haptics ||
        !platform.systemLog || !platform.folderPicker || !platform.loginItems || !platform.watchers ||
        !platform.revealer)
        throw std::invalid_argument("AppModel needs every platform seam (see Platform::completed())");
    return platform;
}

}  // namespace

AppModel::AppModel(Services services, std::shared_ptr<PreferencesStore> preferences, Platform platform,
                   QObject* parent)
    : QObject(parent),
      preferences_(std::move(preferences)),
      platform_(requireEverySeam(std::move(platform))),
      handOffs_(std::make_unique<HandOffs>(platform_)),
      grantFlow_(std::make_unique<GrantFlow>(*this)),
      fileActions_(std::make_unique<FileActions>(*this)),
      patrols_(std::make_unique<PatrolRuns>(*this)),
      automation_(std::make_unique<Automation>(*this)),
      territories_(std::make_unique<Territories>(*this)) {
    Q_ASSERT(preferences_);
    returnLargeBlocksToTheSystem();
    // Step 1, the observable fields' initial values, is the member initialisers.
    tessik::LogSink log = [systemLog = platform_.systemLog](const std::string& line) { systemLog->write(line); };

    grantStore_ = services.grantStore
                      ? std::move(services.grantStore)
                      : std::make_shared<tessik::GrantStore>(supportDirectory().appending("grants.json"), log);
    session_ = services.session ? std::move(services.session)
                                : std::make_shared<tessik::ScanSession>(
                                      std::make_shared<tessik::ScanEngine>(&tessik::MetadataReader::entries),
                                      platform_.executor, platform_.mainQueue);
    snapshotScanner_ = services.snapshotScanner ? std::move(services.snapshotScanner)
                                                : std::make_shared<tessik::SnapshotScanner>();
    snapshotStore_ = services.snapshotStore
                         ? std::move(services.snapshotStore)
                         : std::make_shared<tessik::SnapshotStore>(supportDirectory().appending("snapshots.json"));
    trashService_ = services.trashService ? std::move(services.trashService)
                                          : std::make_shared<const tessik::TrashService>();
    stashService_ = services.stashService ? std::move(services.stashService)
                                          : std::make_shared<const tessik::StashService>();
    organiseService_ = services.organiseService ? std::move(services.organiseService)
                                                : std::make_shared<const tessik::OrganiseService>();
    if (services.realmIdentityStore)
        realmIdentityStore_ = std::move(services.realmIdentityStore);
    else
        realmIdentityStore_.emplace(supportDirectory(), log);
    shieldWriter_ = std::make_shared<ShieldWriter>(*realmIdentityStore_);

    grants_ = grantStore_->grants();
    realmReachability_ = grantFlow_->reachabilityBeforeFirstLook();
    reviewOnlyMode_ = preferences_->boolValue(QString::fromLatin1(reviewOnlyModeKey)).value_or(true);
    launchAtLogin_ = platform_.loginItems->isEnabled();
    // Files that could not be read are named at once; their stores keep them as they are.
    std::vector<tessik::FsError> unread;
    for (const auto* problem : {&grantStore_->loadProblem(), &realmIdentityStore_->loadProblem()})
        if (*problem) unread.push_back(**problem);
    if (auto problem = preferences_->loadError()) unread.push_back(*problem);
    errorMessage_ = StateFileMessages::unread(unread);
    // A setting that did not reach the disk is not in force: the model shows
    // what is stored and says why.
    connect(preferences_.get(), &PreferencesStore::saveFailed, this, [this](const QString& reason) {
        const bool stored = preferences_->boolValue(QString::fromLatin1(reviewOnlyModeKey)).value_or(true);
        if (stored != reviewOnlyMode_) {
            setReviewOnlyModeField(stored);
            setLastActionMessage(std::nullopt);
        }
        setErrorMessage(StateFileMessages::settingNotSaved(reason));
    });
    automation_->startStandGuardWatchers();
    automation_->startAutomationTimer();
    grantFlow_->lookAtFolders();
}

AppModel::~AppModel() {
    if (patrolTask_) patrolTask_->stop.request_stop();
    automationTimer_.reset();
    for (auto& entry : realmWatchers_)
        if (entry.second) entry.second->stop();
    realmWatchers_.clear();
    // The session stops its own listing and totals when it goes.
    session_.reset();
    // What finished meanwhile comes back to hand-offs that are gone with the
    // model, and is dropped.
    platform_.executor->waitForIdle();
}

GrantFlow& AppModel::grantFlow() { return *grantFlow_; }
const GrantFlow& AppModel::grantFlow() const { return *grantFlow_; }
FileActions& AppModel::fileActions() { return *fileActions_; }
const FileActions& AppModel::fileActions() const { return *fileActions_; }
PatrolRuns& AppModel::patrols() { return *patrols_; }
const PatrolRuns& AppModel::patrols() const { return *patrols_; }
Automation& AppModel::automation() { return *automation_; }
const Automation& AppModel::automation() const { return *automation_; }
Territories& AppModel::territories() { return *territories_; }
const Territories& AppModel::territories() const { return *territories_; }

void AppModel::assertGuiThread() const { Q_ASSERT(QThread::currentThread() == thread()); }

void AppModel::changed(Field field) { Q_EMIT fieldChanged(field); }

// ---- Setters: store, then tell. ----

#define VARNETH_SETTER(Name, member, Type, FieldName) \
    void AppModel::Name(Type value) {                 \
        assertGuiThread();                            \
        member = std::move(value);                    \
        changed(Field::FieldName);                    \
    }

void AppModel::setRealmIdentityStore(tessik::RealmIdentityStore store) {
    assertGuiThread();
    realmIdentityStore_ = std::move(store);
    changed(Field::realmIdentityStore);
}

VARNETH_SETTER(setGrants, grants_, std::vector<tessik::Grant>, grants)

VARNETH_SETTER(setRealmReachability, realmReachability_, RealmReachability, realmReachability)
VARNETH_SETTER(setActiveRootURL, activeRootURL_, std::optional<tessik::FileUrl>, activeRootURL)

// A snapshot of a large realm holds hundreds of thousands of entries: the one
// a setter replaces is freed on the executor when the model held it last.
#define VARNETH_SNAPSHOT_SETTER(Name, member, FieldName)                                     \
    void AppModel::Name(SnapshotPtr value) {                                               \
        assertGuiThread();                                                                 \
        SnapshotPtr old = std::exchange(member, std::move(value));                         \
        changed(Field::FieldName);                                                         \
        if (old && old.use_count() == 1 && old != member)                                  \
            platform_.executor->post([old = std::move(old)]() mutable { old.reset(); });    \
    }

VARNETH_SNAPSHOT_SETTER(setLatestSnapshot, latestSnapshot_, latestSnapshot)
VARNETH_SNAPSHOT_SETTER(setPreviousSnapshot, previousSnapshot_, previousSnapshot)
#undef VARNETH_SNAPSHOT_SETTER
VARNETH_SETTER(setDeltas, deltas_, std::vector<tessik::SnapshotDelta>, deltas)
VARNETH_SETTER(setFindings, findings_, std::vector<tessik::ReviewFinding>, findings)
VARNETH_SETTER(setHeavyItems, heavyItems_, std::vector<tessik::HeavyItem>, heavyItems)
VARNETH_SETTER(setLiveRemovedBytesByPath, liveRemovedBytesByPath_, LiveRemovals, liveRemovedBytesByPath)
VARNETH_SETTER(setIsLoadingRealmHistory, isLoadingRealmHistory_, bool, isLoadingRealmHistory)
VARNETH_SETTER(setHistoryLoadGeneration, historyLoadGeneration_, int64_t, historyLoadGeneration)
VARNETH_SETTER(setTerritorySummaries, territorySummaries_, std::vector<tessik::RealmSummary>, territorySummaries)
VARNETH_SETTER(setIsLoadingTerritories, isLoadingTerritories_, bool, isLoadingTerritories)
VARNETH_SETTER(setTerritoryLoadGeneration, territoryLoadGeneration_, int64_t, territoryLoadGeneration)
VARNETH_SETTER(setTerritoriesAreStale, territoriesAreStale_, bool, territoriesAreStale)
VARNETH_SETTER(setIsPatrolling, isPatrolling_, bool, isPatrolling)
VARNETH_SETTER(setPatrollingRootURL, patrollingRootURL_, std::optional<tessik::FileUrl>, patrollingRootURL)
VARNETH_SETTER(setPatrolProgress, patrolProgress_, std::optional<tessik::PatrolProgress>, patrolProgress)
VARNETH_SETTER(setLastTrashOperation, lastTrashOperation_, std::optional<tessik::TrashOperation>, lastTrashOperation)
VARNETH_SETTER(setLastStashOperation, lastStashOperation_, std::optional<tessik::StashOperation>, lastStashOperation)
VARNETH_SETTER(setLastOrganiseOperation, lastOrganiseOperation_, std::optional<tessik::StashOperation>,
               lastOrganiseOperation)
VARNETH_SETTER(setPendingRuleFilingPlan, pendingRuleFilingPlan_, std::optional<tessik::OrganisePlan>,
               pendingRuleFilingPlan)
VARNETH_SETTER(setLastActionMessage, lastActionMessage_, std::optional<QString>, lastActionMessage)
VARNETH_SETTER(setErrorMessage, errorMessage_, std::optional<QString>, errorMessage)
VARNETH_SETTER(setReviewOnlyModeField, reviewOnlyMode_, bool, reviewOnlyMode)
VARNETH_SETTER(setActiveAccess, activeAccess_, AccessPtr, activeAccess)
VARNETH_SETTER(setPatrolAccess, patrolAccess_, AccessPtr, patrolAccess)
VARNETH_SETTER(setPatrolTask, patrolTask_, std::optional<PatrolTask>, patrolTask)
VARNETH_SETTER(setAutomationTimer, automationTimer_, std::unique_ptr<RepeatingTimer>, automationTimer)
VARNETH_SETTER(setRealmWatchers, realmWatchers_, WatcherMap, realmWatchers)
VARNETH_SETTER(setLaunchAtLoginField, launchAtLogin_, bool, launchAtLogin)

#undef VARNETH_SETTER

}  // namespace varneth
