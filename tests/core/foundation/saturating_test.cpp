#include "foundation/saturating.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace tessik {
namespace {

constexpr int64_t most = std::numeric_limits<int64_t>::max();
constexpr int64_t least = std::numeric_limits<int64_t>::min();

TEST(Saturating, StopsAtBothEndsInsteadOfWrapping) {
    struct Case {
        int64_t a, b, sum, difference;
    } cases[] = {
        {2, 3, 5, -1},
        {most, 1, most, most - 1},
        {most, most, most, 0},
        {least, -1, least, least + 1},
        {least, least, least, 0},
        {-5, most, most - 5, least},   // -5 - most is one below the smallest value
        {0, least, least, most},       // -least does not fit: it stops at the top
        {most, least, -1, most},
        {least, most, -1, least},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(saturatingAdd(c.a, c.b), c.sum) << c.a << " + " << c.b;
        EXPECT_EQ(saturatingSubtract(c.a, c.b), c.difference) << c.a << " - " << c.b;
    }
}

}  // namespace
}  // namespace tessik
