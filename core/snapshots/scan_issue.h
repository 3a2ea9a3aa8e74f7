/*
 * Defines a scan issue as a relative path paired with a reason drawn from four named cases.
 * Equality compares both fields, and a separate hash functor lets issues key unordered containers.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/raw_enum.h"

namespace tessik {

struct ScanIssueReasonCases {
    enum Value : uint8_t { permissionDenied, unreadable, disappeared, differentFilesystem };
    static constexpr RawCase<Value> names[] = {{permissionDenied, "permissionDenied"},
                                               {unreadable, "unreadable"},
                                               {disappeared, "disappeared"},
                                               {differentFilesystem, "differentFilesystem"}};
    static constexpr Value initial = unreadable;
};

// One place a patrol was unable to see.
struct ScanIssue {
    struct Reason : RawEnum<Reason, ScanIssueReasonCases> {
        using RawEnum::RawEnum;
    };

    std::string relativePath;
    Reason reason;

    bool operator==(const ScanIssue& other) const {
        return relativePath == other.relativePath && reason == other.reason;
    }
};

// Goes with ScanIssue::operator== and hashes the same two fields, so equal issues hash alike.
struct ScanIssueHash {
    size_t operator()(const ScanIssue& issue) const noexcept;
};

}  // namespace tessik
