#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace tessik {

// How often a realm is patrolled without being asked. Stored as its raw value.
class PatrolCadence {
public:
    enum Value : uint8_t { off, daily, weekly, standGuard };
    static constexpr size_t count = 4;

    constexpr PatrolCadence(Value value = off) : value_(value) {}
    constexpr operator Value() const { return value_; }

    static const std::array<PatrolCadence, count>& allCases();
    std::string_view rawValue() const;
    // Exact, case-sensitive: "Weekly" or "" give nothing.
    static std::optional<PatrolCadence> fromRawValue(std::string_view raw);

private:
    Value value_;
};

}  // namespace tessik

template <>
struct std::hash<tessik::PatrolCadence> {
    size_t operator()(tessik::PatrolCadence cadence) const noexcept {
        return std::hash<std::string_view>()(cadence.rawValue());
    }
};
