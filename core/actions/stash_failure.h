/*
 * Describes one item that was refused or failed to move as its URL plus a reason case with an
 * optional message; stash, organise and put-back results collect these in their failure lists.
 */
#pragma once

#include <string>
#include <utility>

#include "actions/file_action_failure.h"
#include "foundation/file_url.h"

namespace tessik {

// One item a stash, an organise run or a put-back refused or failed to move.
struct StashFailure {
    enum class ReasonCase {
        outsideAuthorizedRoot,
        protectedLocation,
        destinationExists,
        missingFromHoard,
        couldNotStash,
        couldNotRestore,
        reachedThroughLink,
        couldNotWriteJournal,
    };

    // FileActionReason is a curiously recurring base: it supplies make() and the factories not
    // declared below, such as the outsideAuthorizedRoot() the stash service calls.
    class Reason : public FileActionReason<Reason, ReasonCase> {
    public:
        static Reason missingFromHoard() { return make(Case::missingFromHoard); }
        static Reason couldNotStash(std::string message) { return make(Case::couldNotStash, std::move(message)); }
        static Reason couldNotWriteJournal(std::string message) {
            return make(Case::couldNotWriteJournal, std::move(message));
        }
    };

    FileUrl url;
    // A failure built without a reason defaults to couldNotStash with an empty message, so it
    // still compares equal field by field.
    Reason reason = Reason::couldNotStash({});

    bool operator==(const StashFailure&) const = default;
};

struct StashFailureHash : FileActionFailureHash<StashFailure> {};

}  // namespace tessik
