/*
 * Builds, tears down and exposes the application model: the constructor checks the platform seams,
 * fills every service not supplied with a default, reads grants, reachability, Review Only and the
 * login-item state, and gathers the state files that could not be read into errorMessage. It then
 * starts the stand-guard watchers, the automation timer and the first look at the folders, in that
 * order. Every observable field lives in fields_ and is written only through a setter that asserts
 * the GUI thread, stores and then emits fieldChanged, with no equality check. The two snapshot
 * setters also hand a replaced snapshot to the executor when the model held its last reference, so
 * a large snapshot is freed off the GUI thread. The destructor stops the patrol, the timer, the
 * watchers and the session, then waits for the executor before the members are destroyed.
 */
#include "model/app_model.h"

#include <mutex>
#include <stdexcept>
#include <utility>

#include <QThread>

#include "actions/organise_plan.h"
#include "actions/organise_service.h"
#include "actions/stash_operation.h"
#include "actions/stash_service.h"
#include "actions/trash_operation.h"
#include "actions/trash_service.h"
#include "foundation/file_url.h"
#include "model/automation.h"
#include "model/clock.h"
#include "model/detail/fields.h"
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
#include "model/realm_reachability.h"
#include "model/realm_watcher_factory.h"
#include "model/repeating_timer.h"
#include "model/services.h"
#include "model/state_file_messages.h"
#include "model/system_log.h"
#include "model/territories.h"
#include "platform/user_dirs.h"
#include "realms/grant.h"
#include "realms/grant_store.h"
#include "realms/realm_identity_store.h"
#include "realms/scoped_access.h"
#include "review/heavy_item.h"
#include "review/patrol_progress.h"
#include "review/realm_summary.h"
#include "review/review_finding.h"
#include "scan/metadata_reader.h"
#include "scan/scan_engine.h"
#include "scan/scan_session.h"
#include "snapshots/scan_snapshot.h"
#include "snapshots/snapshot_delta.h"
#include "snapshots/snapshot_scanner.h"
#include "snapshots/snapshot_store.h"

namespace varneth {

// Called afresh each time, so every store built in the constructor re-reads the user's folder
// settings.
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
    // The true flag makes this a directory URL, so appending("grants.json") names a file inside
    // the folder.
    return tessik::FileUrl::fromPath(folder, true);
}

namespace {

// The model is written against its seams only; filling the missing ones with
// the system's own is the caller's (Platform::completed()), so the model never
// links the Linux implementations.
Platform requireEverySeam(Platform platform) {
    // looks falls back to the executor before the check, so it is the one seam that may be left
    // empty; it is then non-null exactly when executor is.
    if (!platform.looks) platform.looks = platform.executor;
    // Any single missing seam throws here, before handOffs_ or any operation object is built from
    // platform_.
    if (!platform.executor || !platform.mainQueue || !platform.clock || !platform.timers || !platform.haptics ||
        !platform.systemLog || !platform.folderPicker || !platform.loginItems || !platform.watchers ||
        !platform.revealer)
        throw std::invalid_argument("AppModel needs every platform seam (see Platform::completed())");
    // Returned by value and moved into platform_, which is declared before handOffs_, so HandOffs
    // always receives the checked, completed platform.
    return platform;
}

}  // namespace

