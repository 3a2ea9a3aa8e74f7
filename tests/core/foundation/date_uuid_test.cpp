/*
 * Pins Date's epoch, its ISO 8601 text and parser, and Uuid's random generation and text round
 * trip. A Date counts seconds from 2001-01-01T00:00:00Z, so Unix time 0 lies 978,307,200 seconds
 * before it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "foundation/date.h"
#include "foundation/uuid.h"

using tessik::Date;
using tessik::Uuid;

TEST(Date, ReferenceDateAndUnixTime) {
    EXPECT_EQ(Date(0).iso8601(), "2001-01-01T00:00:00Z");
    EXPECT_EQ(Date::fromUnix(0).timeIntervalSinceReferenceDate(), -978307200.0);
    EXPECT_EQ(Date::fromUnix(0).iso8601(), "1970-01-01T00:00:00Z");
}

TEST(Date, Iso8601RoundTripsWholeSeconds) {
    // The cases cover a leap day, the century leap year 2000, one second before the Unix epoch,
    // and 2^31, one second past signed 32-bit Unix time.
    struct Case { const char* text; double unix; } cases[] = {
        {"2024-02-29T23:59:59Z", 1709251199}, {"2000-03-01T00:00:00Z", 951868800},
        {"1969-12-31T23:59:59Z", -1}, {"2038-01-19T03:14:08Z", 2147483648.0},
    };
    for (auto& c : cases) {
        auto d = Date::fromIso8601(c.text);
        ASSERT_TRUE(d) << c.text;
        EXPECT_EQ(d->unixTime(), c.unix) << c.text;
        EXPECT_EQ(d->iso8601(), c.text);
    }
    // Fractions are dropped toward the past, also before 1970.
    EXPECT_EQ(Date::fromUnix(10.9).iso8601(), "1970-01-01T00:00:10Z");
    // -0.5 floors to -1, the last second of 1969. Truncation toward zero would give 0 instead.
    EXPECT_EQ(Date::fromUnix(-0.5).iso8601(), "1969-12-31T23:59:59Z");
}

TEST(Date, Iso8601OfDatesOutsideFourDigitYearsIsClamped) {
    // Values beyond four-digit years clamp to the first or last representable second, and NaN
    // gives the Unix epoch.
    EXPECT_EQ(Date(1e300).iso8601(), "9999-12-31T23:59:59Z");
    EXPECT_EQ(Date(-1e300).iso8601(), "0000-01-01T00:00:00Z");
    EXPECT_EQ(Date(std::nan("")).iso8601(), "1970-01-01T00:00:00Z");
}

TEST(Date, Iso8601RefusesOtherForms) {
    // Only the exact form YYYY-MM-DDTHH:MM:SSZ with real calendar values parses. Impossible days,
    // hour 24, a missing Z, fractions, a space separator, unpadded fields, offsets and empty text
    // all fail.
    for (const char* bad : {"2024-02-30T00:00:00Z", "2023-02-29T00:00:00Z", "2024-01-01T24:00:00Z",
                            "2024-01-01T00:00:00", "2024-01-01T00:00:00.5Z", "2024-01-01 00:00:00Z",
                            "2024-1-01T00:00:00Z", "2024-01-01T00:00:00+01:00", ""})
        EXPECT_FALSE(Date::fromIso8601(bad)) << bad;
}

TEST(Uuid, TextIsUpperCaseVersion4AndParsesEitherCase) {
    std::set<std::string> seen;
    for (int i = 0; i < 50; ++i) {
        Uuid u = Uuid::random();
        std::string s = u.uuidString();
        ASSERT_EQ(s.size(), 36u);
        // Version 4 puts '4' at index 14, and the variant puts one of 8, 9, A or B at index 19.
        EXPECT_EQ(s[14], '4');
        EXPECT_TRUE(std::string("89AB").find(s[19]) != std::string::npos);
        for (char c : s) EXPECT_FALSE(c >= 'a' && c <= 'z');
        EXPECT_EQ(Uuid::fromString(s), u);
        std::string lower = s;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        EXPECT_EQ(Uuid::fromString(lower), u);
        seen.insert(s);
    }
    // Fifty draws must all differ.
    EXPECT_EQ(seen.size(), 50u);
    // Refused: empty text, one digit short, a hyphen missing, and a letter outside hexadecimal.
    for (const char* bad : {"", "E621E1F8-C36C-495A-93FC-0C247A3E6E5", "E621E1F8C36C-495A-93FC-0C247A3E6E5F0",
                            "G621E1F8-C36C-495A-93FC-0C247A3E6E5F"})
        EXPECT_FALSE(Uuid::fromString(bad)) << bad;
}
