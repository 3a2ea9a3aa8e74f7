/*
 * Counts the newest snapshot's total, its top-level net change and its discovered regions on the
 * model's executor, then keeps the result in two places. recount() sends count() to the HandOff
 * with shared copies of the snapshot and the filtered deltas. The apply callback writes the result
 * into this object's fields and into a LastCount child of the model. The constructor reads that
 * LastCount first and still recounts.
 */
#include "screens/patrol/realm_figures.h"

#include <memory>

#include "foundation/saturating.h"
#include "model/app_model.h"
#include "model/delta_rows.h"
#include "model/executor.h"
#include "model/hand_off.h"
#include "snapshots/scan_snapshot.h"
#include "snapshots/snapshot_delta.h"
#include "ui/patrol_section.h"

namespace varneth {

namespace {

// The last count and the snapshots it was made of, kept with the model
// (which outlives every page) and only ever read for the same snapshots.
class LastCount : public QObject {
public:
    explicit LastCount(QObject* parent) : QObject(parent) { setObjectName(QStringLiteral("patrol.lastFigures")); }

    // Finds the single LastCount by its object name among the model's direct children, creating it
    // on first use; the model, as its parent, owns and deletes it.
    static LastCount& of(AppModel& model) {
        if (auto* kept = model.findChild<LastCount*>(QStringLiteral("patrol.lastFigures"), Qt::FindDirectChildrenOnly))
            return *kept;
        return *new LastCount(&model);
    }
    // Snapshots are compared through weak pointers so the kept count never holds one alive. An
    // expired previous locks to null, which would match a page that now has no previous snapshot;
    // hadPrevious_ tells those two cases apart.
    bool holds(const AppModel::SnapshotPtr& latest, const AppModel::SnapshotPtr& previous) const {
        return latest && !latest_.expired() && latest_.lock() == latest && previous_.lock() == previous &&
               hadPrevious_ == (previous != nullptr);
    }

    std::weak_ptr<const tessik::ScanSnapshot> latest_;
    std::weak_ptr<const tessik::ScanSnapshot> previous_;
    bool hadPrevious_ = false;
    RealmFigures::Counted counted_;
};

}  // namespace

RealmFigures::Counted RealmFigures::count(const tessik::ScanSnapshot& snapshot,
                                          const std::vector<tessik::SnapshotDelta>& deltas) {
    Counted counted;
    for (size_t index : topLevelEntries(snapshot))
        counted.total = tessik::saturatingAdd(counted.total, snapshot.entries[index].allocatedSize);
    const auto topLevel = topLevelDeltas(deltas);
    // Each top-level delta adds current minus previous bytes: one item grown from 10 to 15 and one
    // shrunk from 8 to 2 give a net of 5 − 6 = −1.
    for (const auto& delta : topLevel)
        counted.net = tessik::saturatingAdd(counted.net,
                                            tessik::saturatingSubtract(delta.currentBytes, delta.previousBytes));
    counted.regions = tessik::RegionHerald::discoveries(topLevel, snapshot);
    return counted;
}

RealmFigures::RealmFigures(AppModel& model, QObject* parent)
    : QObject(parent), model_(model),
      counts_(std::make_unique<HandOff>(model.platform().executor, model.platform().mainQueue)) {
    using F = AppModel::Field;
    refreshOnFields(model_, this, {F::latestSnapshot, F::deltas}, [this] { recount(); });
    const LastCount& last = LastCount::of(model_);
    // Seeding from the kept count shows the figures at once; the recount below still runs and
    // replaces them with the same numbers.
    if (last.holds(model_.latestSnapshot(), model_.previousSnapshot())) {
        known_ = true;
        total_ = last.counted_.total;
        net_ = last.counted_.net;
        regions_ = last.counted_.regions;
    }
    recount();
}

RealmFigures::~RealmFigures() = default;

void RealmFigures::recount() {
    AppModel::SnapshotPtr snapshot = model_.latestSnapshot();
    // Without a snapshot there is nothing to count, so the figures go back to unknown and zero
    // straight away and changed() is emitted now.
    if (!snapshot) {
        counts_->supersede();
        known_ = false;
        total_ = net_ = 0;
        regions_.clear();
        Q_EMIT changed();
        return;
    }
    // Only top-level deltas count towards either figure; they are few.
    auto deltas = std::make_shared<std::vector<tessik::SnapshotDelta>>(topLevelDeltas(model_.deltas()));
    // Whether a previous snapshot exists is read now, at queue time, so the kept count records
    // exactly the snapshots it came from. Until this callback runs, known_ and the old figures
    // stay as they were.
    auto apply = [this, latest = std::weak_ptr<const tessik::ScanSnapshot>(snapshot),
                  previous = std::weak_ptr<const tessik::ScanSnapshot>(model_.previousSnapshot()),
                  hadPrevious = model_.previousSnapshot() != nullptr](Counted counted) {
        LastCount& last = LastCount::of(model_);
        last.latest_ = latest;
        last.previous_ = previous;
        last.hadPrevious_ = hadPrevious;
        last.counted_ = counted;
        known_ = true;
        total_ = counted.total;
        net_ = counted.net;
        regions_ = std::move(counted.regions);
        Q_EMIT changed();
    };
    // The newest count wins; none reaches figures that are gone.
    counts_->latest(
        [snapshot = std::move(snapshot), deltas = std::move(deltas)]() mutable {
            Counted counted = count(*snapshot, *deltas);
            // The snapshot may be the last reference once the realm moved on; let it go here.
            snapshot.reset();
            return counted;
        },
        std::move(apply));
}

}  // namespace varneth
