#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>

#include <QFuture>

namespace tessik {
class FileUrl;
class ScopedAccess;
}  // namespace tessik

namespace varneth {

class AppModel;
class HandOff;

// The running patrol: "Stop" requests stop on `stop`; `result` is the number
// of findings of the new snapshot, or nothing when the patrol did not run,
// failed or was stopped.
struct PatrolTask {
    std::stop_source stop;
    QFuture<std::optional<int64_t>> result;
};

// The patrols: one patrol of a realm, the patrol of the active realm, "Patrol
// all realms", the stop of either, and the heavy items of the shown patrol.
// The walk runs on the executor; progress, the result and the messages are
// written to the model's fields on the GUI thread. Owned by the model.
class PatrolRuns {
public:
    using AccessPtr = std::shared_ptr<tessik::ScopedAccess>;
    // What a patrol reports once it has applied its result: its findings
    // count, or nothing when it did not run, failed or was stopped.
    using PatrolEnded = std::function<void(std::optional<int64_t> findings)>;

    explicit PatrolRuns(AppModel& model);
    ~PatrolRuns();
    PatrolRuns(const PatrolRuns&) = delete;
    PatrolRuns& operator=(const PatrolRuns&) = delete;

    // One patrol of `root` (standardised by the caller) under `access`. Returns
    // nothing at once when a patrol runs already.
    QFuture<std::optional<int64_t>> patrol(const tessik::FileUrl& root, AccessPtr access);
    QFuture<void> patrolActiveRealm();
    QFuture<void> patrolAllRealms();
    void refreshHeavyItems();
    // "Stop patrol": requests stop on patrolTask and ends a run of "Patrol all
    // realms" (no further realm is started). Nothing is stored of the stopped patrol.
    void stopPatrol();

    // For the automation: patrol() with `ended` called once the patrol has
    // applied its result (on a later turn of the event loop when it did not
    // start). `passOverWhenAway`: a patrol that finds the realm's folder away
    // (gone, or another folder in its place) says nothing of it, looks at the
    // folders, and lastPatrolFoundAway() tells so when `ended` is called.
    QFuture<std::optional<int64_t>> startPatrol(const tessik::FileUrl& root, AccessPtr access, PatrolEnded ended,
                                                bool passOverWhenAway = false);
    // Whether the last patrol that ended found its realm's folder away.
    bool lastPatrolFoundAway() const { return lastFoundAway_; }
    // Whether a patrol or a run of "Patrol all realms" is going on.
    bool patrolWorkRunning() const;

private:
    // The patrol of the active realm, with the patrol's own result: the
    // patrol-all run counts only the realms whose patrol succeeded. `ended`
    // (when given) is called on a later turn of the event loop when no
    // patrol started.
    QFuture<std::optional<int64_t>> patrolActive(PatrolEnded ended = {});

    AppModel& model_;
    std::unique_ptr<HandOff> work_;
    bool lastFoundAway_ = false;

    // The running patrol's serial number; 0 when none runs. Progress reports
    // carry their patrol's serial, so a late report of an ended patrol is dropped.
    uint64_t runningSerial_ = 0;
    uint64_t lastSerial_ = 0;

    // The run of "Patrol all realms" in progress, if any: one run at a time,
    // and a stop ends the whole run.
    struct AllRun;
    std::shared_ptr<AllRun> allRun_;
};

}  // namespace varneth
