// Patrol runs: one patrol of a realm, the patrol of the active realm, "Patrol
// all realms" and the heavy items of the shown patrol.

#include <QFuture>
#include <QPromise>
#include <cerrno>
#include <exception>
#include <new>
#include <utility>

#include "model/patrol_runs.h"

#include "foundation/date.h"
#include "foundation/errors.h"
#include "foundation/file_url.h"
#include "model/app_model.h"
#include "model/clock.h"
#include "model/detail/fields.h"
#include "model/detail/futures.h"
#include "model/detail/moved_items.h"
#include "model/detail/store_problem.h"
#include "model/executor.h"
#include "model/file_actions.h"
#include "model/grant_flow.h"
#include "model/hand_off.h"
#include "model/realm_reachability.h"
#include "platform/realm_root.h"
#include "realms/grant.h"
#include "realms/scoped_access.h"
#include "model/haptics.h"
#include "review/heavy_item.h"
#include "review/patrol_coordinator.h"
#include "review/patrol_progress.h"
#include "review/realm_insights.h"
#include "snapshots/scan_snapshot.h"
#include "snapshots/snapshot_delta.h"
#include "snapshots/snapshot_scanner.h"
#include "snapshots/snapshot_store.h"
#include "model/counted_text.h"

namespace varneth {

namespace {

const QString noAccessText =
    QStringLiteral("Varneth no longer has access to this location. Grant access again to patrol it.");
const QString stoppedText = QStringLiteral("Patrol stopped. No partial snapshot was saved.");
const QString failurePrefix = QStringLiteral("The patrol could not finish: ");

// How a patrol ended, as the worker hands it to the GUI thread.
struct PatrolOutcome {
    std::optional<tessik::PatrolResult> result;
    // refreshHeavyItems() of the result, made here: over a large realm it
    // would hold up the GUI thread.
    std::vector<tessik::HeavyItem> heavyItems;
    bool cancelled = false;
    // Another item stands at the realm's path: nothing was walked or saved.
    bool disconnected = false;
    // Nothing stands at the realm's path.
    bool rootMissing = false;
    QString failure;  // what follows failurePrefix
};

QString text(const std::string& utf8) { return QString::fromStdString(utf8); }

// The system's words for an error, without the path it names.
std::string reasonOf(const tessik::FsError& error) {
    if (error.domain() == tessik::FsError::posixDomain) return tessik::FsError::posix(error.code()).description();
    return tessik::FsError(error.domain(), error.code()).description();
}

// The sentence after failurePrefix for a realm folder that could not be read.
QString unreadFolderText(const std::string& path, const tessik::FsError& error) {
    return QStringLiteral("the folder ") + text(path) + QStringLiteral(" could not be read (") +
           text(reasonOf(error)) + QStringLiteral(").");
}

// The sentence after failurePrefix: the coordinator's errors carry no text a
// user should read, and which step failed decides what the error means.
QString failureText(std::exception_ptr failure, std::optional<tessik::PatrolCoordinator::Stage> lastDone,
                    const tessik::FileUrl& root, const tessik::SnapshotStore& store) {
    using Stage = tessik::PatrolCoordinator::Stage;
    try {
        std::rethrow_exception(failure);
    } catch (const tessik::SnapshotStoreException& error) {
        if (error.error() == tessik::SnapshotStoreError::incompleteSnapshot)
            return QStringLiteral("parts of the realm could not be read, so this patrol was not saved.");
        if (auto problem = detail::unreadableReason(store.fileURL().path()))
            return QStringLiteral("the stored patrols could not be read (") + text(*problem) + QStringLiteral(").");
        return QStringLiteral("the file of stored patrols is damaged, so nothing was saved.");
    } catch (const tessik::FsError& error) {
        if (lastDone == Stage::load) {
            const std::string path = error.path().empty() ? root.path() : error.path();
            return unreadFolderText(path, error);
        }
        if (!lastDone) {
            return QStringLiteral("the stored patrols could not be read (") +
                   text(detail::storeFailureReason(error, store.fileURL().path())) + QStringLiteral(").");
        }
        return QStringLiteral("the new snapshot could not be saved (") +
               text(detail::storeFailureReason(error, store.fileURL().path())) + QStringLiteral(").");
    } catch (const tessik::SnapshotDeltaException&) {
        return QStringLiteral("this patrol could not be compared with the previous one, so it was not saved.");
    } catch (const std::bad_alloc&) {
        return QStringLiteral("there was not enough memory for this realm.");
    } catch (const std::exception& error) {
        return text(error.what());
    }
    return QStringLiteral("an unknown error occurred.");
}

// Runs on the executor: the whole patrol, nothing of the model touched. The
// realm's folder is opened once, here, and checked to be the granted one; the
// walk works from that folder alone, whatever stands at its path meanwhile.
PatrolOutcome runCoordinator(const tessik::FileUrl& root, const tessik::ScopedAccess* access,
                             tessik::SnapshotScanner& scanner, tessik::SnapshotStore& store,
                             const tessik::SnapshotScanner::Progress& progress, tessik::Date now,
                             std::stop_token stop) {
    PatrolOutcome outcome;
    tessik::platform::RealmRoot held;
    try {
        held = tessik::platform::RealmRoot::hold(root, access ? access->granted() : std::nullopt);
    } catch (const tessik::platform::RootChangedError&) {
        outcome.disconnected = true;
        return outcome;
    } catch (const tessik::FsError& error) {
        outcome.rootMissing = error.domain() == tessik::FsError::posixDomain &&
                              (error.code() == ENOENT || error.code() == ENOTDIR);
        outcome.failure = unreadFolderText(root.path(), error);
        return outcome;
    }
    std::optional<tessik::PatrolCoordinator::Stage> lastDone;
    try {
        outcome.result = tessik::PatrolCoordinator::patrol(
            held, scanner, store, progress, now, stop,
            [&lastDone](tessik::PatrolCoordinator::Stage stage, double) { lastDone = stage; });
    } catch (const tessik::Cancelled&) {
        outcome.cancelled = true;
        return outcome;
    } catch (...) {
        outcome.failure = failureText(std::current_exception(), lastDone, root, store);
        return outcome;
    }
    try {
        outcome.heavyItems = tessik::RealmInsights::heavyItems(
            *outcome.result->snapshot, outcome.result->priorSnapshot.get(), tessik::RealmInsights::heavyItemLimit);
    } catch (const std::exception&) {
        // The patrol is saved all the same; only its heavy items are missing.
    }
    return outcome;
}

std::string realmName(const tessik::FileUrl& root) { return root.lastPathComponent(); }

QString completionText(const tessik::PatrolResult& result, const std::string& name) {
    if (!result.priorSnapshot) return QStringLiteral("First patrol of ") + text(name) + QStringLiteral(" complete.");
    if (result.deltas.empty())
        return QStringLiteral("Patrol of ") + text(name) +
               QStringLiteral(" complete. No size changes since the last map.");
    return QStringLiteral("Patrol of ") + text(name) + QStringLiteral(" complete. Varneth found ") +
           countedText(int64_t(result.deltas.size()), QStringLiteral("changed item."), QStringLiteral("changed items."));
}

}  // namespace

struct PatrolRuns::AllRun {
    std::vector<tessik::Grant> grants;
    size_t next = 0;
    int64_t patrolled = 0;
    int64_t skipped = 0;
    bool stopped = false;
    // The realm's patrol found its folder away (gone, or another folder in
    // its place): it is skipped as disconnected, not failed.
    bool awayFound = false;
    std::optional<QString> lastFailure;
};

PatrolRuns::PatrolRuns(AppModel& model)
    : model_(model), work_(std::make_unique<HandOff>(model.platform().executor, model.platform().mainQueue)) {}

PatrolRuns::~PatrolRuns() = default;

QFuture<std::optional<int64_t>> PatrolRuns::patrolActive(PatrolEnded ended) {
    auto notStarted = [this, &ended] {
        if (ended) work_->sender().send([ended] { ended(std::nullopt); });
        return detail::finishedFuture(std::optional<int64_t>());
    };
    if (!model_.activeRootURL()) return notStarted();
    const tessik::FileUrl root = *model_.activeRootURL();
    AccessPtr access = model_.grantFlow().openAccess(root);
    if (!access) {
        // Its row may still show it as there: it is looked at at once.
        model_.grantFlow().reportAbsence(root, noAccessText);
        return notStarted();
    }
    model_.setErrorMessage(std::nullopt);
    model_.setLastActionMessage(std::nullopt);
    return startPatrol(root, std::move(access), std::move(ended));
}

bool PatrolRuns::patrolWorkRunning() const { return model_.isPatrolling() || allRun_; }

QFuture<std::optional<int64_t>> PatrolRuns::patrol(const tessik::FileUrl& root, AccessPtr access) {
    model_.assertGuiThread();
    return startPatrol(root, std::move(access), {});
}

QFuture<std::optional<int64_t>> PatrolRuns::startPatrol(const tessik::FileUrl& root, AccessPtr access,
                                                        PatrolEnded ended, bool passOverWhenAway) {
    lastFoundAway_ = false;
    if (model_.isPatrolling()) {
        if (ended) work_->sender().send([ended] { ended(std::nullopt); });
        return detail::finishedFuture(std::optional<int64_t>());
    }

    const uint64_t serial = ++lastSerial_;
    runningSerial_ = serial;

    model_.setPatrolAccess(std::move(access));
    model_.setIsPatrolling(true);
    model_.setPatrollingRootURL(root);
    model_.setPatrolProgress(std::nullopt);
    model_.platform().haptics->perform(Haptics::Pattern::generic);

    auto promise = std::make_shared<QPromise<std::optional<int64_t>>>();
    promise->start();
    std::stop_source stop;
    model_.setPatrolTask(PatrolTask{stop, promise->future()});

    // Each report hops to the GUI thread on its own; one that arrives after
    // its patrol ended, or after the model, is dropped. The worker only
    // carries this object's address; it is used on the GUI thread.
    tessik::SnapshotScanner::Progress progress = [this, back = work_->sender(), serial](int64_t pathsSeen,
                                                                                      const std::string& folder) {
        back.send([this, serial, pathsSeen, folder] {
            if (runningSerial_ != serial) return;
            model_.setPatrolProgress(tessik::PatrolProgress{pathsSeen, folder});
        });
    };

    work_->run(
        [root, access = model_.patrolAccess(), scanner = model_.snapshotScanner(), store = model_.snapshotStore(),
         progress = std::move(progress), now = model_.platform().clock->now(), token = stop.get_token()] {
            return runCoordinator(root, access.get(), *scanner, *store, progress, now, token);
        },
        [this, root, promise, ended = std::move(ended), passOverWhenAway](PatrolOutcome outcome) {
            runningSerial_ = 0;
            // Stop ends the whole run of "Patrol all realms".
            if (outcome.cancelled && allRun_) allRun_->stopped = true;
            std::optional<int64_t> findingsCount;
            if (outcome.result) {
                tessik::PatrolResult& result = *outcome.result;
                const std::string name = realmName(root);
                findingsCount = int64_t(result.findings.size());
                const QString message = completionText(result, name);
                const auto& active = model_.activeRootURL();
                if (active && active->standardized().samePath(root.standardized())) {
                    // A history load still on its way read the store before
                    // this patrol saved: it must not replace the newer result.
                    model_.supersedeHistoryLoad();
                    model_.setPreviousSnapshot(std::move(result.priorSnapshot));
                    model_.setLatestSnapshot(std::move(result.snapshot));
                    model_.setDeltas(std::move(result.deltas));
                    model_.setFindings(std::move(result.findings));
                    model_.setLiveRemovedBytesByPath({});
                    // What refreshHeavyItems() gives for these two snapshots, made with the patrol.
                    model_.setHeavyItems(std::move(outcome.heavyItems));
                    model_.fileActions().proposeRuleFiling(root);
                }
                model_.setLastActionMessage(message);
                model_.platform().haptics->perform(Haptics::Pattern::levelChange);
                model_.setTerritoriesAreStale(true);
                // Browse's totals and listings of the realm predate this walk.
                detail::forgetRealm(model_, root);
                // The realm's folder is back where the last look missed it;
                // or its grant, made before volumes were recorded, is recorded
                // anew now that its folder was found.
                if (!model_.realmReachability().opens(root) || model_.grantFlow().recordedWithoutVolume(root))
                    model_.grantFlow().lookAtFolders();
            } else if (outcome.cancelled) {
                model_.setLastActionMessage(stoppedText);
            } else if ((outcome.disconnected || outcome.rootMissing) && (allRun_ || passOverWhenAway)) {
                // Found away since the folders were last looked at: a run of
                // every realm counts it with the disconnected realms it skips,
                // and an automatic patrol passes over it, as either does a
                // realm the last look found away.
                lastFoundAway_ = true;
                if (allRun_) allRun_->awayFound = true;
                model_.grantFlow().lookAtFolders();
            } else if (outcome.disconnected) {
                model_.grantFlow().reportAbsence(root, noAccessText);
            } else if (outcome.rootMissing) {
                model_.grantFlow().reportAbsence(root, failurePrefix + outcome.failure);
            } else {
                model_.setErrorMessage(failurePrefix + outcome.failure);
                // The realm's folder may be what went.
                model_.grantFlow().lookAtFolders();
            }
            model_.setIsPatrolling(false);
            model_.setPatrollingRootURL(std::nullopt);
            model_.setPatrolAccess(nullptr);
            model_.setPatrolProgress(std::nullopt);
            model_.setPatrolTask(std::nullopt);
            promise->addResult(findingsCount);
            promise->finish();
            if (ended) ended(findingsCount);
        });
    return promise->future();
}

void PatrolRuns::stopPatrol() {
    model_.assertGuiThread();
    if (model_.fields_->patrolTask) model_.fields_->patrolTask->stop.request_stop();
    if (allRun_) allRun_->stopped = true;
}

QFuture<void> PatrolRuns::patrolActiveRealm() {
    model_.assertGuiThread();
    auto promise = detail::startedPromise();
    QFuture<std::optional<int64_t>> started = patrolActive([promise](std::optional<int64_t>) { promise->finish(); });
    // Nothing started (no realm, no access, a patrol already running): done at once.
    if (started.isFinished()) return detail::finishedFuture();
    return promise->future();
}

QFuture<void> PatrolRuns::patrolAllRealms() {
    model_.assertGuiThread();
    // With no realm granted there is no run: nothing to report as done.
    if (patrolWorkRunning() || model_.grants().empty()) return detail::finishedFuture();

    auto run = std::make_shared<AllRun>();
    run->grants = model_.grants();
    allRun_ = run;
    auto promise = detail::startedPromise();

    // One realm after the other: the next is taken only once the patrol of
    // the one before has ended.
    auto step = std::make_shared<std::function<void()>>();
    *step = [this, run, promise, weakStep = std::weak_ptr<std::function<void()>>(step)] {
        auto self = weakStep.lock();
        while (!run->stopped && run->next < run->grants.size()) {
            const tessik::Grant& grant = run->grants[run->next++];
            const tessik::FileUrl url = tessik::FileUrl::fromPath(grant.path, true);
            if (!model_.grantFlow().openAccess(url)) {
                ++run->skipped;
                continue;
            }
            model_.selectRealm(url);
            model_.madeSelection(AppModel::SelectionReason::patrolAll, url);
            patrolActive([this, run, self](std::optional<int64_t> findings) {
                if (findings) {
                    ++run->patrolled;
                } else if (std::exchange(run->awayFound, false)) {
                    ++run->skipped;
                } else if (model_.errorMessage()) {
                    run->lastFailure = model_.errorMessage();
                }
                (*self)();
            });
            return;
        }
        allRun_.reset();
        // A stopped run ends on the stop sentence of its last patrol.
        if (!run->stopped) {
            QString summary = QStringLiteral("Patrolled ") +
                              countedText(run->patrolled, QStringLiteral("realm."), QStringLiteral("realm(s)."));
            if (run->skipped > 0) {
                summary += QStringLiteral(" ") +
                           countedText(run->skipped, QStringLiteral("disconnected realm skipped"),
                                       QStringLiteral("disconnected realm(s) skipped")) +
                           QStringLiteral(" \u2014 regrant them from the sidebar.");
                model_.grantFlow().lookAtFolders();
            }
            model_.setLastActionMessage(summary);
            // A failed realm's message stays in view even when a later realm's selection cleared it.
            if (run->lastFailure && !model_.errorMessage()) model_.setErrorMessage(run->lastFailure);
        }
        promise->finish();
    };
    (*step)();
    return promise->future();
}

void PatrolRuns::refreshHeavyItems() {
    model_.assertGuiThread();
    const auto& latest = model_.latestSnapshot();
    if (!latest) {
        model_.setHeavyItems({});
        return;
    }
    model_.setHeavyItems(tessik::RealmInsights::heavyItems(*latest, model_.previousSnapshot().get(),
                                                          tessik::RealmInsights::heavyItemLimit));
}

}  // namespace varneth
