/*
 * Runs one patrol in a fixed order: load the newest stored snapshot, walk, diff against it,
 * review, then save, with StageClock reporting each stage's seconds. The incompleteness and stop
 * checks come after review and before the save, so a failed patrol leaves the store untouched.
 */
#include "review/patrol_coordinator.h"

#include <chrono>

#include "foundation/errors.h"
#include "review/review_engine.h"

namespace tessik::PatrolCoordinator {

namespace {

class StageClock {
public:
    // Keeps only a reference to the timer, so the timer must outlive the clock. Each lap measures
    // from the previous lap, or from construction for the first.
    explicit StageClock(const StageTimer& timer) : timer_(timer), start_(std::chrono::steady_clock::now()) {}
    void lap(Stage stage) {
        if (!timer_) return;
        auto now = std::chrono::steady_clock::now();
        timer_(stage, std::chrono::duration<double>(now - start_).count());
        start_ = now;
    }

private:
    const StageTimer& timer_;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace

PatrolResult patrol(const platform::RealmRoot& held, SnapshotScanner& scanner, SnapshotStore& store,
                    const SnapshotScanner::Progress& progress, Date now, std::stop_token stop,
                    const StageTimer& stageTimer) {
    StageClock clock(stageTimer);
    const FileUrl& root = held.url();
    PatrolResult result;
    // Only the single newest snapshot is requested; when the realm has none, priorSnapshot stays
    // null and no deltas are computed.
    auto stored = store.newestSnapshots(root.path(), 1, stop);
    if (!stored.empty()) result.priorSnapshot = stored.back();
    clock.lap(Stage::load);

    result.snapshot = std::make_shared<const ScanSnapshot>(scanner.scan(held, now, stop, progress));
    clock.lap(Stage::walk);

    if (result.priorSnapshot) result.deltas = SnapshotDeltaEngine::deltas(*result.priorSnapshot, *result.snapshot);
    clock.lap(Stage::deltas);

    result.findings = ReviewEngine::findings(root, result.snapshot->entries, result.deltas, now);
    clock.lap(Stage::review);

    if (!result.snapshot->isComplete) throw SnapshotStoreException(SnapshotStoreError::incompleteSnapshot);
    // A stop that arrives after the walk still keeps the patrol from being
    // stored, so "stopped" always means nothing was saved.
    if (stop.stop_requested()) throw Cancelled();
    store.save(*result.snapshot, stop);
    clock.lap(Stage::save);
    return result;
}

}  // namespace tessik::PatrolCoordinator
