// What the Trash, Desktop and organise areas share: the names of failed items
// in messages, putting moved items back, and the browse totals after a move.

#include <algorithm>
#include <cerrno>

#include "model/file_actions.h"

#include "actions/stash_operation.h"
#include "actions/stash_service.h"
#include "actions/trash_operation.h"
#include "foundation/errors.h"
#include "foundation/file_url.h"
#include "model/app_model.h"
#include "model/detail/moved_items.h"
#include "model/executor.h"
#include "model/grant_flow.h"
#include "model/hand_off.h"
#include "model/haptics.h"
#include "realms/scoped_access.h"
#include "scan/scan_session.h"
#include "model/counted_text.h"

namespace varneth {

namespace detail {

// Builds the tail appended to an error message: a leading space, `lead`, a colon, then at most
// three quoted names and a count of the rest. With names a, b, c, d and e, the loop lists three
// and joins them all with commas because more remain, then " and 2 more" follows, giving “a”, “b”,
// “c” and 2 more. With only a and b, the last join is " and ". An empty list gives an empty
// string, so callers can append it unconditionally.
QString namedItemsTail(const QString& lead, const std::vector<std::string>& names) {
    if (names.empty()) return {};
    constexpr size_t shown = 3;
    auto quoted = [](const std::string& name) {
        return QStringLiteral("\u201C") + QString::fromStdString(name) + QStringLiteral("\u201D");
    };
    QString text = QStringLiteral(" ") + lead + QStringLiteral(": ");
    const size_t listed = std::min(names.size(), shown);
    for (size_t i = 0; i < listed; ++i) {
        // The last listed name takes " and " only when nothing is left over; otherwise the count
        // that follows carries the " and ".
        if (i > 0) text += (i + 1 == listed && names.size() <= shown) ? QStringLiteral(" and ") : QStringLiteral(", ");
        text += quoted(names[i]);
    }
    if (names.size() > shown) text += QStringLiteral(" and ") + number(int64_t(names.size() - shown)) + " more";
    return text + QStringLiteral(".");
}

// Both ends of each move, two entries per item, so forgetting them refreshes both the folder an
// item left and the one it went to.
std::vector<tessik::FileUrl> bothPlaces(const std::vector<tessik::TrashedItem>& items) {
    std::vector<tessik::FileUrl> places;
    places.reserve(items.size() * 2);
    for (const auto& item : items) {
        places.push_back(item.originalURL);
        places.push_back(item.trashURL);
    }
    return places;
}

// The same as above for stashed items, with the stash location in place of the Trash one.
std::vector<tessik::FileUrl> bothPlaces(const std::vector<tessik::StashedItem>& items) {
    std::vector<tessik::FileUrl> places;
    places.reserve(items.size() * 2);
    for (const auto& item : items) {
        places.push_back(item.originalURL);
        places.push_back(item.stashedURL);
    }
    return places;
}

// The file names the message lists as not moved. Failures to write the journal are left out, and
// so are failures reported on the acted-on folder itself or on the hoard folder, so only the items
// named in failures remain.
std::vector<std::string> unmovedNames(const tessik::StashOperation& operation, const tessik::FileUrl& folder) {
    std::vector<std::string> names;
    for (const auto& failure : operation.failures) {
        if (failure.reason.kind() == tessik::StashFailure::Reason::Case::couldNotWriteJournal) continue;
        if (failure.url.samePath(folder.standardized()) ||
            (operation.hoardFolder && failure.url.samePath(*operation.hoardFolder)))
            continue;
        names.push_back(failure.url.lastPathComponent());
    }
    return names;
}

// Drops the session's knowledge of every moved path, then lists the open folder again only when a
// move touched it. For example, with /u/Desktop open, moving /u/Desktop/a.pdf is inside it and
// reloads, while moving /u/Documents/b.txt does not. An empty list returns at once, and with no
// folder open nothing is reloaded.
void forgetMovedItems(AppModel& model, const std::vector<tessik::FileUrl>& items) {
    if (items.empty()) return;
    tessik::ScanSession& session = *model.session();
    session.invalidate(items);
    const auto& current = session.currentDirectory();
    if (!current) return;
    const std::string open = current->standardized().path();
    const bool touched = std::any_of(items.begin(), items.end(), [&](const tessik::FileUrl& item) {
        const std::string path = item.standardized().path();
        // A move below the open folder changes a row or a total; a move of a
        // folder holding it changes whether it can be listed at all.
        return tessik::PathText::isInside(path, open) || tessik::PathText::isInside(open, path);
    });
    // Listed again in place: the rows stay until the new ones arrive, and
    // the page keeps its place in them.
    if (touched) session.reload();
}

// Treats a realm's root as a one-item move, so its rows and the open folder's listing are
// refreshed the same way.
void forgetRealm(AppModel& model, const tessik::FileUrl& root) { forgetMovedItems(model, {root}); }

// Holds the grant's root for a worker job and turns every failure into data rather than a throw.
// No access, or a RootChangedError, counts as not granted. A POSIX ENOENT or ENOTDIR marks the
// root missing. Other file errors keep a description rebuilt from their domain and code alone,
// without the error's path. Any other exception keeps its what() text.
HeldRoot holdRoot(const AppModel::AccessPtr& access) {
    HeldRoot held;
    if (!access) {
        held.notGranted = true;
        return held;
    }
    try {
        held.root = access->holdRoot();
    } catch (const tessik::platform::RootChangedError&) {
        held.notGranted = true;
    } catch (const tessik::FsError& error) {
        held.missing = error.domain() == tessik::FsError::posixDomain &&
                       (error.code() == ENOENT || error.code() == ENOTDIR);
        held.reason = tessik::FsError(error.domain(), error.code()).description();
    } catch (const std::exception& error) {
        held.reason = error.what();
    }
    return held;
}

// When the folder is not granted, the caller's wording is used; otherwise the folder's last path
// component and the held reason fill the general sentence.
QString unheldText(const HeldRoot& held, const tessik::FileUrl& folder, const QString& notGrantedText) {
    if (held.notGranted) return notGrantedText;
    return QStringLiteral("Varneth could not open the folder %1 (%2). Nothing was changed.")
        .arg(QString::fromStdString(folder.standardized().lastPathComponent()), QString::fromStdString(held.reason));
}

}  // namespace detail

void FileActions::reportUnheld(const detail::HeldRoot& held, const tessik::FileUrl& folder,
                               const QString& notGrantedText) {
    const QString text = detail::unheldText(held, folder, notGrantedText);
    // The folder is away: the sidebar says so at once, and the message goes
    // once it is back.
    if (held.absent())
        model_.grantFlow().reportAbsence(folder, text);
    else
        model_.setErrorMessage(text);
}

// All three hand-offs share the platform's executor and main queue. Only moves_ is serial, and
// that is what keeps file moves one at a time.
FileActions::FileActions(AppModel& model)
    : model_(model),
      work_(std::make_unique<HandOff>(model.platform().executor, model.platform().mainQueue)),
      moves_(std::make_unique<HandOff>(model.platform().executor, model.platform().mainQueue, HandOff::Order::serial)),
      ruleFiling_(std::make_unique<HandOff>(model.platform().executor, model.platform().mainQueue)) {}

FileActions::~FileActions() = default;

// On the worker, this holds the root, restores the items, then removes the folders the run made
// that are now empty. On the GUI thread, it rebuilds the undo record from what did not come back.
// For example, with 5 moved, 3 restored and a failure, the record keeps 2 items, the action
// message reports the 3 put back, and errorMessage names the 2 left.
void FileActions::restoreMovedItems(const tessik::StashOperation& operation, const tessik::FileUrl& folder,
                                    AccessPtr access, PutBack which) {
    AppModel& model = model_;
    struct Restored {
        tessik::StashRestoreOperation result;
        // The folders the run made that are still there after it.
        std::vector<tessik::FileUrl> standing;
        std::optional<detail::HeldRoot> unheld;
    };
    moves_->run(
        [service = model.stashService(), items = operation.moved, made = operation.createdFolders, access] {
            auto held = detail::holdRoot(access);
            // Nothing moves, and the record stays for another try.
            if (!held) return Restored{{}, {}, std::move(held)};
            Restored restored{service->restore(items, *held), {}, {}};
            // What the run made goes with what it moved, once empty.
            restored.standing = service->removeEmptyFolders(made, *held);
            return restored;
        },
        [this, &model, operation, folder, which](Restored restored) {
            // When the root was not held, the stored record is left as it was, because nothing was
            // restored.
            if (restored.unheld) {
                const QString notGranted =
                    which == PutBack::stash
                        ? QStringLiteral(
                              "Varneth no longer has access to the Desktop. Grant access again to put these items back.")
                        : QStringLiteral(
                              "Varneth no longer has access to this realm. Grant access again to put these items back.");
                reportUnheld(*restored.unheld, folder, notGranted);
                return;
            }
            const tessik::StashRestoreOperation& result = restored.result;
            // Items absent from result.restored are still away; matching them depends on item
            // equality between restored and moved entries.
            std::vector<tessik::StashedItem> stay;
            for (const auto& item : operation.moved)
                if (std::find(result.restored.begin(), result.restored.end(), item) == result.restored.end())
                    stay.push_back(item);
            std::optional<tessik::StashOperation> record;
            // The record is empty when everything returned, which clears the put-back. Otherwise
            // it holds the hoard folder, the items still away and the folders still standing.
            if (!stay.empty()) record = tessik::StashOperation{operation.hoardFolder, stay, {}, restored.standing};
            if (which == PutBack::stash)
                model.setLastStashOperation(std::move(record));
            else
                model.setLastOrganiseOperation(std::move(record));

            // What is left of the run can still be put back beside its message.
            const ActionRun run =
                stay.empty() ? ActionRun::none : (which == PutBack::stash ? ActionRun::stash : ActionRun::organise);
            if (result.failures.empty()) {
                model.setLastActionMessage(QStringLiteral("Put everything back."), run);
                model.setErrorMessage(std::nullopt);
                model.platform().haptics->perform(Haptics::Pattern::levelChange);
            } else {
                // Nothing came back: the message that offers the put-back stays
                // with it, for another try once the way is clear.
                if (!result.restored.empty())
                    model.setLastActionMessage(QStringLiteral("Put ") +
                                                   countedText(int64_t(result.restored.size()), QStringLiteral("item"),
                                                               QStringLiteral("items")) +
                                                   QStringLiteral(" back."),
                                               run);
                std::vector<std::string> names;
                for (const auto& item : stay) names.push_back(item.originalURL.lastPathComponent());
                model.setErrorMessage(
                    detail::putBackFailureLead(
                        result.failures,
                        QStringLiteral("Some items could not be put back because their original path is occupied again.")) +
                    detail::namedItemsTail(QStringLiteral("Not put back"), names));
            }
            // Only restored items changed place, so only their two paths are forgotten.
            detail::forgetMovedItems(model, detail::bothPlaces(result.restored));
        });
}

}  // namespace varneth
