/*
 * Tests the locale-aware text helpers: standard and case-insensitive comparison, sort keys that
 * must reproduce those comparisons, substring search, lowercasing, UTF-8 checking and detection of
 * characters weighed like a slash. Comparisons are checked by sign only, and in both argument
 * orders, since the functions may return any negative or positive value. The sort-key tests order
 * the same names by key and by comparator and require identical results, including for invalid
 * UTF-8, empty text and ties.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "foundation/text.h"

namespace Text = tessik::Text;

namespace {
// Reduces a comparison result to -1, 0 or 1 so it can be matched against the expected sign.
int sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }
}

TEST(Text, StandardCompareOrdersLikeAFileBrowser) {
    struct Case { const char* a; const char* b; int expected; } cases[] = {
        {"file2", "file10", -1},    // digit runs by value
        {"a", "B", -1},             // case-insensitive
        {"B", "a", 1},
        {"résumé", "resume", 1},    // accent-sensitive
        {"x9.txt", "x09.txt", 1},   // equal to the collator, bytes decide: total order
        {"Apple", "apple", -1},     // same: bytes decide
        {"same", "same", 0},
    };
    // Swapping the arguments must flip the sign, so each case also checks that the order is
    // antisymmetric.
    for (auto& c : cases) {
        EXPECT_EQ(sign(Text::localizedStandardCompare(c.a, c.b)), c.expected) << c.a << " vs " << c.b;
        EXPECT_EQ(sign(Text::localizedStandardCompare(c.b, c.a)), -c.expected) << c.b << " vs " << c.a;
    }
    // Without numeric ordering "10" sorts before "2".
    EXPECT_LT(Text::localizedCaseInsensitiveCompare("file10", "file2"), 0);
    // The collator's verdict alone leaves texts that differ only in case tied.
    EXPECT_EQ(Text::localizedCaseInsensitiveOrder("B.zip", "b.zip"), 0);
    EXPECT_LT(Text::localizedCaseInsensitiveOrder("a.zip", "B.zip"), 0);
    EXPECT_GT(Text::localizedCaseInsensitiveOrder("c.zip", "B.zip"), 0);
    // Accents still separate texts in this order, unlike case.
    EXPECT_NE(Text::localizedCaseInsensitiveOrder("résumé", "resume"), 0);
    // This order has no numeric digit runs: "1" sorts before "2" character by character.
    EXPECT_LT(Text::localizedCaseInsensitiveOrder("file10", "file2"), 0);
}

TEST(Text, SortKeysGiveTheComparatorsOrder) {
    std::vector<std::string> names = {"file10", "File2", "file2", "éclair", "eclair", "Zeta", "alpha", "a/b", "a b",
                                      "x09", "x9", "10", "9", "", "Ärger", "arger", "日本", "\xff\xfe bad"};
    // The reference order comes from sorting with the comparator directly.
    auto byCompare = names;
    std::sort(byCompare.begin(), byCompare.end(),
              [](const std::string& a, const std::string& b) { return Text::localizedStandardCompare(a, b) < 0; });
    std::vector<std::pair<std::string, std::string>> keyed;
    // Each name is paired with its key, and compareWithSortKeys receives both the key and the
    // text.
    for (auto& n : names) keyed.emplace_back(Text::standardSortKey(n), n);
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        return Text::compareWithSortKeys(a.first, a.second, b.first, b.second) < 0;
    });
    std::vector<std::string> byKey;
    for (auto& k : keyed) byKey.push_back(k.second);
    // Both sorts must yield the same sequence.
    EXPECT_EQ(byKey, byCompare);
}

TEST(Text, CaseInsensitiveKeysGiveTheOrderWithItsTies) {
    const std::vector<std::string> names = {"B.zip", "b.zip", "a.zip", "c.zip", "résumé", "resume", "Résumé",
                                            "file10", "file2", "", "日本", "Ärger", "arger", "\xff\xfe bad", "x y"};
    for (const std::string& a : names)
        for (const std::string& b : names) {
            const std::string keyA = Text::caseInsensitiveSortKey(a), keyB = Text::caseInsensitiveSortKey(b);
            // Keys compare as plain byte strings; this must match the comparator's sign for all
            // 225 ordered pairs, ties included.
            const int byKey = keyA < keyB ? -1 : (keyB < keyA ? 1 : 0);
            EXPECT_EQ(byKey, sign(Text::localizedCaseInsensitiveOrder(a, b))) << a << " vs " << b;
        }
}

TEST(Text, CollatorsWorkOnManyThreads) {
    std::vector<std::thread> threads;
    std::vector<int> results(8, 0);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            // Each thread adds only into its own slot of results, so the vector needs no lock; all
            // 2000 comparisons in a thread must put item2 first.
            for (int i = 0; i < 2000; ++i) results[t] += Text::localizedStandardCompare("item2", "item10") < 0;
        });
    for (auto& t : threads) t.join();
    for (int r : results) EXPECT_EQ(r, 2000);
}

TEST(Text, CaseInsensitiveContains) {
    EXPECT_TRUE(Text::localizedCaseInsensitiveContains("Node_Modules", "node_m"));
    // Case folding lets the sharp s match a double s.
    EXPECT_TRUE(Text::localizedCaseInsensitiveContains("STRASSE", "straße"));
    EXPECT_TRUE(Text::localizedCaseInsensitiveContains("ÉCOLE", "éc"));
    // Accents are not folded away, so an unaccented haystack does not contain an accented needle.
    EXPECT_FALSE(Text::localizedCaseInsensitiveContains("ecole", "éc"));
    // An empty needle is reported as not contained.
    EXPECT_FALSE(Text::localizedCaseInsensitiveContains("abc", ""));
}

TEST(Text, LowercasingIsLocaleIndependent) {
    EXPECT_EQ(Text::lowercased("Photo.JPG"), "photo.jpg");
    EXPECT_EQ(Text::lowercased("ÄÖÜ.PNG"), "äöü.png");
    // Root mapping: dotted capital I does not become a Turkish dotless i.
    EXPECT_EQ(Text::lowercased("I"), "i");
    EXPECT_EQ(Text::lowercased("İ"), "i\xCC\x87");
}

TEST(Text, Utf8Validation) {
    struct Case { std::string text; bool valid; } cases[] = {
        {"plain", true}, {"日本語", true}, {"\xF0\x9F\x90\x89", true},
        {"\xff", false}, {"a\xC3", false}, {"\xED\xA0\x80", false} /* surrogate */, {"\xC0\xAF", false} /* overlong */,
    };
    for (auto& c : cases) EXPECT_EQ(Text::isValidUtf8(c.text), c.valid) << c.text;
    // Invalid bytes are replaced rather than dropped, so the letters around them keep their
    // places.
    EXPECT_EQ(Text::replacingInvalidUtf8("a\xffz"), "a\xEF\xBF\xBDz");
}

// A name with something weighed like "/" makes the walk sort whole paths; a
// false alarm on ordinary names costs every patrol that path.
TEST(Text, OnlyCharactersWeighedLikeASlashCount) {
    // The check only means something where the slash weighs in the order, so the test is skipped
    // otherwise.
    if (Text::standardOrderIgnoresSlash()) GTEST_SKIP() << "this locale's order ignores the slash";
    struct Case { const char* name; bool slashLike; } cases[] = {
        {"café 76938.md", false},  // a digit run after a non-ASCII letter
        {"Résumés 2023 12345678901234567890", false},
        {"Übungen 007", false},
        {"notes-1.txt", false},
        {"a\xEF\xBC\x8F" "b", true},  // FULLWIDTH SOLIDUS
    };
    // Digit runs after non-ASCII letters and very long digit runs must not be taken for slash-like
    // characters.
    for (const auto& c : cases) EXPECT_EQ(Text::hasSlashWeight(c.name), c.slashLike) << c.name;
}
