#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "foundation/file_url.h"

namespace tessik {

// One item the Trash service refused, or failed to move or to put back.
struct TrashFailure {
    class Reason {
    public:
        enum class Case {
            destinationExists,
            missingFromTrash,
            outsideAuthorizedRoot,
            authorizedRoot,
            protectedLocation,
            missingAtReviewedPath,
            itemChangedSinceReview,
            couldNotTrash,
            couldNotRestore,
        };

        static Reason destinationExists() { return Reason(Case::destinationExists); }
        static Reason missingFromTrash() { return Reason(Case::missingFromTrash); }
        static Reason outsideAuthorizedRoot() { return Reason(Case::outsideAuthorizedRoot); }
        static Reason authorizedRoot() { return Reason(Case::authorizedRoot); }
        static Reason protectedLocation() { return Reason(Case::protectedLocation); }
        static Reason missingAtReviewedPath() { return Reason(Case::missingAtReviewedPath); }
        static Reason itemChangedSinceReview() { return Reason(Case::itemChangedSinceReview); }
        static Reason couldNotTrash(std::string message) { return Reason(Case::couldNotTrash, std::move(message)); }
        static Reason couldNotRestore(std::string message) { return Reason(Case::couldNotRestore, std::move(message)); }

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
    Reason reason = Reason::couldNotTrash({});

    bool operator==(const TrashFailure&) const = default;
};

struct TrashFailureHash {
    size_t operator()(const TrashFailure& failure) const noexcept {
        size_t h = FileUrlHash()(failure.url);
        h = h * 31 + static_cast<size_t>(failure.reason.kind());
        return h * 31 + std::hash<std::string>()(failure.reason.message());
    }
};

}  // namespace tessik
