// Trash actions, undo and Review Only.

#include <QFuture>
#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "actions/file_identity.h"
#include "actions/trash_operation.h"
#include "actions/trash_service.h"
#include "foundation/byte_format.h"
#include "foundation/file_url.h"
#include "model/app_model.h"
#include "model/detail/moved_items.h"
#include "model/file_actions.h"
#include "model/grant_flow.h"
#include "model/hand_off.h"
#include "model/haptics.h"
#include "model/preferences_store.h"
#include "model/url_containment.h"
#include "realms/scoped_access.h"
#include "review/findings_selection.h"
#include "review/review_finding.h"

namespace varneth {

namespace {

// Each refusal here is shown through setErrorMessage; the move paths that use them return right
// after, before any request reaches the trash service or after the service moved nothing.
const QString reviewOnlyRefusal = QStringLiteral("Review Only stopped that Trash action. Nothing was changed.");
const QString outsideRefusal =
    QStringLiteral("Varneth stopped because that item is outside the active realm. Nothing was changed.");
const QString changedRefusal = QStringLiteral(
    "Varneth stopped because that item changed after you reviewed it. Patrol again before deciding. Nothing was "
    "changed.");
const QString couldNotTrash = QStringLiteral("Varneth could not move that item to Trash. Nothing was changed.");
const QString noItemAccess =
    QStringLiteral("Varneth no longer has access to this realm. Grant access again to move that item to Trash.");
const QString noItemsAccess =
    QStringLiteral("Varneth no longer has access to this realm. Grant access again to move these items to the Trash.");
const QString noUndoAccess = QStringLiteral(
    "Varneth no longer has access to the realm these items came from. Grant access again to restore them.");
const QString restoreFailure = QStringLiteral(
    "Some items could not be restored because their original path is occupied or the Trash item is gone.");

// Paths are keyed and compared in their standardized form throughout this file, so two URLs are
// matched only after both have passed through here.
std::string standardizedPath(const tessik::FileUrl& url) { return url.standardized().path(); }

// Runs on the worker: the requests moved from the realm's folder, held now.
// When the folder cannot be held (another item stands at the realm's path,
// nothing does, it cannot be opened), nothing moves and the run says why.
detail::HeldRun<tessik::TrashOperation> trashFromHeldRoot(const tessik::TrashService& service,
                                                          const std::vector<tessik::TrashRequest>& requests,
                                                          const AppModel::AccessPtr& access) {
    // A failed hold becomes the run's unheld part, which the GUI-thread step reads to explain the
    // refusal; the operation stays empty, so the service is never asked to move anything.
    auto held = detail::holdRoot(access);
    if (held) return {service.trash(requests, *held), {}};
    return {{}, std::move(held)};
}

// The key of an item in the live removals: its path below the root, or its
// whole path when it is not below the root.
std::string realmRelativePath(const tessik::FileUrl& item, const tessik::FileUrl& root) {
    // For root /r and item /r/Old/x.zip the key is "Old/x.zip"; the root itself yields an empty
    // relative path, so it falls back to its whole path rather than an empty key.
    const std::string itemPath = standardizedPath(item);
    const auto below = tessik::PathText::relativePath(itemPath, standardizedPath(root));
    return below && !below->empty() ? *below : itemPath;
}

// The deepest folder that holds every item's original place.
tessik::FileUrl folderHoldingAll(const std::vector<tessik::TrashedItem>& items) {
    // Starts from the first item's parent and climbs one folder at a time until every original
    // place is inside it: /a/b/x and /a/c/y start at /a/b, the second item climbs it to /a. Needs
    // a non-empty list (front()); undoLastTrash checks for that first. The climb stops at "/", so
    // the result is never empty.
    std::string common = items.front().originalURL.standardized().deletingLastPathComponent().path();
    for (const auto& item : items) {
        const std::string place = standardizedPath(item.originalURL);
        while (common != "/" && !tessik::PathText::isInside(place, common))
            common = tessik::FileUrl::fromPath(common).deletingLastPathComponent().standardized().path();
    }
    return tessik::FileUrl::fromPath(common, true);
}

// No active realm counts as a different folder, so results are then kept out of the shown list and
// live removals.
bool sameFolder(const std::optional<tessik::FileUrl>& active, const tessik::FileUrl& root) {
    return active && standardizedPath(*active) == standardizedPath(root);
}

// The live removals with the moved items added.
AppModel::LiveRemovals withLiveRemovals(AppModel::LiveRemovals removals, const std::vector<tessik::TrashedItem>& moved,
                                        const tessik::FileUrl& root) {
    // Assignment, not addition: an item whose key is already present keeps only the latest
    // allocated size.
    for (const auto& item : moved) removals[realmRelativePath(item.originalURL, root)] = item.allocatedSize;
    return removals;
}

}  // namespace

QFuture<void> FileActions::moveToTrash(const tessik::ReviewFinding& finding,
                                       const tessik::FileIdentity& expectedIdentity) {
    // The Review Only and listing checks sit inside the closure handed to inTurn, so they read the
    // model when that closure runs, not when this method was called.
    model_.assertGuiThread();
    return moves_->inTurn([this, finding, expectedIdentity] {
        if (model_.reviewOnlyMode()) {
            model_.setErrorMessage(reviewOnlyRefusal);
            return;
        }
        // Matching is by id against the list held now: a finding from an earlier list that is no
        // longer listed is refused like one outside the realm.
        const bool listed = std::any_of(model_.findings().begin(), model_.findings().end(),
                                        [&](const tessik::ReviewFinding& f) { return f.id == finding.id; });
        if (!listed || !model_.activeRootURL() || !isInside(finding.url, *model_.activeRootURL())) {
            model_.setErrorMessage(outsideRefusal);
            return;
        }
        // The realm is fixed here; the completion compares it with the realm shown then, since the
        // user may switch realms while the worker runs.
        const tessik::FileUrl root = *model_.activeRootURL();
        const tessik::TrashRequest request{finding.url, finding.allocatedSize, expectedIdentity};
        moves_->run(
            [service = model_.trashService(), access = model_.activeAccess(), request] {
                return trashFromHeldRoot(*service, {request}, access);
            },
            [this, finding, root](detail::HeldRun<tessik::TrashOperation> run) {
                if (run.unheld) {
                    reportUnheld(*run.unheld, root, noItemAccess);
                    return;
                }
                tessik::TrashOperation operation = std::move(run.operation);
                // With a single request, no moved item means it failed. Only the first failure's
                // reason is read: a change since review or a missing item asks for another patrol;
                // any other reason, or no failure at all, gets the general message.
                if (operation.moved.empty()) {
                    const bool changed =
                        !operation.failures.empty() &&
                        (operation.failures.front().reason.kind() ==
                             tessik::TrashFailure::Reason::Case::itemChangedSinceReview ||
                         operation.failures.front().reason.kind() ==
                             tessik::TrashFailure::Reason::Case::missingAtReviewedPath);
                    model_.setErrorMessage(changed ? changedRefusal : couldNotTrash);
                    return;
                }
                // The list and the live removals belong to the realm shown now;
                // another realm's list may hold the same ids.
                const bool stillShown = sameFolder(model_.activeRootURL(), root);
                if (stillShown) {
                    auto findings = model_.findings();
                    std::erase_if(findings, [&](const tessik::ReviewFinding& f) { return f.id == finding.id; });
                    model_.setFindings(std::move(findings));
                }
                // Both copies are taken before the operation is moved into the model, as it can no
                // longer be read after that.
                const tessik::FileUrl original = operation.moved.front().originalURL;
                const auto moved = operation.moved;
                // This replaces any earlier recorded operation, so undo covers only this latest
                // move.
                model_.setLastTrashOperation(std::move(operation));
                if (stillShown)
                    model_.setLiveRemovedBytesByPath(withLiveRemovals(model_.liveRemovedBytesByPath(), moved, root));
                model_.platform().haptics->perform(Haptics::Pattern::levelChange);
                model_.setLastActionMessage(QStringLiteral("Moved ") +
                                                QString::fromStdString(original.lastPathComponent()) +
                                                QStringLiteral(" to Trash."),
                                            ActionRun::trash);
                // A success clears any earlier refusal still shown.
                model_.setErrorMessage(std::nullopt);
                detail::forgetMovedItems(model_, detail::bothPlaces(moved));
            });
    });
}

// The ticked list is built now, on the GUI thread, from the findings listed at this moment, and is
// carried into the turn by value.
QFuture<void> FileActions::moveFindingsToTrash(const tessik::FindingsSelection& selection) {
    model_.assertGuiThread();
    // What the user confirmed: the ticked findings listed now, each with what
    // its item was when it was ticked.
    struct Ticked {
        tessik::ReviewFinding finding;
        std::optional<tessik::FileIdentity> identity;
    };
    std::vector<Ticked> ticked;
    for (auto& finding : selection.selectedFindings(model_.findings())) {
        // The identity may be empty when the item was not read as it was ticked; such findings are
        // never sent to the service.
        auto identity = selection.identity(finding.id);
        ticked.push_back({std::move(finding), identity});
    }
    return moves_->inTurn([this, ticked = std::move(ticked)] {
        if (model_.reviewOnlyMode()) {
            model_.setErrorMessage(reviewOnlyRefusal);
            return;
        }
        if (!model_.activeRootURL()) {
            model_.setErrorMessage(outsideRefusal);
            return;
        }
        const tessik::FileUrl root = *model_.activeRootURL();
        std::vector<tessik::TrashRequest> requests;
        // Maps each requested item's standardized URL to its finding id, so moved items can be
        // traced back to the findings to drop from the list.
        std::unordered_map<tessik::FileUrl, std::string, tessik::FileUrlHash> idByURL;
        // Skipped findings never reach the service but count among the unmoved in the message.
        std::unordered_set<std::string> skippedIds;
        for (const auto& item : ticked) {
            // Not read when it was ticked: there is nothing to hold the item to.
            if (!item.identity) {
                skippedIds.insert(item.finding.id);
                continue;
            }
            requests.push_back({item.finding.url, item.finding.allocatedSize, *item.identity});
            idByURL[item.finding.url.standardized()] = item.finding.id;
        }
        moves_->run(
            [service = model_.trashService(), access = model_.activeAccess(), requests] {
                return trashFromHeldRoot(*service, requests, access);
            },
            [this, ticked, idByURL, skippedIds, root](detail::HeldRun<tessik::TrashOperation> run) {
                // The realm's folder could not be reached: no item was tried,
                // and the message says why rather than counting them unmoved.
                if (run.unheld) {
                    reportUnheld(*run.unheld, root, noItemsAccess);
                    return;
                }
                tessik::TrashOperation operation = std::move(run.operation);
                const auto moved = operation.moved;
                // The total, the failure count and the failed URLs are read here because the
                // operation is moved into the model in either branch below.
                const int64_t totalBytes = operation.totalBytes();
                const size_t failureCount = operation.failures.size();
                std::unordered_set<tessik::FileUrl, tessik::FileUrlHash> failed;
                for (const auto& failure : operation.failures) failed.insert(failure.url);

                if (!moved.empty()) {
                    // Only while the same realm is shown are its findings and live removals
                    // changed; otherwise only the undo record is kept.
                    if (sameFolder(model_.activeRootURL(), root)) {
                        std::unordered_set<std::string> movedIds;
                        for (const auto& item : moved)
                            if (auto found = idByURL.find(item.originalURL); found != idByURL.end())
                                movedIds.insert(found->second);
                        auto findings = model_.findings();
                        std::erase_if(findings,
                                      [&](const tessik::ReviewFinding& f) { return movedIds.count(f.id) > 0; });
                        model_.setFindings(std::move(findings));
                        model_.setLastTrashOperation(std::move(operation));
                        model_.setLiveRemovedBytesByPath(
                            withLiveRemovals(model_.liveRemovedBytesByPath(), moved, root));
                    } else {
                        model_.setLastTrashOperation(std::move(operation));
                    }
                    model_.platform().haptics->perform(Haptics::Pattern::levelChange);
                }

                // Example: 5 ticked, 1 without an identity, 4 sent, 3 moved, 1 failed: "Moved 3 of
                // 5 to the Trash" then "2 couldn't move".
                const size_t unmoved = failureCount + skippedIds.size();
                QString message = QStringLiteral("Moved ") + detail::number(int64_t(moved.size())) +
                                  QStringLiteral(" of ") + detail::number(int64_t(ticked.size())) +
                                  QStringLiteral(" to the Trash \u2014 ") +
                                  QString::fromStdString(tessik::ByteFormat::string(totalBytes)) +
                                  QStringLiteral(" taken back.");
                if (unmoved >= 1) {
                    message += QStringLiteral(" ") + detail::number(int64_t(unmoved)) +
                               QStringLiteral(" couldn't move; nothing was forced.");
                    std::vector<std::string> names;
                    std::unordered_set<tessik::FileUrl, tessik::FileUrlHash> named;
                    for (const auto& item : ticked) {
                        const tessik::FileUrl url = item.finding.url.standardized();
                        // A finding counts as not moved when it was skipped or its URL failed; the
                        // named set keeps one URL from being listed twice.
                        if ((skippedIds.count(item.finding.id) || failed.count(url)) && named.insert(url).second)
                            names.push_back(url.lastPathComponent());
                    }
                    message += detail::namedItemsTail(QStringLiteral("Not moved"), names);
                }
                // Nothing of what was asked moved: that is a failure to report, not
                // an outcome, and the earlier move's message and undo stay.
                if (moved.empty() && !ticked.empty()) {
                    model_.setErrorMessage(message);
                } else {
                    // With nothing ticked this also lands here, reporting "Moved 0 of 0" with no
                    // undo offered.
                    model_.setLastActionMessage(message, moved.empty() ? ActionRun::none : ActionRun::trash);
                    model_.setErrorMessage(std::nullopt);
                }
                detail::forgetMovedItems(model_, detail::bothPlaces(moved));
            });
    });
}

QFuture<void> FileActions::undoLastTrash() {
    model_.assertGuiThread();
    return moves_->inTurn([this] {
        // With no recorded move, or one that moved nothing, undo returns without any message.
        if (!model_.lastTrashOperation()) return;
        const std::vector<tessik::TrashedItem> items = model_.lastTrashOperation()->moved;
        if (items.empty()) return;
        // Back into the realm the items left, whichever realm is shown now,
        // and only into the folder granted: from its root, held on the worker.
        // That realm's grant covers every item, where a grant inside it (the
        // Desktop granted for tidying) may cover only some.
        const tessik::FileUrl place = folderHoldingAll(items);
        // openAccess returns null when no grant covers the folder or the last look found its realm
        // away; the message then names the folder itself.
        AccessPtr access = model_.grantFlow().openAccess(place);
        const tessik::FileUrl realm = access ? access->url() : place;
        moves_->run(
            [service = model_.trashService(), items, access] {
                auto held = detail::holdRoot(access);
                if (!held) return detail::HeldRun<tessik::RestoreOperation>{{}, std::move(held)};
                return detail::HeldRun<tessik::RestoreOperation>{service->restore(items, *held), {}};
            },
            [this, items, realm](detail::HeldRun<tessik::RestoreOperation> run) {
                if (run.unheld) {
                    // Nothing moved: the undo stays for another try.
                    reportUnheld(*run.unheld, realm, noUndoAccess);
                    return;
                }
                const tessik::RestoreOperation result = std::move(run.operation);
                // An item stays when TrashedItem equality finds no match among the restored: with
                // 3 moved and 2 restored, the one left becomes the whole undo record, so another
                // try restores only it.
                std::vector<tessik::TrashedItem> stay;
                for (const auto& item : items)
                    if (std::find(result.restored.begin(), result.restored.end(), item) == result.restored.end())
                        stay.push_back(item);
                if (stay.empty())
                    model_.setLastTrashOperation(std::nullopt);
                else
                    model_.setLastTrashOperation(tessik::TrashOperation{stay, {}});

                // Keys are rebuilt against the realm shown now; restored items from another realm
                // give keys not present, and erasing those changes nothing.
                if (model_.activeRootURL()) {
                    AppModel::LiveRemovals removals = model_.liveRemovedBytesByPath();
                    for (const auto& item : result.restored)
                        removals.erase(realmRelativePath(item.originalURL, *model_.activeRootURL()));
                    model_.setLiveRemovedBytesByPath(std::move(removals));
                }

                const QString restored = QStringLiteral("Restored ") +
                                         detail::number(int64_t(result.restored.size())) +
                                         QStringLiteral(" item from Trash.");
                // What is left of the move can still be undone beside its message.
                const ActionRun reported = stay.empty() ? ActionRun::none : ActionRun::trash;
                // A clean restore clears any error; with failures, the error names every item
                // still in the undo record.
                if (result.failures.empty()) {
                    model_.setLastActionMessage(restored, reported);
                    model_.setErrorMessage(std::nullopt);
                } else {
                    // Nothing came back: the message that offers the undo stays
                    // with it, for another try once the way is clear.
                    if (!result.restored.empty()) model_.setLastActionMessage(restored, reported);
                    std::vector<std::string> names;
                    for (const auto& item : stay) names.push_back(item.originalURL.lastPathComponent());
                    model_.setErrorMessage(detail::putBackFailureLead(result.failures, restoreFailure) +
                                           detail::namedItemsTail(QStringLiteral("Not restored"), names));
                }
                // Only items actually restored are passed on; those still in the Trash are left
                // alone.
                detail::forgetMovedItems(model_, detail::bothPlaces(result.restored));
            });
    });
}

// Moves already queued read the flag when their turn runs, so turning Review Only on also stops
// those whose turn has not yet come.
void FileActions::setReviewOnlyMode(bool on) {
    model_.assertGuiThread();
    model_.setReviewOnlyModeField(on);
    // The setting is stored under reviewOnlyModeKey as well as in the model field.
    model_.preferences()->setBool(QString::fromLatin1(AppModel::reviewOnlyModeKey), on);
    model_.setLastActionMessage(on ? QStringLiteral("Review Only is on. Varneth cannot move anything to Trash.")
                            : QStringLiteral(
                                  "Trash actions are enabled. Every item still requires a separate confirmation."));
}

}  // namespace varneth
