#pragma once

#include <cstdint>
#include <functional>

#include "foundation/raw_enum.h"

namespace tessik {

struct SortOrderCases {
    enum Value : uint8_t { sizeDescending, sizeAscending, oldForgotten, name };
    static constexpr RawCase<Value> names[] = {{sizeDescending, "sizeDescending"},
                                               {sizeAscending, "sizeAscending"},
                                               {oldForgotten, "oldForgotten"},
                                               {name, "name"}};
};

// The orders of the browse table. fromRawValue is exact: "Name" gives nothing.
struct SortOrder : RawEnum<SortOrder, SortOrderCases> {
    using RawEnum::RawEnum;
};

}  // namespace tessik

template <>
struct std::hash<tessik::SortOrder> : tessik::RawEnumHash {};
