#pragma once

// The steps the Trash, stash and organise services share. Only their .cpp
// files include this.

#include <exception>
#include <optional>
#include <string_view>
#include <vector>

#include "actions/file_action_errors.h"
#include "actions/file_operations.h"
#include "actions/path_safety.h"
#include "actions/put_back_operation.h"
#include "actions/stash_operation.h"
#include "foundation/file_url.h"
#include "platform/beneath.h"

namespace tessik::ServiceSteps {

// Whether anything stands at the place; `whenUnknown` when that cannot be told.
bool exists(const FileOperations& operations, const FileUrl& url, bool whenUnknown);

// Whether the item is a protected place; also when its volume root cannot be
// told, so that no failed lookup lets a protected item through.
bool isProtected(const FileOperations& operations, const FileUrl& item);

// Why nothing may be done to the item (standardised, as the root): it lies
// outside the root, or it is a protected place. Nothing when it may.
template <typename Reason>
std::optional<Reason> placeRefusal(const FileOperations& operations, const FileUrl& item, const FileUrl& root) {
    if (!PathSafety::isInside(item, root)) return Reason::outsideAuthorizedRoot();
    if (isProtected(operations, item)) return Reason::protectedLocation();
    return std::nullopt;
}

// Why a put-back's place could not be looked at, or an item not moved there:
// reached only through a link (or out of the root), or the system's reason.
template <typename Reason>
Reason putBackFailure(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const platform::PathEscapeError& escape) {
        return Reason::reachedThroughLink(FileActionErrors::describe(escape));
    } catch (const std::exception& other) {
        return Reason::couldNotRestore(FileActionErrors::describe(other));
    } catch (...) {
        return Reason::couldNotRestore(FileActionErrors::unknown);
    }
}

// Moves each item from `item.*movedTo` back to its original place with
// `move(item)`, never over anything: an item that `refusal(item)` gives a
// reason for, whose original place is taken, or whose moved copy is gone
// (`missing`), stays where it is. `atOriginal(url)` and `atMoved(url)` tell
// whether anything stands at each place and throw when that cannot be told;
// an item whose places cannot be told about stays too, with the reason.
template <typename Failure, typename Item, typename Refusal, typename AtOriginal, typename AtMoved, typename Move>
PutBackOperation<Item, Failure> putBack(const std::vector<Item>& items, FileUrl Item::*movedTo,
                                        const typename Failure::Reason& missing, Refusal refusal,
                                        AtOriginal atOriginal, AtMoved atMoved, Move move) {
    using Reason = typename Failure::Reason;
    PutBackOperation<Item, Failure> operation;
    for (const auto& item : items) {
        auto fail = [&](const FileUrl& url, Reason reason) { operation.failures.push_back({url, std::move(reason)}); };
        if (std::optional<Reason> reason = refusal(item)) {
            fail(item.originalURL, std::move(*reason));
            continue;
        }
        // Each step names the place it was about when it fails.
        const FileUrl* place = &item.originalURL;
        try {
            if (atOriginal(item.originalURL)) {
                fail(item.originalURL, Reason::destinationExists());
                continue;
            }
            place = &(item.*movedTo);
            if (!atMoved(item.*movedTo)) {
                fail(item.*movedTo, missing);
                continue;
            }
            place = &item.originalURL;
            move(item);
        } catch (...) {
            fail(*place, putBackFailure<Reason>(std::current_exception()));
            continue;
        }
        operation.restored.push_back(item);
    }
    return operation;
}

// When the run moved anything, writes its journal as `fileName` inside
// `folder`, dated now; a failure to write it joins the run's failures.
void writeJournal(const FileOperations& operations, StashOperation& operation, const FileUrl& folder,
                  std::string_view fileName, const platform::RealmRoot& within);

}  // namespace tessik::ServiceSteps
