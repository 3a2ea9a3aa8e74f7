#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <QObject>
#include <QString>

#include "model/action_run.h"
#include "model/platform.h"
#include "realms/realm_identity.h"

// This header is in every screen, so it declares what the model's members
// take and give instead of including it; a screen includes the headers of
// what it reads and calls (the operation objects' headers, the core types).
template <typename T>
class QFuture;

namespace tessik {
class FileUrl;
class GrantStore;
class OrganiseService;
class RealmIdentityStore;
class ScanSession;
class ScopedAccess;
class SnapshotScanner;
class SnapshotStore;
class StashService;
class TrashService;
class Uuid;
struct Grant;
struct HeavyItem;
struct OrganisePlan;
struct PatrolProgress;
struct RealmSummary;
struct ReviewFinding;
struct ScanSnapshot;
struct SnapshotDelta;
struct StashOperation;
struct TrashOperation;
}  // namespace tessik

namespace varneth {

class Automation;
class FileActions;
class GrantFlow;
class PatrolRuns;
class PreferencesStore;
class RealmWatcherHandle;
class RepeatingTimer;
class Territories;
struct PatrolTask;
struct RealmReachability;
struct Services;

// The application's one model, shared by the main window, the settings window
// and the tray panel. It owns the core services and holds everything the
// screens show. Its operations are objects it owns, one per kind: grantFlow(),
// fileActions(), patrols(), automation() and territories(); selection, history
// and shields are its own. The objects write its fields through its private
// setters, and call one another by name where one operation leads to another.
//
// Threads. Everything here lives on the GUI thread: every public member is
// called there, every field is read and written there. Work that touches the
// file system beyond one stat (history and territory loads, patrols, file
// moves, store and preferences writes) runs on the platform's Executor and
// comes back through a HandOff (model/hand_off.h) the model or one of its
// operation objects owns: its result is applied on the GUI thread only while
// the model lives and, for loads, only while the load is the newest of its
// kind. Jobs hold shared_ptr copies of the services, never the model.
//
// Observation. Every observable field has a public getter and a private
// setter (AppModelStager writes them for tests and pictures); a setter
// stores, then emits fieldChanged(field), also when the value is unchanged and
// never coalesced, so the order of signals is the order of writes that each
// operation documents. Computed members (visibleDeltas, activeRealmTincture,
// ...) are const and recomputed by the screens when a field they read changes.
//
// Asynchronous operations return a QFuture that finishes once the operation
// has applied its last change (or found nothing to do); the screens may ignore
// it. Never use QFuture::then with a context on these (Qt 6.4 asserts when the
// context dies); use a QFutureWatcher.
class AppModel : public QObject {
    Q_OBJECT
public:
    // One value per observable field, in declaration order.
    enum class Field {
        realmIdentityStore,
        grants,
        realmReachability,
        activeRootURL,
        latestSnapshot,
        previousSnapshot,
        deltas,
        findings,
        heavyItems,
        liveRemovedBytesByPath,
        isLoadingRealmHistory,
        historyLoadGeneration,
        territorySummaries,
        isLoadingTerritories,
        territoryLoadGeneration,
        territoriesAreStale,
        territoriesUnread,
        isPatrolling,
        patrollingRootURL,
        patrolProgress,
        lastTrashOperation,
        lastStashOperation,
        lastOrganiseOperation,
        pendingRuleFilingPlan,
        lastActionMessage,
        errorMessage,
        reviewOnlyMode,
        activeAccess,
        patrolAccess,
        patrolTask,
        automationTimer,
        realmWatchers,
        launchAtLogin,
    };
    Q_ENUM(Field)

    // Why the model chose which realm the screens show next: a grant (the
    // realm granted, now selected), a removal (the realm now beside the one
    // removed in the grants' order: the one that took its place, else the one
    // before it; none when no realm is left), or a step of "Patrol all
    // realms" (the realm it selected to patrol).
    enum class SelectionReason { grant, removal, patrolAll };
    Q_ENUM(SelectionReason)

    using SnapshotPtr = std::shared_ptr<const tessik::ScanSnapshot>;
    using AccessPtr = std::shared_ptr<tessik::ScopedAccess>;
    using WatcherMap = std::map<tessik::Uuid, std::unique_ptr<RealmWatcherHandle>>;
    using LiveRemovals = std::unordered_map<std::string, int64_t>;

    // The preferences key of Review Only.
    static constexpr const char* reviewOnlyModeKey = "Varneth.reviewOnlyMode";

