#include "review/realm_history_loader.h"

#include <exception>

#include "review/realm_insights.h"
#include "review/review_engine.h"

namespace tessik::RealmHistoryLoader {

namespace {

RealmHistory loadOrThrow(const FileUrl& root, SnapshotStore& store) {
    RealmHistory history;
    auto snapshots = store.snapshots(root.path());
    if (snapshots.empty()) return history;
    history.latestSnapshot = snapshots.back();
    if (snapshots.size() >= 2) {
        history.previousSnapshot = snapshots[snapshots.size() - 2];
        history.deltas = SnapshotDeltaEngine::deltas(*history.previousSnapshot, *history.latestSnapshot);
    }
    history.findings = ReviewEngine::findings(root, history.latestSnapshot->entries, history.deltas, Date::now());
    history.heavyItems =
        RealmInsights::heavyItems(*history.latestSnapshot, history.previousSnapshot.get(), RealmInsights::heavyItemLimit);
    return history;
}

}  // namespace

RealmHistory load(const FileUrl& root, SnapshotStore& store) noexcept {
    try {
        return loadOrThrow(root, store);
    } catch (const std::exception&) {
        // Corrupt store, snapshots that cannot be compared, or no memory: the
        // realm looks as if it was never patrolled.
        return RealmHistory{};
    }
}

}  // namespace tessik::RealmHistoryLoader