// Members are built in declaration order, not the order of this list. The operation objects are
// declared last, so each receives *this only after the services and fields it reaches are in
// place.
AppModel::AppModel(Services services, std::shared_ptr<PreferencesStore> preferences, Platform platform,
                   QObject* parent)
    : QObject(parent),
      preferences_(std::move(preferences)),
      platform_(requireEverySeam(std::move(platform))),
      fields_(std::make_unique<Fields>()),
      handOffs_(std::make_unique<HandOffs>(platform_)),
      grantFlow_(std::make_unique<GrantFlow>(*this)),
      fileActions_(std::make_unique<FileActions>(*this)),
      patrols_(std::make_unique<PatrolRuns>(*this)),
      automation_(std::make_unique<Automation>(*this)),
      territories_(std::make_unique<Territories>(*this)) {
    // Q_ASSERT is compiled out of release builds, so a null preferences store is caught only in
    // debug.
    Q_ASSERT(preferences_);
    // Runs before any store, service or snapshot is created.
    returnLargeBlocksToTheSystem();
    // Step 1, the observable fields' initial values, is the member initialisers.
    tessik::LogSink log = [systemLog = platform_.systemLog](const std::string& line) { systemLog->write(line); };

    // A supplied service always wins; only an empty pointer gets the default. The same rule holds
    // for each service below.
    grantStore_ = services.grantStore
                      ? std::move(services.grantStore)
                      : std::make_shared<tessik::GrantStore>(supportDirectory().appending("grants.json"), log);
    // The default session's engine lists entries with MetadataReader::entries and is given the
    // executor and the main queue.
    session_ = services.session ? std::move(services.session)
                                : std::make_shared<tessik::ScanSession>(
                                      std::make_shared<tessik::ScanEngine>(&tessik::MetadataReader::entries),
                                      platform_.executor, platform_.mainQueue);
    // Browse holds each root to its grant as the store records it now.
    session_->setGrantLookup(grantFlow_->browseGrants());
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
    // realmIdentityStore is an optional, so the default is emplaced in place rather than assigned.
    if (services.realmIdentityStore)
        fields_->realmIdentityStore = std::move(services.realmIdentityStore);
    else
        fields_->realmIdentityStore.emplace(supportDirectory(), log);
    // Must follow the identity store's initialisation, since the writer is built from the store as
    // it stands at this point.
    shieldWriter_ = std::make_shared<ShieldWriter>(*fields_->realmIdentityStore);

    // Copied once from the store; later grant changes reach fields_ only through setGrants.
    fields_->grants = grantStore_->grants();
    // A provisional value: the real look runs on the executor, started at the end of the
    // constructor.
    fields_->realmReachability = grantFlow_->reachabilityBeforeFirstLook();
    // An absent value counts as on, so a first launch starts in Review Only.
    fields_->reviewOnlyMode = preferences_->boolValue(QString::fromLatin1(reviewOnlyModeKey)).value_or(true);
    fields_->launchAtLogin = platform_.loginItems->isEnabled();
    // Files that could not be read are named at once; their stores keep them as they are.
    std::vector<tessik::FsError> unread;
    // Reported in a fixed order: grants, then identities, then the preferences' load error. Only
    // the problems that hold a value are collected.
    for (const auto* problem : {&grantStore_->loadProblem(), &fields_->realmIdentityStore->loadProblem()})
        if (*problem) unread.push_back(**problem);
    if (auto problem = preferences_->loadError()) unread.push_back(*problem);
    // Written straight into fields_ with no signal, since nothing can observe the model while it
    // is being built.
    fields_->errorMessage = StateFileMessages::unread(unread);
    // A setting that did not reach the disk is not in force: the model shows
    // what is stored and says why.
    connect(preferences_.get(), &PreferencesStore::saveFailed, this, [this](const QString& reason) {
        const bool stored = preferences_->boolValue(QString::fromLatin1(reviewOnlyModeKey)).value_or(true);
        if (stored != fields_->reviewOnlyMode) {
            setReviewOnlyModeField(stored);
            setLastActionMessage(std::nullopt);
        }
        // Set on every failed save, even one that left Review Only unchanged.
        setErrorMessage(StateFileMessages::settingNotSaved(reason));
    });
    // The watchers start before the timer so that the timer's first tick already finds them
    // running.
    automation_->startStandGuardWatchers();
    automation_->startAutomationTimer();
    // Last, because the look reports into realmReachability, which the lines above initialised.
    grantFlow_->lookAtFolders();
}

// The body runs before any member is destroyed, so the executor, the services and the hand-offs
// all still exist while it waits.
AppModel::~AppModel() {
    // Only a running patrol has a task; stopping is requested, not awaited here, and waitForIdle
    // below lets the job see the request and end.
    if (fields_->patrolTask) fields_->patrolTask->stop.request_stop();
    // Dropped before the watchers so no tick can start new work during teardown.
    fields_->automationTimer.reset();
    for (auto& entry : fields_->realmWatchers)
        if (entry.second) entry.second->stop();
    // Stopping each watcher first means none is still running when its handle is destroyed.
    fields_->realmWatchers.clear();
    // The session stops its own listing and totals when it goes.
    session_.reset();
    // What finished meanwhile comes back to hand-offs that are gone with the
    // model, and is dropped.
    platform_.executor->waitForIdle();
}

// ---- Getters ----

