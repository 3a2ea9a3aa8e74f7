/*
 * Maps each SortOrder to its stored string and back, through one table of strings laid out in the
 * enum's own order, so a value's number is its string's index.
 */
#include "scan/sort_order.h"

namespace tessik {

namespace {
constexpr std::array<std::string_view, SortOrder::count> rawValues = {"sizeDescending", "sizeAscending",
                                                                      "oldForgotten", "name"};
}

const std::array<SortOrder, SortOrder::count>& SortOrder::allCases() {
    static const std::array<SortOrder, count> cases = {sizeDescending, sizeAscending, oldForgotten, name};
    return cases;
}

std::string_view SortOrder::rawValue() const { return rawValues[value_]; }

std::optional<SortOrder> SortOrder::fromRawValue(std::string_view raw) {
    // Matching is exact and case-sensitive; a string not in the table gives nothing.
    for (size_t i = 0; i < count; ++i)
        if (rawValues[i] == raw) return SortOrder(static_cast<Value>(i));
    return std::nullopt;
}

}  // namespace tessik
