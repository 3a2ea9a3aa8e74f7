#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <utility>

#include "foundation/file_url.h"

namespace tessik {

// Why one item was refused or failed to move: a case and, for the cases that
// come from the platform, its description (empty for the others). Holds the
// reasons the checks and the put-back shared by the Trash and stash services
// give; each service's `Self` (no members or constructors of its own) adds
// its own cases, each made through a named function.
template <typename Self, typename CaseType>
class FileActionReason {
public:
    using Case = CaseType;

    static Self outsideAuthorizedRoot() { return make(Case::outsideAuthorizedRoot); }
    static Self protectedLocation() { return make(Case::protectedLocation); }
    static Self destinationExists() { return make(Case::destinationExists); }
    static Self couldNotRestore(std::string message) { return make(Case::couldNotRestore, std::move(message)); }
    // A put-back's place (the original's folder, or the folder holding the
    // moved item) can now be reached only through a symbolic link below the
    // root, or lies outside it: nothing moved through it. The message names
    // the folder.
    static Self reachedThroughLink(std::string message) {
        return make(Case::reachedThroughLink, std::move(message));
    }

    Case kind() const { return case_; }
    // The platform's description; empty for the cases without a message.
    const std::string& message() const { return message_; }

    bool operator==(const FileActionReason&) const = default;

protected:
    static Self make(Case c, std::string message = {}) { return Self{FileActionReason(c, std::move(message))}; }

private:
    explicit FileActionReason(Case c, std::string message) : case_(c), message_(std::move(message)) {}

    Case case_;
    std::string message_;
};

// Hashes a failure record ({url, reason}) over every field.
template <typename Failure>
struct FileActionFailureHash {
    size_t operator()(const Failure& failure) const noexcept {
        size_t h = FileUrlHash()(failure.url);
        h = h * 31 + static_cast<size_t>(failure.reason.kind());
        return h * 31 + std::hash<std::string>()(failure.reason.message());
    }
};

}  // namespace tessik
