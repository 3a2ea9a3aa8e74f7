#include <exception>

#include "foundation/date.h"
#include "foundation/errors.h"
#include "foundation/file_url.h"
#include "model/app_model.h"
#include "model/clock.h"
#include "model/detail/fields.h"
#include "model/detail/hand_offs.h"
#include "model/detail/store_problem.h"
#include "model/grant_flow.h"
#include "realms/scoped_access.h"
#include "review/realm_history_loader.h"
#include "scan/scan_session.h"
#include "snapshots/snapshot_store.h"

namespace varneth {

namespace {

struct HistoryOutcome {
    tessik::RealmHistory history;
    std::optional<QString> error;
};

// The realm's history, or why the store could not give it: a realm never
// patrolled and a store that cannot be read must not look the same.
HistoryOutcome loadHistory(const tessik::FileUrl& root, tessik::SnapshotStore& store, tessik::Date now) {
    HistoryOutcome outcome;
    auto loaded = tessik::RealmHistoryLoader::loadReporting(root, store, now);
    if (!loaded.storeError) {
        outcome.history = std::move(loaded.history);
        return outcome;
    }
    try {
        std::rethrow_exception(loaded.storeError);
    } catch (const tessik::SnapshotStoreException&) {
        outcome.error =
            QStringLiteral("Varneth could not load this realm's patrols because the snapshot file is damaged.");
    } catch (const tessik::FsError& error) {
        // The file is there but could not be opened or read, or is no file at all.
        const std::string reason = detail::storeFailureReason(error, store.fileURL().path());
        outcome.error =
            QStringLiteral("Varneth could not read this realm's stored patrols: ") + QString::fromStdString(reason);
    } catch (const std::exception& error) {
        // No memory, or a failure below the store.
        outcome.error = QStringLiteral("Varneth could not read this realm's stored patrols: ") +
                        QString::fromStdString(error.what());
    }
    return outcome;
}

}  // namespace

void AppModel::selectRealm(const tessik::FileUrl& url) {
    assertGuiThread();
    const tessik::FileUrl root = url.standardized();
    if (fields_->activeRootURL && *fields_->activeRootURL == root) return;

    setActiveAccess(grantFlow_->openAccess(root));
    // No animation here; the screens animate the page change they see.
    setActiveRootURL(root);
    setLastActionMessage(std::nullopt);
    setErrorMessage(std::nullopt);
    setPendingRuleFilingPlan(std::nullopt);
    loadRealmHistory(root);
    openBrowseRoot(root);
    // Its folder is looked at (off this thread): one that is not the granted
    // one (another item at its path) reads as disconnected as soon as the look
    // ends, so "Grant again…" is offered.
    grantFlow_->lookAtRealm(root);
}

void AppModel::reopenActiveRealm(AccessPtr access) {
    assertGuiThread();
    if (!fields_->activeRootURL) return;
    const tessik::FileUrl root = *fields_->activeRootURL;
    setActiveAccess(std::move(access));
    openBrowseRoot(root);
}

void AppModel::openBrowseRoot(const tessik::FileUrl& root) {
    // The session asks the grant store which granted folder covers the root
    // and who it is, at each listing: only that folder is listed (a shortcut's
    // folder reached from the realm that covers it); while the grant does not
    // find its folder the realm reads as gone, and a path no grant covers
    // lists nothing.
    session_->openRoot(root);
}

void AppModel::clearActiveRealm() {
    assertGuiThread();
    // A history load still running belongs to the realm left: it fills nothing.
    supersedeHistoryLoad();
    setActiveRootURL(std::nullopt);
    setActiveAccess(nullptr);
    setPreviousSnapshot(nullptr);
    setLatestSnapshot(nullptr);
    setDeltas({});
    setFindings({});
    setHeavyItems({});
    session_->reset();
}

void AppModel::supersedeHistoryLoad() {
    if (!fields_->isLoadingRealmHistory) return;
    handOffs_->historyLoads.supersede();
    setHistoryLoadGeneration(fields_->historyLoadGeneration + 1);
    setIsLoadingRealmHistory(false);
}

void AppModel::loadRealmHistory(const tessik::FileUrl& root) {
    assertGuiThread();
    setHistoryLoadGeneration(fields_->historyLoadGeneration + 1);
    setIsLoadingRealmHistory(true);
    setPreviousSnapshot(nullptr);
    setLatestSnapshot(nullptr);
    setDeltas({});
    setFindings({});
    setHeavyItems({});
    setLiveRemovedBytesByPath({});

    // A newer load, or a patrol or realm change meanwhile, supersedes this one.
    handOffs_->historyLoads.latest(
        [root, store = snapshotStore_, now = platform_.clock->now()] { return loadHistory(root, *store, now); },
        [this](HistoryOutcome outcome) {
            setPreviousSnapshot(std::move(outcome.history.previousSnapshot));
            setLatestSnapshot(std::move(outcome.history.latestSnapshot));
            setDeltas(std::move(outcome.history.deltas));
            setFindings(std::move(outcome.history.findings));
            setHeavyItems(std::move(outcome.history.heavyItems));
            setIsLoadingRealmHistory(false);
            if (outcome.error) setErrorMessage(std::move(outcome.error));
        });
}

}  // namespace varneth
