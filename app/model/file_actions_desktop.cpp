// The Desktop: where it is, and its tidy and put-back.

#include <QFuture>

#include "actions/stash_operation.h"
#include "actions/stash_service.h"
#include "foundation/file_url.h"
#include "model/app_model.h"
#include "model/detail/futures.h"
#include "model/detail/moved_items.h"
#include "model/file_actions.h"
#include "model/grant_flow.h"
#include "model/hand_off.h"
#include "model/haptics.h"
#include "realms/scoped_access.h"
#include "model/counted_text.h"

namespace varneth {

namespace {

// Shown when the Desktop has no usable grant, both when no access can be opened and when the
// worker finds its root is not the granted one.
const QString noDesktopAccess =
    QStringLiteral("Varneth no longer has access to the Desktop. Grant access again to tidy it.");

}  // namespace

// Stashes the Desktop under `access` and reports it.
void FileActions::runStash(const tessik::FileUrl& desktop, AccessPtr access) {
    // The result falls into one of four outcomes by count: nothing moved and nothing failed,
    // everything moved, some moved with failures, or none moved with failures. For example, 4
    // moved and 1 failed gives a stashed message with the put-back, plus an error naming the item
    // not moved. With 0 moved and 2 failed, only the error is set, and the earlier action message
    // and its put-back stay.
    AppModel& model = model_;
    moves_->run(
        [service = model.stashService(), desktop, access] {
            // Another item standing at the Desktop's path is not touched.
            auto held = detail::holdRoot(access);
            if (!held) return detail::HeldRun<tessik::StashOperation>{{}, std::move(held)};
            return detail::HeldRun<tessik::StashOperation>{service->stash(desktop, *held), {}};
        },
        [this, &model, desktop](detail::HeldRun<tessik::StashOperation> run) {
            if (run.unheld) {
                reportUnheld(*run.unheld, desktop, noDesktopAccess);
                return;
            }
            tessik::StashOperation operation = std::move(run.operation);
            // These values are read before `operation` is moved into the model below, after which
            // its contents can no longer be relied on.
            const size_t moved = operation.moved.size();
            const size_t failed = operation.failures.size();
            auto places = detail::bothPlaces(operation.moved);
            const std::vector<std::string> names = detail::unmovedNames(operation, desktop);
            // A tidy that moved nothing leaves the earlier put-back in place.
            if (moved >= 1) model.setLastStashOperation(std::move(operation));
            // Finding nothing to tidy also clears any earlier errorMessage.
            if (moved == 0 && failed == 0) {
                model.setLastActionMessage(
                    QStringLiteral("There was nothing to tidy \u2014 your Desktop is already clear."));
                model.setErrorMessage(std::nullopt);
            } else if (failed == 0) {
                const QString message = QStringLiteral("Done. ") +
                                        countedText(int64_t(moved), QStringLiteral("item"), QStringLiteral("items")) +
                                        QStringLiteral(" stashed. Your Desktop is yours again.");
                model.setLastActionMessage(message, ActionRun::stash);
                model.setErrorMessage(std::nullopt);
            } else if (moved >= 1) {
                const QString message = QStringLiteral("Stashed ") +
                                        countedText(int64_t(moved), QStringLiteral("item"), QStringLiteral("items")) +
                                        QStringLiteral(". Your Desktop is yours again.");
                model.setLastActionMessage(message, ActionRun::stash);
                model.setErrorMessage(countedText(int64_t(failed), QStringLiteral("item"), QStringLiteral("item(s)")) +
                                      QStringLiteral(" could not be moved. Nothing else was changed.") +
                                      detail::namedItemsTail(QStringLiteral("Not moved"), names));
            } else {
                model.setErrorMessage(QStringLiteral("Varneth could not tidy the Desktop. Nothing was changed.") +
                                      detail::namedItemsTail(QStringLiteral("Not moved"), names));
            }
            // This runs for every outcome past the unheld check; when nothing moved, the list is
            // empty and no reload happens.
            detail::forgetMovedItems(model, places);
        });
}

// Returns no value when the Desktop has no URL, no access opens, or its root cannot be held on the
// worker. Otherwise it returns the stash service's count, computed on work_ rather than in the
// serial move queue.
QFuture<std::optional<int>> FileActions::desktopStashableCount() const {
    model_.assertGuiThread();
    auto desktop = AppModel::desktopURL();
    AccessPtr access = desktop ? model_.grantFlow().openAccess(*desktop) : nullptr;
    // Answered at once with no value, without posting anything to the executor.
    if (!access) return detail::finishedFuture(std::optional<int>());
    return work_->compute([service = model_.stashService(), desktop = *desktop, access] {
        auto held = detail::holdRoot(access);
        if (!held) return std::optional<int>();
        return std::optional<int>(service->stashableCount(desktop, *held));
    });
}

// Uses the same gates as desktopStashableCount, and yields the name the stash service proposes for
// the hoard folder.
QFuture<std::optional<QString>> FileActions::desktopHoardNamePreview() const {
    model_.assertGuiThread();
    auto desktop = AppModel::desktopURL();
    AccessPtr access = desktop ? model_.grantFlow().openAccess(*desktop) : nullptr;
    if (!access) return detail::finishedFuture(std::optional<QString>());
    return work_->compute([service = model_.stashService(), desktop = *desktop, access] {
        auto held = detail::holdRoot(access);
        if (!held) return std::optional<QString>();
        return std::optional<QString>(QString::fromStdString(service->proposedHoardName(desktop, *held)));
    });
}

// The haptic plays at once, but the Desktop URL and its access are read inside the turn, after
// earlier moves have applied their results.
QFuture<void> FileActions::tidyDesktop() {
    model_.assertGuiThread();
    model_.platform().haptics->perform(Haptics::Pattern::generic);
    return moves_->inTurn([this] {
        auto desktop = AppModel::desktopURL();
        AccessPtr access = desktop ? model_.grantFlow().openAccess(*desktop) : nullptr;
        if (!access) {
            // No grant covers it, or the one that does finds it away.
            if (desktop)
                model_.grantFlow().reportAbsence(*desktop, noDesktopAccess);
            else
                model_.setErrorMessage(noDesktopAccess);
            return;
        }
        runStash(*desktop, std::move(access));
    });
}

// Does not open access itself: the caller's grant is used as given, in turn with other moves.
QFuture<void> FileActions::stashDesktop(const tessik::FileUrl& desktop, AccessPtr access) {
    model_.assertGuiThread();
    return moves_->inTurn([this, desktop, access] { runStash(desktop, access); });
}

// The record is read when the turn starts, so an earlier queued move or undo has already updated
// it. A null access from openAccess reaches holdRoot, which counts it as not granted, so the
// record stays and the reason is reported.
QFuture<void> FileActions::undoLastStash() {
    model_.assertGuiThread();
    return moves_->inTurn([this] {
        if (!model_.lastStashOperation()) return;
        auto desktop = AppModel::desktopURL();
        if (!desktop) return;
        // Without access to the Desktop the record waits for it to come back.
        restoreMovedItems(*model_.lastStashOperation(), *desktop, model_.grantFlow().openAccess(*desktop),
                          PutBack::stash);
    });
}

// Restores the operation passed in rather than the stored last stash; only the Desktop URL is
// required.
QFuture<void> FileActions::restoreStash(const tessik::StashOperation& operation) {
    model_.assertGuiThread();
    return moves_->inTurn([this, operation] {
        auto desktop = AppModel::desktopURL();
        if (!desktop) return;
        restoreMovedItems(operation, *desktop, model_.grantFlow().openAccess(*desktop), PutBack::stash);
    });
}

}  // namespace varneth
