#include "screens/patrol/realm_figures.h"

#include <memory>

#include <QPointer>

#include "foundation/saturating.h"
#include "model/app_model.h"
#include "model/executor.h"
#include "model/main_thread.h"
#include "snapshots/scan_snapshot.h"
#include "ui/patrol_section.h"

namespace varneth {

namespace {

// The last count and the snapshots it was made of, kept with the model
// (which outlives every page) and only ever read for the same snapshots.
class LastCount : public QObject {
public:
    explicit LastCount(QObject* parent) : QObject(parent) { setObjectName(QStringLiteral("patrol.lastFigures")); }

    static LastCount& of(AppModel& model) {
        if (auto* kept = model.findChild<LastCount*>(QStringLiteral("patrol.lastFigures"), Qt::FindDirectChildrenOnly))
            return *kept;
        return *new LastCount(&model);
    }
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
    for (size_t index : AppModel::topLevelEntries(snapshot))
        counted.total = tessik::saturatingAdd(counted.total, snapshot.entries[index].allocatedSize);
    const auto topLevel = AppModel::topLevelDeltas(deltas);
    for (const auto& delta : topLevel)
        counted.net = tessik::saturatingAdd(counted.net,
                                            tessik::saturatingSubtract(delta.currentBytes, delta.previousBytes));
    counted.regions = tessik::RegionHerald::discoveries(topLevel, snapshot);
    return counted;
}

RealmFigures::RealmFigures(AppModel& model, QObject* parent) : QObject(parent), model_(model) {
    using F = AppModel::Field;
    refreshOnFields(model_, this, {F::latestSnapshot, F::deltas}, [this] { recount(); });
    const LastCount& last = LastCount::of(model_);
    if (last.holds(model_.latestSnapshot(), model_.previousSnapshot())) {
        known_ = true;
        total_ = last.counted_.total;
        net_ = last.counted_.net;
        regions_ = last.counted_.regions;
    }
    recount();
}

void RealmFigures::recount() {
    const uint64_t generation = ++generation_;
    AppModel::SnapshotPtr snapshot = model_.latestSnapshot();
    if (!snapshot) {
        known_ = false;
        total_ = net_ = 0;
        regions_.clear();
        Q_EMIT changed();
        return;
    }
    // Only top-level deltas count towards either figure; they are few.
    auto deltas = std::make_shared<std::vector<tessik::SnapshotDelta>>(AppModel::topLevelDeltas(model_.deltas()));
    auto apply = [this, generation, latest = std::weak_ptr<const tessik::ScanSnapshot>(snapshot),
                  previous = std::weak_ptr<const tessik::ScanSnapshot>(model_.previousSnapshot()),
                  hadPrevious = model_.previousSnapshot() != nullptr](Counted counted) {
        if (generation != generation_) return;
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
    model_.platform().executor->post([snapshot = std::move(snapshot), deltas = std::move(deltas), apply,
                                      guard = QPointer<RealmFigures>(this)]() mutable {
        auto counted = std::make_shared<Counted>(count(*snapshot, *deltas));
        // The snapshot may be the last reference once the realm moved on; let it go here.
        snapshot.reset();
        // Whether the figures still live is asked on the GUI thread, where they
        // are destroyed; asked here, they could go before the call arrived.
        postToMainThread([guard = std::move(guard), apply = std::move(apply), counted] {
            if (guard) apply(std::move(*counted));
        });
    });
}

}  // namespace varneth
