// Automation: cadences, the automation tick, automatic patrols, the
// watchers of stand-guard realms and launch at login.

#include <QFuture>
#include <exception>
#include <functional>
#include <memory>

#include "model/automation.h"

#include "foundation/date.h"
#include "foundation/file_url.h"
#include "model/app_model.h"
#include "model/clock.h"
#include "model/detail/fields.h"
#include "model/detail/futures.h"
#include "model/executor.h"
#include "model/grant_flow.h"
#include "model/hand_off.h"
#include "model/login_item_service.h"
#include "model/patrol_runs.h"
#include "model/preferences_store.h"
#include "model/realm_watcher_factory.h"
#include "model/repeating_timer.h"
#include "model/system_log.h"
#include "realms/grant.h"
#include "review/patrol_cadence.h"
#include "review/patrol_schedule.h"
#include "snapshots/snapshot_store.h"
#include "model/counted_text.h"
#include "model/detail/moved_items.h"

namespace varneth {

namespace {

constexpr double standGuardQuietPeriodSeconds = 90.0;
// How long the tick passes over a realm whose automatic patrol failed or was stopped.
constexpr double failedPatrolPauseSeconds = 3600.0;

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

QString Automation::cadenceKey(const tessik::Grant& grant) {
    return QStringLiteral("cadence.") + QString::fromStdString(grant.id.uuidString());
}

Automation::Automation(AppModel& model)
    : model_(model), work_(std::make_unique<HandOff>(model.platform().executor, model.platform().mainQueue)) {}

Automation::~Automation() = default;

void Automation::startAutomationTimer() {
    model_.assertGuiThread();
    model_.setAutomationTimer(
        model_.platform().timers->startRepeating(intervalSeconds, work_->guarded([this] { automationTimerFired(); })));
}

tessik::PatrolCadence Automation::cadence(const tessik::Grant& grant) const {
    model_.assertGuiThread();
    auto stored = model_.preferences()->stringValue(cadenceKey(grant));
    if (!stored) return tessik::PatrolCadence::off;
    return tessik::PatrolCadence::fromRawValue(stored->toStdString()).value_or(tessik::PatrolCadence::off);
}

void Automation::setCadence(tessik::PatrolCadence cadence, const tessik::Grant& grant) {
    model_.assertGuiThread();
    model_.preferences()->setString(cadenceKey(grant), QString::fromUtf8(cadence.rawValue().data(),
                                                                 qsizetype(cadence.rawValue().size())));
    model_.setTerritoriesAreStale(true);
    stopWatcher(grant.id);
    if (cadence == tessik::PatrolCadence::standGuard) {
        auto watchers = std::move(model_.fields_->realmWatchers);
        watchers[grant.id] = startWatcher(grant);
        model_.setRealmWatchers(std::move(watchers));
    }
}

void Automation::stopWatcher(const tessik::Uuid& id) {
    if (!model_.fields_->realmWatchers.contains(id)) return;
    auto watchers = std::move(model_.fields_->realmWatchers);
    auto entry = watchers.find(id);
    if (entry->second) entry->second->stop();
    watchers.erase(entry);
    model_.setRealmWatchers(std::move(watchers));
}

void Automation::resumeWatcher(const tessik::Grant& grant) {
    model_.assertGuiThread();
    if (cadence(grant) != tessik::PatrolCadence::standGuard || model_.fields_->realmWatchers.contains(grant.id)) return;
    auto watchers = std::move(model_.fields_->realmWatchers);
    watchers[grant.id] = startWatcher(grant);
    model_.setRealmWatchers(std::move(watchers));
}

std::unique_ptr<RealmWatcherHandle> Automation::startWatcher(const tessik::Grant& grant) {
    // Only the folder the grant recorded is watched: another one in its place is not the realm.
    auto watcher = model_.platform().watchers->makeWatcher(
        grant.path, model_.grantFlow().grantedIdentity(tessik::FileUrl::fromPath(grant.path, true)),
        standGuardQuietPeriodSeconds,
        work_->guarded([this, grant] { watcherDidSettle(grant); }));
    // The realm's folder went or came back: the sidebar says so at once.
    watcher->setOnPresenceChanged(work_->guarded([this] { model_.grantFlow().lookAtFolders(); }));
    // A watcher that cannot start (no inotify left) has said so in the log;
    // the tick then patrols its realm daily instead, as it does while the
    // watcher waits for the realm's folder.
    watcher->start();
    return watcher;
}

void Automation::startStandGuardWatchers() {
    model_.assertGuiThread();
    AppModel::WatcherMap watchers;
    for (const tessik::Grant& grant : model_.grants())
        if (cadence(grant) == tessik::PatrolCadence::standGuard && !watchers.count(grant.id))
            watchers[grant.id] = startWatcher(grant);
    if (!watchers.empty()) model_.setRealmWatchers(std::move(watchers));
}

// Both arrive on the GUI thread already (the watcher's and the timer's
// callbacks), so they start their work at once.
void Automation::watcherDidSettle(const tessik::Grant& grant) {
    // What Browse counted and listed of the realm is out of date.
    detail::forgetRealm(model_, realmRoot(grant));
    runAutomaticPatrol(grant);
    // What changed may be the realm's folder itself.
    model_.grantFlow().lookAtFolders();
}

void Automation::automationTimerFired() { checkScheduledPatrols(); }

QFuture<std::optional<tessik::Date>> Automation::lastPatrolDate(const tessik::Grant& grant) {
    model_.assertGuiThread();
    return work_->compute(
        [store = model_.snapshotStore(), root = realmRoot(grant)] { return newestCaptureDate(*store, root); });
}

QFuture<void> Automation::checkScheduledPatrols() {
    model_.assertGuiThread();
    // One tick at a time: a store slow to answer must not pile up reads.
    if (model_.patrols().patrolWorkRunning() || tickInFlight_) return detail::finishedFuture();
    const tessik::Date now = model_.platform().clock->now();

    std::vector<TickCandidate> candidates;
    for (const tessik::Grant& grant : model_.grants()) {
        tessik::PatrolCadence realmCadence = cadence(grant);
        if (realmCadence == tessik::PatrolCadence::off) continue;
        if (realmCadence == tessik::PatrolCadence::standGuard) {
            // Stand guard is never due by time while its watcher watches the
            // realm's folder; one that could not start, or waits for the folder
            // to come back or to open, leaves the realm to the daily patrol.
            auto watcher = model_.fields_->realmWatchers.find(grant.id);
            if (watcher != model_.fields_->realmWatchers.end() && watcher->second && watcher->second->isWatching())
                continue;
            realmCadence = tessik::PatrolCadence::daily;
        }
        if (auto paused = pausedUntil_.find(grant.id); paused != pausedUntil_.end()) {
            if (now < paused->second) continue;
            pausedUntil_.erase(paused);
        }
        candidates.push_back({grant, realmCadence});
    }
    if (candidates.empty()) return detail::finishedFuture();

    tickInFlight_ = true;
    auto promise = detail::startedPromise();
    // The store is read off the GUI thread; the realms come back due first to
    // last in grant order.
    work_->run(
        [store = model_.snapshotStore(), candidates = std::move(candidates), now] {
            std::vector<tessik::Grant> due;
            for (const TickCandidate& candidate : candidates) {
                auto last = newestCaptureDate(*store, realmRoot(candidate.grant));
                auto nextDue = tessik::PatrolSchedule::nextDue(candidate.cadence, last, now);
                if (nextDue && !(now < *nextDue)) due.push_back(candidate.grant);
            }
            return due;
        },
        [this, promise](std::vector<tessik::Grant> due) {
            tickInFlight_ = false;
            // Checked again with no pause before the patrol starts, so two
            // automatic patrols can never start together.
            if (model_.patrols().patrolWorkRunning()) {
                promise->finish();
                return;
            }
            // A realm that cannot be reached is passed over until it can be;
            // so is one whose patrol finds its folder away since the last look,
            // and the next due realm takes its turn.
            auto from = std::make_shared<std::function<void(size_t)>>();
            *from = [this, due = std::move(due), promise, self = std::weak_ptr(from)](size_t first) {
                for (size_t i = first; i < due.size(); ++i) {
                    const bool started = startAutomaticPatrol(due[i], [this, i, promise, next = self.lock()] {
                        if (next && model_.patrols().lastPatrolFoundAway())
                            (*next)(i + 1);
                        else
                            promise->finish();
                    });
                    if (started) return;
                }
                promise->finish();
            };
            (*from)(0);
        });
    return promise->future();
}

QFuture<void> Automation::runAutomaticPatrol(const tessik::Grant& grant) {
    model_.assertGuiThread();
    auto promise = detail::startedPromise();
    if (!startAutomaticPatrol(grant, [promise] { promise->finish(); })) return detail::finishedFuture();
    return promise->future();
}

bool Automation::startAutomaticPatrol(const tessik::Grant& grant, std::function<void()> ended) {
    if (model_.patrols().patrolWorkRunning()) return false;
    const tessik::FileUrl root = realmRoot(grant);
    AppModel::AccessPtr access = model_.grantFlow().openAccess(root);
    if (!access) return false;

    model_.patrols().startPatrol(
        root, std::move(access), [this, root, id = grant.id, ended](std::optional<int64_t> findings) {
            if (findings) {
                pausedUntil_.erase(id);
                const int64_t count = *findings;
                model_.setLastActionMessage(
                    QStringLiteral("Automatic patrol of ") + QString::fromStdString(root.lastPathComponent()) +
                    QStringLiteral(" finished \u2014 ") +
                    (count == 0 ? QStringLiteral("nothing needs you.")
                                : countedText(count, QStringLiteral("finding waiting."), QStringLiteral("findings waiting."))));
            } else if (!model_.patrols().lastPatrolFoundAway()) {
                // The patrol's own message stands; the tick leaves the realm alone for a while.
                pausedUntil_[id] = model_.platform().clock->now().addingTimeInterval(failedPatrolPauseSeconds);
            }
            ended();
        },
        true);
    return true;
}

void Automation::setLaunchAtLogin(bool enabled) {
    model_.assertGuiThread();
    auto failure = enabled ? model_.platform().loginItems->registerLoginItem()
                           : model_.platform().loginItems->unregisterLoginItem();
    if (failure) {
        // Only the log hears of it. The field is written back unchanged so a
        // switch the user flipped reads it again and springs back.
        model_.platform().systemLog->write(std::string("Tessik: failed to ") + (enabled ? "register" : "unregister") +
                                           " launch-at-login: " + *failure);
        model_.setLaunchAtLoginField(model_.launchAtLogin());
        return;
    }
    model_.setLaunchAtLoginField(enabled);
}

}  // namespace varneth
