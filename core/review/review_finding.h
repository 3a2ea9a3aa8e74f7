#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "foundation/file_url.h"
#include "foundation/raw_enum.h"

namespace tessik {

struct ReviewFindingReasonCases {
    // Declaration order is also the order lists sort reasons in.
    enum Value : uint8_t { rapidGrowth, duplicateDownload, oldInstaller, regenerableCache };
    static constexpr RawCase<Value> names[] = {{rapidGrowth, "rapidGrowth"},
                                               {duplicateDownload, "duplicateDownload"},
                                               {oldInstaller, "oldInstaller"},
                                               {regenerableCache, "regenerableCache"}};
};

// One evidence-backed suggestion about one item of a realm. Never stored: it is
// derived again from the snapshots whenever it is needed, so its id (reason,
// ":", relative path) stays the same from one patrol to the next.
struct ReviewFinding {
    struct Reason : RawEnum<Reason, ReviewFindingReasonCases> {
        using RawEnum::RawEnum;
    };

    std::string id;
    FileUrl url;
    int64_t allocatedSize = 0;
    std::optional<int64_t> byteDelta;
    Reason reason;
    std::string explanation;
    double confidence = 0;

    bool operator==(const ReviewFinding& other) const {
        return id == other.id && url == other.url && allocatedSize == other.allocatedSize &&
               byteDelta == other.byteDelta && reason == other.reason && explanation == other.explanation &&
               confidence == other.confidence;
    }
};

struct ReviewFindingHash {
    size_t operator()(const ReviewFinding& finding) const noexcept;
};

}  // namespace tessik
