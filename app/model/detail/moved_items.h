#pragma once

// Private to the model's .cpp files: what the Trash, Desktop and organise
// areas share.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QString>

#include "actions/stash_operation.h"
#include "actions/trash_operation.h"
#include "foundation/file_url.h"
#include "platform/realm_root.h"
#include "model/app_model.h"

namespace varneth {

namespace detail {

// A count as shown in messages: plain decimal, no grouping.
inline QString number(int64_t value) { return QString::number(value); }

// " Not moved: “a”, “b” and 3 more." for the names given; empty for none.
QString namedItemsTail(const QString& lead, const std::vector<std::string>& names);

// Both places of each moved item: where it was and where it went.
std::vector<tessik::FileUrl> bothPlaces(const std::vector<tessik::TrashedItem>& items);
std::vector<tessik::FileUrl> bothPlaces(const std::vector<tessik::StashedItem>& items);

// The names of the items a stash or organise run did not move, in the order
// of its failures. A failure of the run's folder itself (a refusal, a listing
// or journal failure) names no item.
std::vector<std::string> unmovedNames(const tessik::StashOperation& operation, const tessik::FileUrl& folder);

// After our own moves: the browse totals that could count the items (at the
// places they left and the places they went) are forgotten, and the open
// folder is listed again when the moves touched it.
void forgetMovedItems(AppModel& model, const std::vector<tessik::FileUrl>& items);

// The disk under a realm changed in ways only a walk sees (a patrol, its
// stand-guard watcher): every browse listing and total of it is forgotten,
// and a folder of it that is open is listed again in place.
void forgetRealm(AppModel& model, const tessik::FileUrl& root);

// The folder `access` grants, opened on the worker that moves items and
// checked to be the granted one; every move of the action starts from it.
// When it cannot be held the action moves nothing, and what it says depends
// on why: another item (a link to elsewhere, a file, another folder) at the
// granted folder's path, or no access at all, is `notGranted`; anything else
// (nothing there, too many open files, an I/O error) keeps the system's words.
struct HeldRoot {
    std::optional<tessik::platform::RealmRoot> root;
    bool notGranted = false;
    // Nothing stands at the folder's path (or on the way to it).
    bool missing = false;
    std::string reason;

    // The folder is away or not the granted one: the realm reads as
    // disconnected until it is back.
    bool absent() const { return notGranted || missing; }

    explicit operator bool() const { return root.has_value(); }
    const tessik::platform::RealmRoot& operator*() const { return *root; }
};
HeldRoot holdRoot(const AppModel::AccessPtr& access);
// What a refused action says: `notGrantedText` for a folder that is not the
// granted one, else that `folder` could not be opened and why.
QString unheldText(const HeldRoot& held, const tessik::FileUrl& folder, const QString& notGrantedText);
// The lead of the banner for a put-back that left items where they are:
// `fallback` (a taken original path, a gone item) unless a failure says
// otherwise: its way leads through a link, it lies outside the granted folder,
// or the system's reason stopped it. The first such failure decides.
template <typename Failure>
QString putBackFailureLead(const std::vector<Failure>& failures, const QString& fallback) {
    using Case = typename Failure::Reason::Case;
    for (const Failure& failure : failures) {
        switch (failure.reason.kind()) {
        case Case::reachedThroughLink:
            return QStringLiteral(
                "Some items could not be put back because the way to their folder now passes through a symbolic "
                "link.");
        case Case::outsideAuthorizedRoot:
            return QStringLiteral(
                "Some items could not be put back because their original place is outside the granted folder.");
        case Case::couldNotRestore:
            if (failure.reason.message().empty()) break;
            return QStringLiteral("Some items could not be put back (") +
                   QString::fromStdString(failure.reason.message()) + QStringLiteral(").");
        default:
            break;
        }
    }
    return fallback;
}
// An action's result beside why its folder could not be held, when it could not.
template <typename Operation>
struct HeldRun {
    Operation operation;
    std::optional<HeldRoot> unheld;
};

}  // namespace detail
}  // namespace varneth
