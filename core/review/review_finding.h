#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/file_url.h"

namespace tessik {

// One evidence-backed suggestion about one item of a realm. Never stored: it is
// derived again from the snapshots whenever it is needed, so its id (reason,
// ":", relative path) stays the same from one patrol to the next.
struct ReviewFinding {
    class Reason {
    public:
        // Declaration order is also the order lists sort reasons in.
        enum Value : uint8_t { rapidGrowth, duplicateDownload, oldInstaller, regenerableCache };
        static constexpr size_t count = 4;

        constexpr Reason(Value value = rapidGrowth) : value_(value) {}
        constexpr operator Value() const { return value_; }

        static const std::array<Reason, count>& allCases();
        std::string_view rawValue() const;
        // Exact, case-sensitive; anything else gives nothing.
        static std::optional<Reason> fromRawValue(std::string_view raw);

    private:
        Value value_;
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
