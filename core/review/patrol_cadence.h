#pragma once

#include <cstdint>
#include <functional>

#include "foundation/raw_enum.h"

namespace tessik {

struct PatrolCadenceCases {
    enum Value : uint8_t { off, daily, weekly, standGuard };
    static constexpr RawCase<Value> names[] = {
        {off, "off"}, {daily, "daily"}, {weekly, "weekly"}, {standGuard, "standGuard"}};
};

// How often a realm is patrolled without being asked. Stored as its raw
// value; fromRawValue is exact and case-sensitive ("Weekly" or "" give nothing).
struct PatrolCadence : RawEnum<PatrolCadence, PatrolCadenceCases> {
    using RawEnum::RawEnum;
};

}  // namespace tessik

template <>
struct std::hash<tessik::PatrolCadence> : tessik::RawEnumHash {};
