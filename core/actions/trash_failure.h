/*
 * Pairs an item's URL with why it was not moved or put back. The reason is one case of the enum,
 * built by the static makers, and among those shown only couldNotTrash carries a message. Equality
 * compares every field, and hashing comes from FileActionFailureHash.
 */
#pragma once

#include <string>
#include <utility>

#include "actions/file_action_failure.h"
#include "foundation/file_url.h"

namespace tessik {

// One item the Trash service refused, or failed to move or to put back.
struct TrashFailure {
    enum class ReasonCase {
        destinationExists,
        missingFromTrash,
        outsideAuthorizedRoot,
        authorizedRoot,
        protectedLocation,
        missingAtReviewedPath,
        itemChangedSinceReview,
        couldNotTrash,
        couldNotRestore,
        reachedThroughLink,
    };

    class Reason : public FileActionReason<Reason, ReasonCase> {
    public:
        static Reason missingFromTrash() { return make(Case::missingFromTrash); }
        static Reason authorizedRoot() { return make(Case::authorizedRoot); }
        static Reason missingAtReviewedPath() { return make(Case::missingAtReviewedPath); }
        static Reason itemChangedSinceReview() { return make(Case::itemChangedSinceReview); }
        static Reason couldNotTrash(std::string message) { return make(Case::couldNotTrash, std::move(message)); }
    };

    FileUrl url;
    // A default-built failure reads as couldNotTrash with an empty message until a real reason is
    // assigned.
    Reason reason = Reason::couldNotTrash({});

    bool operator==(const TrashFailure&) const = default;
};

struct TrashFailureHash : FileActionFailureHash<TrashFailure> {};

}  // namespace tessik
