#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessik {

// One place a patrol was unable to see.
struct ScanIssue {
    class Reason {
    public:
        enum Value : uint8_t { permissionDenied, unreadable, disappeared, differentFilesystem };
        static constexpr size_t count = 4;

        constexpr Reason(Value value = unreadable) : value_(value) {}
        constexpr operator Value() const { return value_; }

        static const std::array<Reason, count>& allCases();
        std::string_view rawValue() const;
        // Exact, case-sensitive; anything else gives nothing.
        static std::optional<Reason> fromRawValue(std::string_view raw);

    private:
        Value value_;
    };

    std::string relativePath;
    Reason reason;

    bool operator==(const ScanIssue& other) const {
        return relativePath == other.relativePath && reason == other.reason;
    }
};

struct ScanIssueHash {
    size_t operator()(const ScanIssue& issue) const noexcept;
};

}  // namespace tessik