    // Start-up, in this order: services (defaults for what was not given),
    // grants from the grant store, Review Only from the preferences (on when
    // absent or not a Boolean), launch at login from the login-item service,
    // a running watcher for every stand-guard realm, then the 60-second
    // automation timer, and last the first look at the folders (on the
    // executor). Selects no realm, reads no snapshots, creates no folder.
    // Never fails. GUI thread.
    AppModel(Services services, std::shared_ptr<PreferencesStore> preferences, Platform platform,
             QObject* parent = nullptr);
    // Stops the running patrol and the watchers and waits for the executor's
    // jobs before the services go.
    ~AppModel() override;
    AppModel(const AppModel&) = delete;
    AppModel& operator=(const AppModel&) = delete;

    // $XDG_DATA_HOME/Varneth (default ~/.local/share/Varneth), as a directory
    // URL. Not created here: each store creates it on its first save. Without
    // any data home, a private folder of this user (made 0700 by the core).
    static tessik::FileUrl supportDirectory();

    // ---- Constant services (set at start-up, never replaced) ----
    // The grant store is the grant flow's: it is read and changed only through
    // grantFlow(), under the lock the flow holds for it.
    const std::shared_ptr<tessik::ScanSession>& session() const { return session_; }
    const std::shared_ptr<tessik::SnapshotScanner>& snapshotScanner() const { return snapshotScanner_; }
    const std::shared_ptr<tessik::SnapshotStore>& snapshotStore() const { return snapshotStore_; }
    const std::shared_ptr<const tessik::TrashService>& trashService() const { return trashService_; }
    const std::shared_ptr<const tessik::StashService>& stashService() const { return stashService_; }
    const std::shared_ptr<const tessik::OrganiseService>& organiseService() const { return organiseService_; }
    const std::shared_ptr<PreferencesStore>& preferences() const { return preferences_; }
    const Platform& platform() const { return platform_; }

    // ---- Observable fields ----
    // Written only by the model's own operations (tests, the screen renderer
    // and the benchmarks stage them through AppModelStager).
    const tessik::RealmIdentityStore& realmIdentityStore() const;
    const std::vector<tessik::Grant>& grants() const;
    // Which realms' folders and which of the user's own folders open, as last
    // looked at on the executor: at start-up, after every change of the
    // grants, a failed or skipped patrol, a stand-guard watcher's report, and
    // whenever grantFlow().lookAtFolders() asks.
    const RealmReachability& realmReachability() const;
    const std::optional<tessik::FileUrl>& activeRootURL() const;
    const SnapshotPtr& latestSnapshot() const;
    const SnapshotPtr& previousSnapshot() const;
    const std::vector<tessik::SnapshotDelta>& deltas() const;
    const std::vector<tessik::ReviewFinding>& findings() const;
    const std::vector<tessik::HeavyItem>& heavyItems() const;
    const LiveRemovals& liveRemovedBytesByPath() const;
    bool isLoadingRealmHistory() const;
    int64_t historyLoadGeneration() const;
    const std::vector<tessik::RealmSummary>& territorySummaries() const;
    bool isLoadingTerritories() const;
    int64_t territoryLoadGeneration() const;
    bool territoriesAreStale() const;
    // Why the last applied territories load could not read the stored
    // patrols; nothing when it could. The summaries then hold no figure read.
    const std::optional<QString>& territoriesUnread() const;
    bool isPatrolling() const;
    const std::optional<tessik::FileUrl>& patrollingRootURL() const;
    const std::optional<tessik::PatrolProgress>& patrolProgress() const;
    const std::optional<tessik::TrashOperation>& lastTrashOperation() const;
    const std::optional<tessik::StashOperation>& lastStashOperation() const;
    const std::optional<tessik::StashOperation>& lastOrganiseOperation() const;
    const std::optional<tessik::OrganisePlan>& pendingRuleFilingPlan() const;
    const std::optional<QString>& lastActionMessage() const;
    // The run lastActionMessage reports, written with it (as part of the
    // same field): the banner offers that run's undo while its record holds
    // items, and no other.
    ActionRun lastActionRun() const;
    const std::optional<QString>& errorMessage() const;
    bool reviewOnlyMode() const;
    const AccessPtr& activeAccess() const;
    const AccessPtr& patrolAccess() const;
    const std::optional<PatrolTask>& patrolTask() const;
    const RepeatingTimer* automationTimer() const;
    const WatcherMap& realmWatchers() const;
    bool launchAtLogin() const;

