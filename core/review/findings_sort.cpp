/*
 * Maps each sort order to its raw string by position and back; fromRawValue matches exactly and
 * case-sensitively, returning nothing for an unknown string such as 'Size'.
 */
#include "review/findings_sort.h"

namespace tessik {

namespace {
constexpr std::array<std::string_view, FindingsSort::count> rawValues = {"size", "name", "reason"};
}

const std::array<FindingsSort, FindingsSort::count>& FindingsSort::allCases() {
    static const std::array<FindingsSort, count> cases = {size, name, reason};
    return cases;
}

std::string_view FindingsSort::rawValue() const { return rawValues[value_]; }

std::optional<FindingsSort> FindingsSort::fromRawValue(std::string_view raw) {
    for (size_t i = 0; i < count; ++i)
        if (rawValues[i] == raw) return FindingsSort(static_cast<Value>(i));
    return std::nullopt;
}

}  // namespace tessik
