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
