/*
 * Tests json::numberFromText's sorting of number text into int64, uint64 or double, and
 * json::parse with its typed getters on hostile numbers. Integers take int64, then uint64, then
 * double as they grow, and text with a fraction or exponent is always double. Underflow becomes
 * zero, while double overflow and grammar errors are refused. The typed getters are checked to
 * keep numbers and strings apart and to demand whole values where an integer is asked for.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "foundation/json.h"
#include "foundation/json_dom.h"

using namespace tessik;

namespace {

// Inputs that crashed or showed undefined behaviour in the JSON library's own
// number parsing; every reader's tests use them.
const std::string longFraction = "0." + std::string(350, '0') + "1";
// A 401-digit integer lies beyond double's largest value, about 1.8e308, so it must be refused.
// longFraction instead underflows to zero.
const std::string longInteger = "1" + std::string(400, '0');

}  // namespace

TEST(JsonNumber, ConvertsEveryKindAndRefusesWhatItCannotHold) {
    using Kind = json::Number::Kind;
    struct Case {
        std::string text;
        Kind kind;
        double value;  // int64, uint64 or double, compared as written below
    };
    // Boundaries: int64 holds up to 9223372036854775807, uint64 then up to 18446744073709551615,
    // and anything larger is real. Below int64's minimum goes straight to real, since uint64 holds
    // no negatives.
    const Case cases[] = {
        {"0", Kind::int64, 0},
        {"-0", Kind::int64, 0},
        {"-9223372036854775808", Kind::int64, -9223372036854775808.0},
        {"9223372036854775807", Kind::int64, 9223372036854775807.0},
        {"9223372036854775808", Kind::uint64, 9223372036854775808.0},
        {"18446744073709551615", Kind::uint64, 18446744073709551615.0},
        {"18446744073709551616", Kind::real, 18446744073709551616.0},
        {"-9223372036854775809", Kind::real, -9223372036854775809.0},
        {"1.5", Kind::real, 1.5},
        {"1.0", Kind::real, 1.0},
        {"0e305", Kind::real, 0},
        {"0E-305", Kind::real, 0},
        {"1e2", Kind::real, 100},
        {"-2.5E+3", Kind::real, -2500},
        {"0.1", Kind::real, 0.1},
        {"1.7976931348623157e308", Kind::real, 1.7976931348623157e308},
        {"4.9e-324", Kind::real, 4.9e-324},
        {longFraction, Kind::real, 0},
        {"-" + longFraction, Kind::real, 0},
        {"1e-99999999999999999999999", Kind::real, 0},
        {"0." + std::string(20000, '0') + "1e20000", Kind::real, 0.1},
        {"123456789012345678901234567890.5", Kind::real, 123456789012345678901234567890.5},
    };
    for (const Case& c : cases) {
        // Trims the trace, since some inputs run to thousands of characters.
        SCOPED_TRACE(c.text.substr(0, 40));
        auto n = json::numberFromText(c.text);
        ASSERT_TRUE(n);
        ASSERT_EQ(n->kind, c.kind);
        switch (c.kind) {
            // Both sides pass through double, so int64 max and its double-rounded expectation
            // compare equal.
            case Kind::int64: EXPECT_EQ(static_cast<double>(n->int64Value), c.value); break;
            case Kind::uint64: EXPECT_EQ(static_cast<double>(n->uint64Value), c.value); break;
            case Kind::real: EXPECT_EQ(n->doubleValue, c.value); break;
        }
    }
    // Underflow keeps the sign, giving -0.0, which == cannot tell apart from 0.0.
    EXPECT_TRUE(std::signbit(json::numberFromText("-" + longFraction)->doubleValue));

    // Refused: grammar that JSON forbids (a leading +, leading zeros, a bare dot, an empty
    // exponent, spaces, words, hex, underscores) and finite text whose value overflows a double,
    // such as 0.1e310.
    const std::string refused[] = {
        "", "-", "+1", "01", "1.", ".5", "1e", "1e+", "--1", "1x", " 1", "1 ", "inf", "-Infinity", "NaN",
        "0x10", "1.5.5", "1e5.5", "1_000",
        longInteger, "1e309", "-1.8e308", "1e99999999999999999999999", "0.1e310",
    };
    for (const std::string& text : refused) {
        EXPECT_FALSE(json::numberFromText(text)) << text.substr(0, 40);
    }
}

TEST(JsonParse, HostileNumbersDecodeOrFailCleanly) {
    // Each one crashed or misbehaved inside the library before.
    auto doc = json::parse("{\"a\":" + longFraction + ",\"b\":0e305,\"c\":18446744073709551616,\"d\":-7,\"e\":7}");
    EXPECT_EQ(json::getDouble(doc, "a"), 0.0);
    EXPECT_EQ(json::getDouble(doc, "b"), 0.0);
    EXPECT_EQ(json::getDouble(doc, "c"), 18446744073709551616.0);
    EXPECT_EQ(json::getInt64(doc, "d"), -7);
    EXPECT_EQ(json::getInt64(doc, "e"), 7);
    // e also reports IsUint64 in the document, yet getInt64 still reads it.
    EXPECT_TRUE(doc["e"].IsUint64());
    // Not whole numbers, so not where a whole number is required.
    EXPECT_THROW(json::getInt64(doc, "a"), json::DecodeError);
    EXPECT_THROW(json::getInt64(doc, "b"), json::DecodeError);
    // c is whole but fits neither integer kind, so it is refused as well.
    EXPECT_THROW(json::getInt64(doc, "c"), json::DecodeError);
    // A number is never taken for a string, nor a string for a number.
    auto mixed = json::parse("{\"n\":12,\"s\":\"12\"}");
    EXPECT_THROW(json::getString(mixed, "n"), json::DecodeError);
    EXPECT_THROW(json::getInt64(mixed, "s"), json::DecodeError);

    // A number that cannot be held fails the whole parse with DecodeError rather than yielding a
    // value.
    for (const std::string& text : {"[" + longInteger + "]", std::string("[1e309]"), std::string("{\"x\":-1e400}")}) {
        EXPECT_THROW(json::parse(text), json::DecodeError) << text.substr(0, 40);
    }
    EXPECT_THROW(json::parse("[01]"), json::DecodeError);
    EXPECT_THROW(json::parse("[1.]"), json::DecodeError);
    EXPECT_THROW(json::parse("[1,"), json::DecodeError);
}
