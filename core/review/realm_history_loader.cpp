#include "review/realm_history_loader.h"

#include <exception>

#include "review/realm_insights.h"
#include "review/review_engine.h"

namespace tessik::RealmHistoryLoader {

namespace {

RealmHistory loadOrThrow(const FileUrl& root, SnapshotStore& store, Date now) {
    RealmHistory history;
    auto snapshots = store.newestSnapshots(root.path(), 2);
    if (snapshots.empty()) return history;
    history.latestSnapshot = snapshots.back();
    if (snapshots.size() >= 2) {
        history.previousSnapshot = snapshots[snapshots.size() - 2];
        history.deltas = SnapshotDeltaEngine::deltas(*history.previousSnapshot, *history.latestSnapshot);
    }
    history.findings = ReviewEngine::findings(root, history.latestSnapshot->entries, history.deltas, now);
    history.heavyItems =
        RealmInsights::heavyItems(*history.latestSnapshot, history.previousSnapshot.get(), RealmInsights::heavyItemLimit);
    return history;
}

}  // namespace

RealmHistory load(const FileUrl& root, SnapshotStore& store, Date now) noexcept {
    return loadReporting(root, store, now).history;
}

Loaded loadReporting(const FileUrl& root, SnapshotStore& store, Date now) noexcept {
    Loaded loaded;
    try {
        loaded.history = loadOrThrow(root, store, now);
    } catch (const SnapshotDeltaException&) {
        // Snapshots that cannot be compared: the realm looks as if it was never patrolled.
    } catch (...) {
        // The store could not be read, or no memory: the same empty history,
        // and the reason beside it.
        loaded.storeError = std::current_exception();
    }
    return loaded;
}

}  // namespace tessik::RealmHistoryLoader