    // ---- The operations, by kind; each object is the model's own ----
    GrantFlow& grantFlow();
    const GrantFlow& grantFlow() const;
    FileActions& fileActions();
    const FileActions& fileActions() const;
    PatrolRuns& patrols();
    const PatrolRuns& patrols() const;
    Automation& automation();
    const Automation& automation() const;
    Territories& territories();
    const Territories& territories() const;

    // ---- Selection and history (app_model_selection.cpp) ----
    // Makes the folder the active realm: standardises it; returns at once when
    // it already is the active realm (messages kept, nothing reloaded). Else,
    // in this order: activeAccess (the old one is released; none when access
    // cannot be opened), activeRootURL, lastActionMessage = none, errorMessage
    // = none, pendingRuleFilingPlan = none, loadRealmHistory, then the browse
    // session opens the folder (its listing arrives later on its own).
    void selectRealm(const tessik::FileUrl& url);
    // Starts a history load and returns at once: historyLoadGeneration + 1,
    // isLoadingRealmHistory = true, then previousSnapshot, latestSnapshot,
    // deltas, findings, heavyItems and liveRemovedBytesByPath emptied. The
    // store is read on the executor; while the generation is still current the
    // result is applied as previousSnapshot, latestSnapshot, deltas, findings,
    // heavyItems, isLoadingRealmHistory = false, and, when the store was
    // damaged or could not be read, errorMessage saying which.
    void loadRealmHistory(const tessik::FileUrl& root);

    // activeRootURL, activeAccess, previousSnapshot, latestSnapshot, deltas,
    // findings, heavyItems emptied in this order, then the session is reset.
    void clearActiveRealm();

    // ---- What changed (app_model_changes.cpp) ----
    // The what-changed rows: the first eight top-level changes less the items
    // moved to the Trash since, then those items as removals, sorted
    // (the row helpers are in model/delta_rows.h).
    std::vector<tessik::SnapshotDelta> visibleDeltas() const;

    // ---- Places and the file manager (app_model_places.cpp) ----
    // The XDG desktop folder, standardised, as a directory URL; nothing when it
    // is the home folder itself (then there is no Desktop to grant or tidy).
    // Reads the user's folder settings.
    static std::optional<tessik::FileUrl> desktopURL();
    // The Desktop, when a grant covers it and opened at the last look
    // (realmReachability); touches no file.
    std::optional<tessik::FileUrl> grantedDesktopURL() const;
    // Shows the items selected in the file manager (the platform's Revealer).
    // When nothing could show them, at once or once the desktop has
    // answered: errorMessage = "Varneth could not show NAME in a file
    // manager." (NAME the item's name, or the number of items). Nothing else
    // is written.
    void reveal(const std::vector<tessik::FileUrl>& items);

    // ---- Shields (app_model_shields.cpp) ----
    // The primary tincture of the active realm's shield (of the empty path
    // when no realm is active).
    tessik::RealmIdentity::Tincture activeRealmTincture() const;
    // The identities file is written on the executor, one write after the
    // other; when it is written: realmIdentityStore = the new store, then
    // errorMessage = none. When it fails: errorMessage = the could-not text,
    // the shield stays as it was. lastActionMessage is never touched.
    QFuture<void> saveShield(const tessik::RealmIdentity& identity, const std::string& path);
    QFuture<void> resetShield(const std::string& path);

Q_SIGNALS:
    void fieldChanged(varneth::AppModel::Field field);
    // Said once, where the choice is made and after the fields it wrote: what
    // the model selected (the realm's standardised path; empty for none) and
    // why, so the screens put the keyboard where the work goes on (D59).
    void selectionMade(varneth::AppModel::SelectionReason reason, const QString& realmPath);

private:
    friend class AppModelStager;
    // The operation objects write the fields through the setters below.
    friend class Automation;
    friend class FileActions;
    friend class GrantFlow;
    friend class PatrolRuns;
    friend class Territories;