const tessik::RealmIdentityStore& AppModel::realmIdentityStore() const { return *fields_->realmIdentityStore; }
// Each getter returns a reference into fields_. A holder sees later writes, but iterators and
// element references go stale at the next setter of that field.
const std::vector<tessik::Grant>& AppModel::grants() const { return fields_->grants; }
const RealmReachability& AppModel::realmReachability() const { return fields_->realmReachability; }
const std::optional<tessik::FileUrl>& AppModel::activeRootURL() const { return fields_->activeRootURL; }
const AppModel::SnapshotPtr& AppModel::latestSnapshot() const { return fields_->latestSnapshot; }
const AppModel::SnapshotPtr& AppModel::previousSnapshot() const { return fields_->previousSnapshot; }
const std::vector<tessik::SnapshotDelta>& AppModel::deltas() const { return fields_->deltas; }
const std::vector<tessik::ReviewFinding>& AppModel::findings() const { return fields_->findings; }
const std::vector<tessik::HeavyItem>& AppModel::heavyItems() const { return fields_->heavyItems; }
const AppModel::LiveRemovals& AppModel::liveRemovedBytesByPath() const { return fields_->liveRemovedBytesByPath; }
bool AppModel::isLoadingRealmHistory() const { return fields_->isLoadingRealmHistory; }
int64_t AppModel::historyLoadGeneration() const { return fields_->historyLoadGeneration; }
const std::vector<tessik::RealmSummary>& AppModel::territorySummaries() const { return fields_->territorySummaries; }
bool AppModel::isLoadingTerritories() const { return fields_->isLoadingTerritories; }
int64_t AppModel::territoryLoadGeneration() const { return fields_->territoryLoadGeneration; }
bool AppModel::territoriesAreStale() const { return fields_->territoriesAreStale; }
const std::optional<QString>& AppModel::territoriesUnread() const { return fields_->territoriesUnread; }
bool AppModel::isPatrolling() const { return fields_->isPatrolling; }
const std::optional<tessik::FileUrl>& AppModel::patrollingRootURL() const { return fields_->patrollingRootURL; }
const std::optional<tessik::PatrolProgress>& AppModel::patrolProgress() const { return fields_->patrolProgress; }
const std::optional<tessik::TrashOperation>& AppModel::lastTrashOperation() const {
    return fields_->lastTrashOperation;
}
const std::optional<tessik::StashOperation>& AppModel::lastStashOperation() const {
    return fields_->lastStashOperation;
}
const std::optional<tessik::StashOperation>& AppModel::lastOrganiseOperation() const {
    return fields_->lastOrganiseOperation;
}
const std::optional<tessik::OrganisePlan>& AppModel::pendingRuleFilingPlan() const {
    return fields_->pendingRuleFilingPlan;
}
const std::optional<QString>& AppModel::lastActionMessage() const { return fields_->lastActionMessage; }
ActionRun AppModel::lastActionRun() const { return fields_->lastActionRun; }
const std::optional<QString>& AppModel::errorMessage() const { return fields_->errorMessage; }
bool AppModel::reviewOnlyMode() const { return fields_->reviewOnlyMode; }
const AppModel::AccessPtr& AppModel::activeAccess() const { return fields_->activeAccess; }
const AppModel::AccessPtr& AppModel::patrolAccess() const { return fields_->patrolAccess; }
const std::optional<PatrolTask>& AppModel::patrolTask() const { return fields_->patrolTask; }
// Null when no timer is set; the destructor resets it before anything else.
const RepeatingTimer* AppModel::automationTimer() const { return fields_->automationTimer.get(); }
const AppModel::WatcherMap& AppModel::realmWatchers() const { return fields_->realmWatchers; }
bool AppModel::launchAtLogin() const { return fields_->launchAtLogin; }

// The operation objects are created in the constructor and never reset in this file, so these
// dereferences hold for the model's whole life.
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

// Compares against the thread the model has affinity with; a no-op in release builds.
void AppModel::assertGuiThread() const { Q_ASSERT(QThread::currentThread() == thread()); }

// Every setter ends here; a write of an equal value still emits, so signal order equals write
// order.
void AppModel::changed(Field field) { Q_EMIT fieldChanged(field); }

void AppModel::madeSelection(SelectionReason reason, const std::optional<tessik::FileUrl>& realm) {
    assertGuiThread();
    // A missing realm becomes an empty string, and a present one is standardised before
    // conversion, so equivalent spellings of a path give the same string.
    Q_EMIT selectionMade(reason, realm ? QString::fromStdString(realm->standardized().path()) : QString());
}

// ---- Setters: store, then tell. ----

#define VARNETH_SETTER(Name, member, Type, FieldName) \
    void AppModel::Name(Type value) {                 \
        assertGuiThread();                            \
        member = std::move(value);                    \
        changed(Field::FieldName);                    \
    }

// Written out by hand because the field is an optional: assigning a plain store engages or
// replaces it, which the macro's single move-assign would express only through the optional's own
// rules.
void AppModel::setRealmIdentityStore(tessik::RealmIdentityStore store) {
    assertGuiThread();
    fields_->realmIdentityStore = std::move(store);
    changed(Field::realmIdentityStore);
}

// Each expansion takes its value by value, so callers can move large vectors and maps straight
// into fields_.
VARNETH_SETTER(setGrants, fields_->grants, std::vector<tessik::Grant>, grants)

