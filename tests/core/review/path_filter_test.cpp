/*
 * Checks that PathFilter, sized for an expected count, answers "may contain" for every path added
 * to it, including the empty and one-letter paths added on top of that count, and lets fewer than
 * one in ten never-added paths through.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "review/path_filter.h"

using namespace tessik;

TEST(PathFilter, NeverRejectsAnAddedPathAndRejectsMostOthers) {
    std::mt19937 rng(11);
    auto randomPath = [&rng] {
        std::string p = "Documents/Projects/";
        for (int i = 0, n = int(rng() % 40); i < n; ++i) p += char('a' + rng() % 26);
        return p + "/IMG_" + std::to_string(rng() % 100000) + ".jpg";
    };
    for (size_t count : {0u, 1u, 7u, 1000u, 50000u}) {
        PathFilter filter(count);
        std::vector<std::string> added;
        for (size_t i = 0; i < count; ++i) added.push_back(randomPath());
        added.push_back("");
        added.push_back("a");
        for (const auto& p : added) filter.add(p);
        for (const auto& p : added) ASSERT_TRUE(filter.mayContain(p)) << p;
        int passed = 0;
        // Each probe ends in "jpgx", which no added path does, so none was added; staying under
        // 1000 of 10000 probes bounds the false-positive rate below ten percent at every size,
        // from zero to 50000.
        for (int i = 0; i < 10000; ++i) passed += filter.mayContain(randomPath() + "x");
        EXPECT_LT(passed, 1000) << count;
    }
}
