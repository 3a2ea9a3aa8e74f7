// Automation: cadences, the automation tick, automatic patrols and the
// watchers of stand-guard realms.

#include <exception>

#include "model/app_model.h"
#include "model/clock.h"
#include "model/detail/futures.h"
#include "model/detail/hand_offs.h"
#include "model/detail/patrol_state.h"
#include "model/preferences_store.h"
#include "model/realm_watcher_factory.h"
#include "review/patrol_schedule.h"
#include "snapshots/snapshot_store.h"

namespace varneth {

namespace {

constexpr double standGuardQuietPeriodSeconds = 90.0;
// How long the tick passes over a realm whose automatic patrol failed or was stopped.
constexpr double failedPatrolPauseSeconds = 3600.0;

QString cadenceKey(const tessik::Grant& grant) {
    return QStringLiteral("cadence.") + QString::fromStdString(grant.id.uuidString());
}

tessik::FileUrl realmRoot(const tessik::Grant& grant) {
    return tessik::FileUrl::fromPath(grant.path, true).standardized();
}

// The capture date of the newest stored snapshot of `root`; nothing when there
// is none or the store cannot be read (the realm then counts as never patrolled).
std::optional<tessik::Date> newestCaptureDate(tessik::SnapshotStore& store, const tessik::FileUrl& root) {
    try {
        // From the store's index alone: no snapshot is read.
        return store.latestCaptureDate(root.path());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// One realm the tick may patrol, with what decides whether it is due.
struct TickCandidate {
    tessik::Grant grant;
    tessik::PatrolCadence cadence;
};

}  // namespace

tessik::PatrolCadence AppModel::cadence(const tessik::Grant& grant) const {
    assertGuiThread();
    auto stored = preferences_->stringValue(cadenceKey(grant));
    if (!stored) return tessik::PatrolCadence::off;
    return tessik::PatrolCadence::fromRawValue(stored->toStdString()).value_or(tessik::PatrolCadence::off);
}

void AppModel::setCadence(tessik::PatrolCadence cadence, const tessik::Grant& grant) {
    assertGuiThread();
    preferences_->setString(cadenceKey(grant), QString::fromUtf8(cadence.rawValue().data(),
                                                                 qsizetype(cadence.rawValue().size())));
    setTerritoriesAreStale(true);
    if (auto found = realmWatchers_.find(grant.id); found != realmWatchers_.end()) {
        auto watchers = std::move(realmWatchers_);
        auto entry = watchers.find(grant.id);
        if (entry->second) entry->second->stop();
        watchers.erase(entry);
        setRealmWatchers(std::move(watchers));
    }
    if (cadence == tessik::PatrolCadence::standGuard) {
        auto watchers = std::move(realmWatchers_);
        watchers[grant.id] = startWatcher(grant);
        setRealmWatchers(std::move(watchers));
    }
}

std::unique_ptr<RealmWatcherHandle> AppModel::startWatcher(const tessik::Grant& grant) {
    auto watcher = platform_.watchers->makeWatcher(grant.path, standGuardQuietPeriodSeconds,
                                                   handOffs_->work.guarded([this, grant] { watcherDidSettle(grant); }));
    // A watcher that cannot start (no inotify watch left) has said so in the
    // log; the tick then patrols its realm daily instead.
    watcher->start();
    return watcher;
}

void AppModel::startStandGuardWatchers() {
    assertGuiThread();
    WatcherMap watchers;
    for (const tessik::Grant& grant : grants_)
        if (cadence(grant) == tessik::PatrolCadence::standGuard && !watchers.count(grant.id))
            watchers[grant.id] = startWatcher(grant);
    if (!watchers.empty()) setRealmWatchers(std::move(watchers));
}

// Both arrive on the GUI thread already (the watcher's and the timer's
// callbacks), so they start their work at once.
void AppModel::watcherDidSettle(const tessik::Grant& grant) {
    runAutomaticPatrol(grant);
    // What changed may be the realm's folder itself.
    lookAtFolders();
}

void AppModel::automationTimerFired() { checkScheduledPatrols(); }

QFuture<std::optional<tessik::Date>> AppModel::lastPatrolDate(const tessik::Grant& grant) {
    assertGuiThread();
    return handOffs_->work.compute(
        [store = snapshotStore_, root = realmRoot(grant)] { return newestCaptureDate(*store, root); });
}

QFuture<void> AppModel::checkScheduledPatrols() {
    assertGuiThread();
    PatrolState& state = patrolState();
    // One tick at a time: a store slow to answer must not pile up reads.
    if (patrolWorkRunning() || state.tickInFlight) return detail::finishedFuture();
    const tessik::Date now = platform_.clock->now();

    std::vector<TickCandidate> candidates;
    for (const tessik::Grant& grant : grants_) {
        tessik::PatrolCadence realmCadence = cadence(grant);
        if (realmCadence == tessik::PatrolCadence::off) continue;
        if (realmCadence == tessik::PatrolCadence::standGuard) {
            // Stand guard is never due by time, unless its watcher could not start.
            auto watcher = realmWatchers_.find(grant.id);
            if (watcher != realmWatchers_.end() && watcher->second && watcher->second->isRunning()) continue;
            realmCadence = tessik::PatrolCadence::daily;
        }
        if (auto paused = state.pausedUntil.find(grant.id); paused != state.pausedUntil.end()) {
            if (now < paused->second) continue;
            state.pausedUntil.erase(paused);
        }
        candidates.push_back({grant, realmCadence});
    }
    if (candidates.empty()) return detail::finishedFuture();

    state.tickInFlight = true;
    auto promise = detail::startedPromise();
    // The store is read off the GUI thread; the realms come back due first to
    // last in grant order.
    handOffs_->work.run(
        [store = snapshotStore_, candidates = std::move(candidates), now] {
            std::vector<tessik::Grant> due;
            for (const TickCandidate& candidate : candidates) {
                auto last = newestCaptureDate(*store, realmRoot(candidate.grant));
                auto nextDue = tessik::PatrolSchedule::nextDue(candidate.cadence, last, now);
                if (nextDue && !(now < *nextDue)) due.push_back(candidate.grant);
            }
            return due;
        },
        [this, promise](std::vector<tessik::Grant> due) {
            patrolState().tickInFlight = false;
            // Checked again with no pause before the patrol starts, so two
            // automatic patrols can never start together.
            if (patrolWorkRunning()) {
                promise->finish();
                return;
            }
            for (const tessik::Grant& grant : due) {
                // A realm that cannot be reached is passed over until it can be.
                if (!openAccess(realmRoot(grant))) continue;
                if (!startAutomaticPatrol(grant, [promise] { promise->finish(); })) promise->finish();
                return;
            }
            promise->finish();
        });
    return promise->future();
}

QFuture<void> AppModel::runAutomaticPatrol(const tessik::Grant& grant) {
    assertGuiThread();
    auto promise = detail::startedPromise();
    if (!startAutomaticPatrol(grant, [promise] { promise->finish(); })) return detail::finishedFuture();
    return promise->future();
}

bool AppModel::startAutomaticPatrol(const tessik::Grant& grant, std::function<void()> ended) {
    if (patrolWorkRunning()) return false;
    const tessik::FileUrl root = realmRoot(grant);
    AccessPtr access = openAccess(root);
    if (!access) return false;

    startPatrol(root, std::move(access), [this, root, id = grant.id, ended](std::optional<int64_t> findings) {
        if (findings) {
            patrolState().pausedUntil.erase(id);
            const int64_t count = *findings;
            setLastActionMessage(
                QStringLiteral("Automatic patrol of ") +
                QString::fromStdString(root.lastPathComponent()) +
                QStringLiteral(" finished \u2014 ") +
                (count == 0 ? QStringLiteral("nothing needs you.")
                            : QString::number(count) + QStringLiteral(" findings waiting.")));
        } else {
            // The patrol's own message stands; the tick leaves the realm alone for a while.
            patrolState().pausedUntil[id] =
                platform_.clock->now().addingTimeInterval(failedPatrolPauseSeconds);
        }
        ended();
    });
    return true;
}

}  // namespace varneth
