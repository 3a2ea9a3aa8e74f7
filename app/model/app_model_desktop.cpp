// Desktop grant and tidy.

#include <exception>
#include <mutex>

#include <QDir>
#include <QStandardPaths>

#include "actions/stash_service.h"
#include "model/detail/file_actions.h"
#include "model/detail/futures.h"
#include "model/detail/grant_gate.h"
#include "model/detail/hand_offs.h"
#include "model/folder_picker.h"
#include "model/haptics.h"
#include "model/system_log.h"
#include "realms/grant_store.h"
#include "realms/scoped_access.h"

namespace varneth {

namespace {

// Shown when the Desktop no longer opens at the moment a queued tidy gets its turn.
const QString noDesktopAccess =
    QStringLiteral("Varneth no longer has access to the Desktop. Grant access again to tidy it.");

}  // namespace

// Stashes the Desktop under `access` and reports it.
void AppModel::runStash(const tessik::FileUrl& desktop, AccessPtr access) {
    // A copy of access goes into the work closure, so it is held while the service stashes into
    // access->url().
    AppModel& model = *this;
    handOffs_->fileActions.run(
        [service = model.stashService(), desktop, access] { return service->stash(desktop, access->url()); },
        [&model, desktop](tessik::StashOperation operation) {
            const size_t moved = operation.moved.size();
            const size_t failed = operation.failures.size();
            // Both places of each moved item and the names left behind are taken here, before
            // operation is moved into the model below.
            auto places = detail::bothPlaces(operation.moved);
            const std::vector<std::string> names = detail::unmovedNames(operation, desktop);
            // A tidy that moved nothing leaves the earlier put-back in place.
            if (moved >= 1) model.setLastStashOperation(std::move(operation));
            // Four outcomes by count: none moved and none failed means an already-clear Desktop;
            // some moved and none failed is full success; both non-zero is partial; none moved
            // with failures means nothing changed. For example, 5 moved and 2 failed gives
            // "Stashed 5 items" plus an error naming the two items left.
            if (moved == 0 && failed == 0) {
                model.setLastActionMessage(
                    QStringLiteral("There was nothing to tidy \u2014 your Desktop is already clear."));
                model.setErrorMessage(std::nullopt);
            } else if (failed == 0) {
                model.setLastActionMessage(QStringLiteral("Done. ") + detail::number(int64_t(moved)) +
                                           QStringLiteral(" items stashed. Your Desktop is yours again."));
                model.setErrorMessage(std::nullopt);
            } else if (moved >= 1) {
                model.setLastActionMessage(QStringLiteral("Stashed ") + detail::number(int64_t(moved)) +
                                           QStringLiteral(" items. Your Desktop is yours again."));
                model.setErrorMessage(detail::number(int64_t(failed)) +
                                      QStringLiteral(" item(s) could not be moved. Nothing else was changed.") +
                                      detail::namedItemsTail(QStringLiteral("Not moved"), names));
            } else {
                // Only failures: the action message is left as it was, and only the error is set.
                model.setErrorMessage(QStringLiteral("Varneth could not tidy the Desktop. Nothing was changed.") +
                                      detail::namedItemsTail(QStringLiteral("Not moved"), names));
            }
            // Runs on every outcome; when nothing moved, places comes from an empty list.
            detail::forgetMovedItems(model, places);
        });
}

// Gives nothing when the platform reports no Desktop location or when that location is the home
// folder itself, so a tidy never targets the whole home folder.
std::optional<tessik::FileUrl> AppModel::desktopURL() {
    const QString location = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (location.isEmpty()) return std::nullopt;
    // Cleaned and standardized so it can be compared with the standardized home path just below.
    const tessik::FileUrl desktop = tessik::FileUrl::fromPath(QDir::cleanPath(location).toStdString(), true).standardized();
    const QString home = QDir::homePath();
    if (!home.isEmpty() && tessik::FileUrl::fromPath(home.toStdString()).standardized().samePath(desktop))
        return std::nullopt;
    return desktop;
}

// Reads the cached reachability record, not the disk: a Desktop that is known but does not open
// gives nothing.
std::optional<tessik::FileUrl> AppModel::grantedDesktopURL() const {
    const auto& desktop = realmReachability_.desktop;
    if (!desktop || !desktop->opens) return std::nullopt;
    return desktop->url;
}

QFuture<void> AppModel::grantDesktop() {
    assertGuiThread();
    auto desktop = desktopURL();
    if (!desktop) return detail::finishedFuture();
    auto promise = detail::startedPromise();
    // No Desktop location finishes at once; otherwise completion is left to askAndGrant, which
    // receives the promise.
    askAndGrant({*desktop, QStringLiteral("Grant the Desktop"), std::nullopt}, promise);
    return promise->future();
}

// Access is opened on the GUI thread and a copy goes into the counting work. No Desktop or no
// access yields a finished future holding nothing, which is distinct from a count of zero.
QFuture<std::optional<int>> AppModel::desktopStashableCount() const {
    assertGuiThread();
    auto desktop = desktopURL();
    AccessPtr access = desktop ? openAccess(*desktop) : nullptr;
    if (!access) return detail::finishedFuture(std::optional<int>());
    return handOffs_->work.compute([service = stashService_, desktop = *desktop, access] {
        return std::optional<int>(service->stashableCount(desktop));
    });
}

// Same shape as the count: nothing when the Desktop is unreachable, otherwise the service's
// proposed name computed off the GUI thread.
QFuture<std::optional<QString>> AppModel::desktopHoardNamePreview() const {
    assertGuiThread();
    auto desktop = desktopURL();
    AccessPtr access = desktop ? openAccess(*desktop) : nullptr;
    if (!access) return detail::finishedFuture(std::optional<QString>());
    return handOffs_->work.compute([service = stashService_, desktop = *desktop, access] {
        return std::optional<QString>(QString::fromStdString(service->proposedHoardName(desktop)));
    });
}

// The haptic fires at call time, but the Desktop is located and opened only inside the closure
// given to inTurn, and a missing access only sets the error.
QFuture<void> AppModel::tidyDesktop() {
    assertGuiThread();
    platform_.haptics->perform(Haptics::Pattern::generic);
    return handOffs_->fileActions.inTurn([this] {
        auto desktop = desktopURL();
        AccessPtr access = desktop ? openAccess(*desktop) : nullptr;
        if (!access) {
            setErrorMessage(noDesktopAccess);
            return;
        }
        runStash(*desktop, std::move(access));
    });
}

// Uses the caller's access as given instead of opening the Desktop again.
QFuture<void> AppModel::stashDesktop(const tessik::FileUrl& desktop, AccessPtr access) {
    assertGuiThread();
    return handOffs_->fileActions.inTurn([this, desktop, access] { runStash(desktop, access); });
}

// Does nothing without a recorded stash, and the record is kept when access fails, so a later undo
// can still use it.
QFuture<void> AppModel::undoLastStash() {
    assertGuiThread();
    return handOffs_->fileActions.inTurn([this] {
        if (!lastStashOperation_) return;
        auto desktop = desktopURL();
        AccessPtr access = desktop ? openAccess(*desktop) : nullptr;
        // Without the Desktop the record waits for access to come back.
        if (!access) return;
        restoreMovedItems(*lastStashOperation_, std::move(access), PutBack::stash);
    });
}

// Unlike undoLastStash, this puts back the operation passed in, which need not be the last one
// recorded.
QFuture<void> AppModel::restoreStash(const tessik::StashOperation& operation) {
    assertGuiThread();
    return handOffs_->fileActions.inTurn([this, operation] {
        auto desktop = desktopURL();
        AccessPtr access = desktop ? openAccess(*desktop) : nullptr;
        if (!access) return;
        restoreMovedItems(operation, std::move(access), PutBack::stash);
    });
}

}  // namespace varneth
