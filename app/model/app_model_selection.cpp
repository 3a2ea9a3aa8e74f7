#include <exception>

#include "foundation/errors.h"
#include "model/app_model.h"
#include "model/clock.h"
#include "model/detail/background.h"
#include "model/detail/store_problem.h"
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
HistoryOutcome loadHistory(const tessik::FileUrl& root, tessik::SnapshotStore& store) {
    HistoryOutcome outcome;
    try {
        // The store keeps what it parsed, so the loader below reads it again from memory.
        store.snapshots(root.path());
    } catch (const tessik::SnapshotStoreException&) {
        // The store calls every file it cannot use corrupt; tell the user
        // whether the file could not even be opened.
        if (auto problem = detail::unreadableReason(store.fileURL().path())) {
            outcome.error = QStringLiteral("Varneth could not read this realm's stored patrols: ") +
                            QString::fromStdString(*problem);
        } else {
            outcome.error =
                QStringLiteral("Varneth could not load this realm's patrols because the snapshot file is damaged.");
        }
        return outcome;
    } catch (const std::exception& error) {
        outcome.error = QStringLiteral("Varneth could not read this realm's stored patrols: ") +
                        QString::fromStdString(error.what());
        return outcome;
    }
    outcome.history = tessik::RealmHistoryLoader::load(root, store);
    return outcome;
}

}  // namespace

void AppModel::selectRealm(const tessik::FileUrl& url) {
    assertGuiThread();
    const tessik::FileUrl root = url.standardized();
    if (activeRootURL_ && *activeRootURL_ == root) return;

    setActiveAccess(openAccess(root));
    // No animation here; the screens animate the page change they see.
    setActiveRootURL(root);
    setLastActionMessage(std::nullopt);
    setErrorMessage(std::nullopt);
    setPendingRuleFilingPlan(std::nullopt);
    loadRealmHistory(root);
    session_->open(root);
}

void AppModel::loadRealmHistory(const tessik::FileUrl& root) {
    assertGuiThread();
    const int64_t generation = historyLoadGeneration_ + 1;
    setHistoryLoadGeneration(generation);
    setIsLoadingRealmHistory(true);
    setPreviousSnapshot(nullptr);
    setLatestSnapshot(nullptr);
    setDeltas({});
    setFindings({});
    setHeavyItems({});
    setLiveRemovedBytesByPath({});

    detail::runInBackground(
        *platform_.executor, this, [root, store = snapshotStore_] { return loadHistory(root, *store); },
        [this, generation](HistoryOutcome outcome) {
            // A newer load owns the page now.
            if (historyLoadGeneration_ != generation) return;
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
