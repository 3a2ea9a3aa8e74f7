#pragma once

// The steps the Trash, stash and organise services share. Only their .cpp
// files include this.

#include <optional>
#include <string_view>
#include <vector>

#include "actions/file_action_errors.h"
#include "actions/file_operations.h"
#include "actions/path_safety.h"
#include "actions/put_back_operation.h"
#include "actions/stash_operation.h"
#include "foundation/file_url.h"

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

// Moves each item from `item.*movedTo` back to its original place with
// `move(item)`, never over anything: an item whose place is taken, or whose
// moved copy is gone (`missing`), stays where it is. `present(url,
// whenUnknown)` tells whether anything stands at a place.
template <typename Failure, typename Item, typename Move, typename Present>
PutBackOperation<Item, Failure> putBack(const std::vector<Item>& items, FileUrl Item::*movedTo,
                                        const typename Failure::Reason& missing, Move move, Present present) {
    PutBackOperation<Item, Failure> operation;
    for (const auto& item : items) {
        // An unknown answer counts as occupied: never risk moving over something.
        if (present(item.originalURL, true)) {
            operation.failures.push_back({item.originalURL, Failure::Reason::destinationExists()});
            continue;
        }
        if (!present(item.*movedTo, false)) {
            operation.failures.push_back({item.*movedTo, missing});
            continue;
        }
        if (auto error = FileActionErrors::attempt([&] { move(item); }))
            operation.failures.push_back({item.originalURL, Failure::Reason::couldNotRestore(*error)});
        else
            operation.restored.push_back(item);
    }
    return operation;
}

// The same, looking at each place by its path.
template <typename Failure, typename Item, typename Move>
PutBackOperation<Item, Failure> putBack(const FileOperations& operations, const std::vector<Item>& items,
                                        FileUrl Item::*movedTo, const typename Failure::Reason& missing, Move move) {
    return putBack<Failure>(items, movedTo, missing, move, [&](const FileUrl& url, bool whenUnknown) {
        return exists(operations, url, whenUnknown);
    });
}

// When the run moved anything, writes its journal as `fileName` inside
// `folder`, dated now; a failure to write it joins the run's failures.
void writeJournal(const FileOperations& operations, StashOperation& operation, const FileUrl& folder,
                  std::string_view fileName, const platform::RealmRoot& within);

}  // namespace tessik::ServiceSteps
