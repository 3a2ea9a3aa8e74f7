#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include <QFuture>
#include <QString>

#include "foundation/date.h"
#include "foundation/uuid.h"
#include "review/patrol_cadence.h"

namespace tessik {
struct Grant;
}

namespace varneth {

class AppModel;
class HandOff;
class RealmWatcherHandle;

// Patrols nobody asked for at the moment they run: each realm's cadence, the
// 60-second tick that patrols the realms that are due, the watchers of
// stand-guard realms, and launch at login. Owned by the model; GUI thread.
class Automation {
public:
    static constexpr double intervalSeconds = 60.0;

    explicit Automation(AppModel& model);
    ~Automation();
    Automation(const Automation&) = delete;
    Automation& operator=(const Automation&) = delete;

    // Start-up: a running watcher for every stand-guard realm, then the
    // 60-second timer, each firing calling automationTimerFired() while the
    // model exists. Each is called once.
    void startStandGuardWatchers();
    void startAutomationTimer();

    // The preference a realm's cadence is stored under: "cadence." + the grant id.
    static QString cadenceKey(const tessik::Grant& grant);
    // The stored cadence under cadenceKey(); off when absent or unknown.
    tessik::PatrolCadence cadence(const tessik::Grant& grant) const;
    void setCadence(tessik::PatrolCadence cadence, const tessik::Grant& grant);
    // Stops and drops the realm's watcher, when it has one (a realm going,
    // moving to another folder or leaving stand guard).
    void stopWatcher(const tessik::Uuid& id);
    // Watches a stand-guard realm again after its watcher was stopped for a
    // change that did not happen (a removal that could not be saved).
    void resumeWatcher(const tessik::Grant& grant);
    // The onSettled callback of a stand-guard realm's watcher.
    void watcherDidSettle(const tessik::Grant& grant);
    // The capture date of the grant's newest stored snapshot, read on the
    // executor; nothing when there is none or the store cannot be read.
    QFuture<std::optional<tessik::Date>> lastPatrolDate(const tessik::Grant& grant);
    // The login-item service is the only record of it; a failure is logged
    // and launchAtLogin is written back unchanged.
    void setLaunchAtLogin(bool enabled);

private:
    // The timer's body: starts checkScheduledPatrols().
    void automationTimerFired();
    QFuture<void> checkScheduledPatrols();
    QFuture<void> runAutomaticPatrol(const tessik::Grant& grant);
    // runAutomaticPatrol(), with `ended` called once the patrol has applied its
    // result; false (and `ended` never called) when no patrol started.
    bool startAutomaticPatrol(const tessik::Grant& grant, std::function<void()> ended);
    std::unique_ptr<RealmWatcherHandle> startWatcher(const tessik::Grant& grant);

    AppModel& model_;
    // The tick's reads of the store; the timer's and watchers' callbacks.
    std::unique_ptr<HandOff> work_;
    // Realms whose automatic patrol failed or was stopped are left alone by
    // the tick until this date, so a broken realm is not retried every minute.
    std::map<tessik::Uuid, tessik::Date> pausedUntil_;
    // A tick is reading the store; the next tick waits for it.
    bool tickInFlight_ = false;
};

}  // namespace varneth
