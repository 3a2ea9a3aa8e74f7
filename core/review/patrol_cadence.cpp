/*
 * Maps each cadence to its stored string by position: enum case i and rawValues[i] must stay in
 * the same order, because fromRawValue turns the matching index back into the case.
 */
#include "review/patrol_cadence.h"

namespace tessik {

namespace {
constexpr std::array<std::string_view, PatrolCadence::count> rawValues = {"off", "daily", "weekly", "standGuard"};
}

const std::array<PatrolCadence, PatrolCadence::count>& PatrolCadence::allCases() {
    static const std::array<PatrolCadence, count> cases = {off, daily, weekly, standGuard};
    return cases;
}

std::string_view PatrolCadence::rawValue() const { return rawValues[value_]; }

std::optional<PatrolCadence> PatrolCadence::fromRawValue(std::string_view raw) {
    for (size_t i = 0; i < count; ++i)
        if (rawValues[i] == raw) return PatrolCadence(static_cast<Value>(i));
    return std::nullopt;
}

}  // namespace tessik
