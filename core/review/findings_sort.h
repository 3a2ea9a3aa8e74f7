/*
 * Defines the three orders of the findings list as a raw-valued enum, with a std::hash so orders
 * can key unordered containers.
 */
#pragma once

#include <cstdint>
#include <functional>

#include "foundation/raw_enum.h"

namespace tessik {

struct FindingsSortCases {
    enum Value : uint8_t { size, name, reason };
    static constexpr RawCase<Value> names[] = {{size, "size"}, {name, "name"}, {reason, "reason"}};
};

// The orders of the findings list.
struct FindingsSort : RawEnum<FindingsSort, FindingsSortCases> {
    using RawEnum::RawEnum;
};

}  // namespace tessik

template <>
struct std::hash<tessik::FindingsSort> : tessik::RawEnumHash {};
