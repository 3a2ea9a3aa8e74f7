#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "realms/realm_identity.h"
#include "realms/seeded_generator.h"

using tessik::RealmIdentity;
using tessik::SeededGenerator;

namespace {
constexpr uint64_t golden = 0x9E3779B97F4A7C15ULL;
}

TEST(SeededGenerator, MatchesPublishedSplitMix64) {
    SeededGenerator generator(1234567);
    const uint64_t expected[] = {6457827717110365317ULL, 3203168211198807973ULL, 9817491932198370423ULL,
                                 4593380528125082431ULL, 16408922859458223821ULL};
    for (uint64_t value : expected) EXPECT_EQ(generator.next(), value);
    EXPECT_EQ(generator.state, 1234567 + 5 * golden);
}

TEST(SeededGenerator, BoundedDrawsAreRepeatable) {
    struct Case {
        uint64_t bound;
        std::vector<uint64_t> draws;
    } cases[] = {
        {1, {0, 0, 0, 0, 0, 0}},
        {2, {1, 0, 0, 0, 0, 1}},
        {3, {2, 0, 0, 1, 0, 2}},
        {7, {5, 1, 1, 2, 0, 6}},
        {12, {8, 1, 3, 4, 0, 10}},
        {1000, {741, 159, 278, 344, 38, 868}},
    };
    for (const auto& c : cases) {
        SeededGenerator generator(42);
        std::vector<uint64_t> got;
        for (size_t i = 0; i < c.draws.size(); ++i) got.push_back(generator.random(c.bound));
        EXPECT_EQ(got, c.draws) << "bound " << c.bound;
        // No rejection at these bounds for this seed: one step per draw.
        EXPECT_EQ(generator.state, 42 + c.draws.size() * golden) << "bound " << c.bound;
    }
}

TEST(SeededGenerator, RejectedDrawsStillAdvanceTheState) {
    // With a bound just above 2^63 nearly half of all outputs are rejected;
    // from seed 0 the first two are.
    SeededGenerator generator(0);
    EXPECT_EQ(generator.random((uint64_t{1} << 63) + 1), 243808509735772839ULL);
    EXPECT_EQ(generator.state, 3 * golden);
    EXPECT_EQ(generator.state, 15755400384260043839ULL);
}

TEST(PathHash, IsFnv1a64OfTheBytesAsGiven) {
    struct Case {
        std::string_view text;
        uint64_t hash;
    } cases[] = {
        {"", 0xcbf29ce484222325ULL},
        {"a", 0xaf63dc4c8601ec8cULL},
        {"abc", 0xe71fa2190541574bULL},
    };
    for (const auto& c : cases) EXPECT_EQ(RealmIdentity::pathHash(c.text), c.hash) << c.text;
    // No standardising: a trailing "/" is part of the path.
    EXPECT_NE(RealmIdentity::pathHash("/home/u"), RealmIdentity::pathHash("/home/u/"));
    // Bytes, not text: a precomposed and a decomposed "é" differ.
    EXPECT_NE(RealmIdentity::pathHash("/caf\xc3\xa9"), RealmIdentity::pathHash("/cafe\xcc\x81"));
    // Every byte counts, including NUL and bytes above 0x7f.
    EXPECT_NE(RealmIdentity::pathHash(std::string_view("a\0", 2)), RealmIdentity::pathHash("a"));
}

// Shields' backdrops, map seeds and territory edges are drawn with these:
// any change to a value here moves every realm's map.
TEST(SeededGenerator, ClosedRangeDrawsArePinned) {
    struct Case {
        uint64_t seed;
        double lo, hi;
        std::vector<double> draws;
    } cases[] = {
        {0, 0, 1, {0x1.c4415072f63bap-1, 0x1.b9e279aa86e5ap-2, 0x1.b1174620025p-6, 0x1.f1177150e4991p-1}},
        {42, -0.05, 0.05, {0x1.8bc7a75acc494p-6, -0x1.1699f5c0f8504p-5, -0x1.6abd6a9f86027p-6, -0x1.fe8e4cd8e2a8p-7}},
        {1234567, 0.15, 0.85, {0x1.948979dcbee5ep-2, 0x1.16116e3f5db82p-2, 0x1.0b8b0874b2538p-1, 0x1.4c16b44f5974ep-2}},
        {0x2e4f145bdb2caef9ULL, -8, 8, {0x1.726ca7277e54p+2, 0x1.82dfe83df395ep+2, -0x1.3c99ce21e54ap-1, 0x1.2a1be9bfa741ap+2}},
        {99, 1.0, 2.2, {0x1.505797dac1ef5p+0, 0x1.09b9aaea3c568p+0, 0x1.0038168629c12p+1, 0x1.1f6eb988de7bdp+0}},
    };
    for (const auto& c : cases) {
        SeededGenerator generator(c.seed);
        std::vector<double> got;
        for (size_t i = 0; i < c.draws.size(); ++i) got.push_back(generator.closedRange(c.lo, c.hi));
        EXPECT_EQ(got, c.draws) << "seed " << c.seed;
        EXPECT_EQ(generator.state, c.seed + c.draws.size() * golden) << "seed " << c.seed;
    }
    // From seed 147 the first output is rejected; the draw takes the second.
    SeededGenerator rejected(147);
    EXPECT_EQ(rejected.closedRange(0, 1), 0x1.d2b46dd13accfp-1);
    EXPECT_EQ(rejected.state, 147 + 2 * golden);
}

TEST(SeededGenerator, ClosedRangeDrawsAreRepeatableAndBounded) {
    SeededGenerator a(42), b(42);
    for (int i = 0; i < 1000; ++i) {
        const double value = a.closedRange(-0.05, 0.05);
        EXPECT_EQ(value, b.closedRange(-0.05, 0.05));
        ASSERT_GE(value, -0.05);
        ASSERT_LE(value, 0.05);
    }
}
