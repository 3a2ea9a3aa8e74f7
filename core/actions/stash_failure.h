#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "foundation/file_url.h"

namespace tessik {

// One item a stash, an organise run or a put-back refused or failed to move.
struct StashFailure {
    class Reason {
    public:
        enum class Case {
            outsideAuthorizedRoot,
            protectedLocation,
            destinationExists,
            missingFromHoard,
            couldNotStash,
            couldNotRestore,
            couldNotWriteJournal,
        };

        static Reason outsideAuthorizedRoot() { return Reason(Case::outsideAuthorizedRoot); }
        static Reason protectedLocation() { return Reason(Case::protectedLocation); }
        static Reason destinationExists() { return Reason(Case::destinationExists); }
        static Reason missingFromHoard() { return Reason(Case::missingFromHoard); }
        static Reason couldNotStash(std::string message) { return Reason(Case::couldNotStash, std::move(message)); }
        static Reason couldNotRestore(std::string message) { return Reason(Case::couldNotRestore, std::move(message)); }
        static Reason couldNotWriteJournal(std::string message) {
            return Reason(Case::couldNotWriteJournal, std::move(message));
        }

        Case kind() const { return case_; }
        // The platform's description; empty for the cases without a message.
        const std::string& message() const { return message_; }

        bool operator==(const Reason&) const = default;

    private:
        explicit Reason(Case c, std::string message = {}) : case_(c), message_(std::move(message)) {}
        Case case_;
        std::string message_;
    };

    FileUrl url;
    Reason reason = Reason::couldNotStash({});

    bool operator==(const StashFailure&) const = default;
};

struct StashFailureHash {
    size_t operator()(const StashFailure& failure) const noexcept {
        size_t h = FileUrlHash()(failure.url);
        h = h * 31 + static_cast<size_t>(failure.reason.kind());
        return h * 31 + std::hash<std::string>()(failure.reason.message());
    }
};

}  // namespace tessik