    // Setters of the observable fields: store, then emit fieldChanged.
    void setRealmIdentityStore(tessik::RealmIdentityStore store);
    void setGrants(std::vector<tessik::Grant> grants);
    void setRealmReachability(RealmReachability reachability);
    void setActiveRootURL(std::optional<tessik::FileUrl> url);
    void setLatestSnapshot(SnapshotPtr snapshot);
    void setPreviousSnapshot(SnapshotPtr snapshot);
    void setDeltas(std::vector<tessik::SnapshotDelta> deltas);
    void setFindings(std::vector<tessik::ReviewFinding> findings);
    void setHeavyItems(std::vector<tessik::HeavyItem> items);
    void setLiveRemovedBytesByPath(LiveRemovals removals);
    void setIsLoadingRealmHistory(bool loading);
    void setHistoryLoadGeneration(int64_t generation);
    void setTerritorySummaries(std::vector<tessik::RealmSummary> summaries);
    void setIsLoadingTerritories(bool loading);
    void setTerritoryLoadGeneration(int64_t generation);
    void setTerritoriesAreStale(bool stale);
    void setTerritoriesUnread(std::optional<QString> reason);
    void setIsPatrolling(bool patrolling);
    void setPatrollingRootURL(std::optional<tessik::FileUrl> url);
    void setPatrolProgress(std::optional<tessik::PatrolProgress> progress);
    void setLastTrashOperation(std::optional<tessik::TrashOperation> operation);
    void setLastStashOperation(std::optional<tessik::StashOperation> operation);
    void setLastOrganiseOperation(std::optional<tessik::StashOperation> operation);
    void setPendingRuleFilingPlan(std::optional<tessik::OrganisePlan> plan);
    // The message and the run it reports, then one fieldChanged(lastActionMessage).
    void setLastActionMessage(std::optional<QString> message, ActionRun run = ActionRun::none);
    void setErrorMessage(std::optional<QString> message);
    void setReviewOnlyModeField(bool on);
    void setActiveAccess(AccessPtr access);
    void setPatrolAccess(AccessPtr access);
    void setPatrolTask(std::optional<PatrolTask> task);
    void setAutomationTimer(std::unique_ptr<RepeatingTimer> timer);
    void setRealmWatchers(WatcherMap watchers);
    void setLaunchAtLoginField(bool enabled);

    void changed(Field field);
    void assertGuiThread() const;
    // Emits selectionMade; for the operation objects.
    void madeSelection(SelectionReason reason, const std::optional<tessik::FileUrl>& realm);

    // The grant flow's store (see grantFlow()); tests and pictures reach it
    // through AppModelStager.
    const std::shared_ptr<tessik::GrantStore>& grantStore() const { return grantStore_; }

    // A history load still on its way is of no use any more.
    void supersedeHistoryLoad();
    // The active realm's grant was renewed or its folder came back: `access`
    // becomes activeAccess and Browse lists the realm's root from its record.
    void reopenActiveRealm(AccessPtr access);
    // Browse lists `root` only while the folder its grant recorded stands at
    // its path; a realm whose grant does not open lists nothing.
    void openBrowseRoot(const tessik::FileUrl& root);
    QFuture<void> changeShields(std::function<void(tessik::RealmIdentityStore&)> change, QString failureText);

    // Constant services.
    std::shared_ptr<tessik::GrantStore> grantStore_;
    std::shared_ptr<tessik::ScanSession> session_;
    std::shared_ptr<tessik::SnapshotScanner> snapshotScanner_;
    std::shared_ptr<tessik::SnapshotStore> snapshotStore_;
    std::shared_ptr<const tessik::TrashService> trashService_;
    std::shared_ptr<const tessik::StashService> stashService_;
    std::shared_ptr<const tessik::OrganiseService> organiseService_;
    std::shared_ptr<PreferencesStore> preferences_;
    Platform platform_;

    // Observable fields (detail/fields.h), out of this header so that the
    // screens do not compile every core type the model holds.
    struct Fields;
    std::unique_ptr<Fields> fields_;

    // Shield writes run one after the other on the executor against this copy
    // of the identity store, which only those jobs touch.
    struct ShieldWriter;
    std::shared_ptr<ShieldWriter> shieldWriter_;

    // How work leaves the GUI thread, by kind (detail/hand_offs.h). Results
    // come back only while these live, that is while the model does.
    struct HandOffs;
    std::unique_ptr<HandOffs> handOffs_;

    // Last, so they go first: nothing they started comes back once the model is going.
    std::unique_ptr<GrantFlow> grantFlow_;
    std::unique_ptr<FileActions> fileActions_;
    std::unique_ptr<PatrolRuns> patrols_;
    std::unique_ptr<Automation> automation_;
    std::unique_ptr<Territories> territories_;
};

}  // namespace varneth
