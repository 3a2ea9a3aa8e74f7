/*
 * Pins ByteFormat::string's text: units are decimal powers of 1000 and stop at GB. KB is the
 * floor, so any nonzero count reads as at least 1 KB. KB shows whole numbers, MB one decimal and
 * GB two, with trailing zeros dropped and thousands grouped by commas.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "foundation/byte_format.h"

using tessik::ByteFormat::string;

TEST(ByteFormat, DecimalUnitsKbMbGbOnly) {
    struct Case { int64_t bytes; const char* text; } cases[] = {
        {0, "0 KB"},
        {1, "1 KB"},                     // below a kilobyte still reads in KB, never as zero
        {499, "1 KB"},
        {999, "1 KB"},
        {1000, "1 KB"},
        {1499, "1 KB"},
        {1500, "2 KB"},
        {1024, "1 KB"},                  // thousands, not 1,024
        {999499, "999 KB"},
        {999500, "1 MB"},                // rounds up into the next unit
        {1000000, "1 MB"},
        {1250000, "1.3 MB"},
        {12345678, "12.3 MB"},
        {999949999, "999.9 MB"},
        {999950000, "1 GB"},
        {1000000000, "1 GB"},
        {1234567890, "1.23 GB"},
        {1500000000, "1.5 GB"},
        {1000000000000, "1,000 GB"},     // no terabytes
        {123456789012345, "123,456.79 GB"},
        {-1500000, "-1.5 MB"},
    };
    // Streaming c.bytes names the failing input.
    for (auto& c : cases) EXPECT_EQ(string(c.bytes), c.text) << c.bytes;
}

TEST(ByteFormat, ExtremesDoNotOverflow) {
    EXPECT_EQ(string(std::numeric_limits<int64_t>::max()), "9,223,372,036.85 GB");
    // int64's minimum has no positive counterpart, so negating it before formatting would
    // overflow. The test expects max's text with a minus sign.
    EXPECT_EQ(string(std::numeric_limits<int64_t>::min()), "-9,223,372,036.85 GB");
}
