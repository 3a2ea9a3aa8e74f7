#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace tessik {

// The orders of the findings list.
class FindingsSort {
public:
    enum Value : uint8_t { size, name, reason };
    static constexpr size_t count = 3;

    constexpr FindingsSort(Value value = size) : value_(value) {}
    constexpr operator Value() const { return value_; }

    static const std::array<FindingsSort, count>& allCases();
    std::string_view rawValue() const;
    // Exact, case-sensitive.
    static std::optional<FindingsSort> fromRawValue(std::string_view raw);

private:
    Value value_;
};

}  // namespace tessik

template <>
struct std::hash<tessik::FindingsSort> {
    size_t operator()(tessik::FindingsSort sort) const noexcept { return std::hash<std::string_view>()(sort.rawValue()); }
};
