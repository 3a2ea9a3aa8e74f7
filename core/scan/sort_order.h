#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace tessik {

// The orders of the browse table.
class SortOrder {
public:
    enum Value : uint8_t { sizeDescending, sizeAscending, oldForgotten, name };
    static constexpr size_t count = 4;

    constexpr SortOrder(Value value = sizeDescending) : value_(value) {}
    constexpr operator Value() const { return value_; }

    static const std::array<SortOrder, count>& allCases();
    std::string_view rawValue() const;
    // Exact, case-sensitive: "Name" gives nothing.
    static std::optional<SortOrder> fromRawValue(std::string_view raw);

private:
    Value value_;
};

}  // namespace tessik

template <>
struct std::hash<tessik::SortOrder> {
    size_t operator()(tessik::SortOrder order) const noexcept { return std::hash<std::string_view>()(order.rawValue()); }
};