VARNETH_SETTER(setRealmReachability, fields_->realmReachability, RealmReachability, realmReachability)
VARNETH_SETTER(setActiveRootURL, fields_->activeRootURL, std::optional<tessik::FileUrl>, activeRootURL)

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

VARNETH_SNAPSHOT_SETTER(setLatestSnapshot, fields_->latestSnapshot, latestSnapshot)
VARNETH_SNAPSHOT_SETTER(setPreviousSnapshot, fields_->previousSnapshot, previousSnapshot)
#undef VARNETH_SNAPSHOT_SETTER
VARNETH_SETTER(setDeltas, fields_->deltas, std::vector<tessik::SnapshotDelta>, deltas)
VARNETH_SETTER(setFindings, fields_->findings, std::vector<tessik::ReviewFinding>, findings)
VARNETH_SETTER(setHeavyItems, fields_->heavyItems, std::vector<tessik::HeavyItem>, heavyItems)
VARNETH_SETTER(setLiveRemovedBytesByPath, fields_->liveRemovedBytesByPath, LiveRemovals, liveRemovedBytesByPath)
VARNETH_SETTER(setIsLoadingRealmHistory, fields_->isLoadingRealmHistory, bool, isLoadingRealmHistory)
VARNETH_SETTER(setHistoryLoadGeneration, fields_->historyLoadGeneration, int64_t, historyLoadGeneration)
VARNETH_SETTER(setTerritorySummaries, fields_->territorySummaries, std::vector<tessik::RealmSummary>,
               territorySummaries)
VARNETH_SETTER(setIsLoadingTerritories, fields_->isLoadingTerritories, bool, isLoadingTerritories)
VARNETH_SETTER(setTerritoryLoadGeneration, fields_->territoryLoadGeneration, int64_t, territoryLoadGeneration)
VARNETH_SETTER(setTerritoriesAreStale, fields_->territoriesAreStale, bool, territoriesAreStale)
VARNETH_SETTER(setTerritoriesUnread, fields_->territoriesUnread, std::optional<QString>, territoriesUnread)
VARNETH_SETTER(setIsPatrolling, fields_->isPatrolling, bool, isPatrolling)
VARNETH_SETTER(setPatrollingRootURL, fields_->patrollingRootURL, std::optional<tessik::FileUrl>, patrollingRootURL)
VARNETH_SETTER(setPatrolProgress, fields_->patrolProgress, std::optional<tessik::PatrolProgress>, patrolProgress)
VARNETH_SETTER(setLastTrashOperation, fields_->lastTrashOperation, std::optional<tessik::TrashOperation>,
               lastTrashOperation)
VARNETH_SETTER(setLastStashOperation, fields_->lastStashOperation, std::optional<tessik::StashOperation>,
               lastStashOperation)
VARNETH_SETTER(setLastOrganiseOperation, fields_->lastOrganiseOperation, std::optional<tessik::StashOperation>,
               lastOrganiseOperation)
VARNETH_SETTER(setPendingRuleFilingPlan, fields_->pendingRuleFilingPlan, std::optional<tessik::OrganisePlan>,
               pendingRuleFilingPlan)

void AppModel::setLastActionMessage(std::optional<QString> message, ActionRun run) {
    // Message and run are stored together and announced with one fieldChanged(lastActionMessage),
    // so a screen never sees one without the other.
    assertGuiThread();
    fields_->lastActionMessage = std::move(message);
    // Clearing the message always clears the run: setLastActionMessage(nullopt, ActionRun::trash)
    // leaves ActionRun::none, so no undo can outlive its message.
    fields_->lastActionRun = fields_->lastActionMessage ? run : ActionRun::none;
    changed(Field::lastActionMessage);
}

// setReviewOnlyModeField only changes the in-memory field and emits; nothing in this setter writes
// the preferences store.
VARNETH_SETTER(setErrorMessage, fields_->errorMessage, std::optional<QString>, errorMessage)
VARNETH_SETTER(setReviewOnlyModeField, fields_->reviewOnlyMode, bool, reviewOnlyMode)
VARNETH_SETTER(setActiveAccess, fields_->activeAccess, AccessPtr, activeAccess)
VARNETH_SETTER(setPatrolAccess, fields_->patrolAccess, AccessPtr, patrolAccess)
VARNETH_SETTER(setPatrolTask, fields_->patrolTask, std::optional<PatrolTask>, patrolTask)
VARNETH_SETTER(setAutomationTimer, fields_->automationTimer, std::unique_ptr<RepeatingTimer>, automationTimer)
VARNETH_SETTER(setRealmWatchers, fields_->realmWatchers, WatcherMap, realmWatchers)
VARNETH_SETTER(setLaunchAtLoginField, fields_->launchAtLogin, bool, launchAtLogin)

#undef VARNETH_SETTER

}  // namespace varneth
