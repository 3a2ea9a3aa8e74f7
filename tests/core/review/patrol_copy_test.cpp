/*
 * Tests PatrolCopy's user-facing text: the summary line, chosen from the findings, an issue count
 * and completeness; the reclaimable byte total behind it, which counts a finding nested in another
 * finding's path once and saturates at the int64 maximum; and the optional note about areas that
 * could not be reached.
 */
#include <gtest/gtest.h>

#include <limits>

#include "review/patrol_copy.h"

using namespace tessik;

namespace {

ReviewFinding finding(const std::string& path, int64_t size, ReviewFinding::Reason reason = ReviewFinding::Reason::regenerableCache) {
    // Ids follow the reason:path form; urls sit under /r, and there is no byte delta.
    return {std::string(reason.rawValue()) + ":" + path, FileUrl::fromPath("/r/" + path), size, std::nullopt, reason, "", 0.75};
}

const std::string nothing = "The Kobbin didn't find anything to reclaim today. You don't need to organise anything.";
const std::string notEnough = "The Kobbin mapped what it was allowed to see \u2014 not enough to judge yet.";

}  // namespace

TEST(PatrolCopy, SummaryTable) {
    std::vector<ReviewFinding> none;
    std::vector<ReviewFinding> zero = {finding("a", 0), finding("b", 0)};
    std::vector<ReviewFinding> some = {finding("a", 1'500'000), finding("b", 500'000)};
    const std::string found = "The Kobbin found 2 MB you can take back today. You don't need to organise anything.";
    struct Case {
        const std::vector<ReviewFinding>* findings;
        int64_t issues;
        bool complete;
        std::string expected;
    } cases[] = {
        {&none, 0, true, nothing},   {&none, 2, true, notEnough},  {&none, 0, false, notEnough},
        {&none, -1, true, nothing},  {&zero, 0, true, nothing},    {&zero, 1, false, notEnough},
        {&some, 0, true, found},     {&some, 3, true, found},      {&some, 0, false, found},
    };
    // Bytes decide first: any nonzero total gives the found line, whatever the issues or
    // completeness. With no bytes, whether there are no findings or only zero-sized ones, a
    // positive issue count or an incomplete patrol gives notEnough. A negative count reads like
    // zero. 1,500,000 + 500,000 bytes shows as "2 MB".
    for (const auto& c : cases)
        EXPECT_EQ(PatrolCopy::summary(*c.findings, c.issues, c.complete), c.expected)
            << c.findings->size() << " " << c.issues << " " << c.complete;
}

TEST(PatrolCopy, NestedFindingsCountOnce) {
    std::vector<ReviewFinding> findings = {
        finding("p/node_modules", 900'000),
        finding("p/node_modules/x (1).js", 40'000, ReviewFinding::Reason::duplicateDownload),
        finding("p/node_modules-old", 100'000),
        finding("q/deep/a.bin", 1'000'000, ReviewFinding::Reason::rapidGrowth),
        finding("q", 5),
    };
    // x (1).js lies inside p/node_modules and a.bin inside q, so both drop out, even though q
    // itself is only 5 bytes. node_modules-old merely shares a prefix and counts: 900,000 +
    // 100,000 + 5 = 1,000,005, shown as 1 MB.
    EXPECT_EQ(PatrolCopy::reclaimableBytes(findings), 1'000'005);
    EXPECT_EQ(PatrolCopy::summary(findings, 0, true),
              "The Kobbin found 1 MB you can take back today. You don't need to organise anything.");
}

TEST(PatrolCopy, TotalsSaturateInsteadOfOverflowing) {
    const int64_t max = std::numeric_limits<int64_t>::max();
    std::vector<ReviewFinding> findings = {finding("a", max - 1), finding("b", max - 1), finding("c", 7)};
    // The first two sums already pass the maximum; the total stays at it rather than wrapping.
    EXPECT_EQ(PatrolCopy::reclaimableBytes(findings), max);
    // The maximum divided by 1,000,000,000 gives 9,223,372,036.85 GB, with grouping commas and two
    // decimals.
    EXPECT_EQ(PatrolCopy::summary(findings, 0, true).rfind("The Kobbin found 9,223,372,036.85 GB", 0), 0u);
}

TEST(PatrolCopy, IncompleteNoteTable) {
    const std::string thisTime = "The Kobbin couldn't see everything this time. What's shown covers only the parts it could reach.";
    const std::string one = "The Kobbin couldn't see everything: 1 area was off-limits. What's shown covers only the parts it could reach.";
    const std::string two = "The Kobbin couldn't see everything: 2 areas were off-limits. What's shown covers only the parts it could reach.";
    const std::string many = "The Kobbin couldn't see everything: 12000 areas were off-limits. What's shown covers only the parts it could reach.";
    struct Case {
        int64_t issues;
        bool complete;
        std::optional<std::string> expected;
    } cases[] = {
        {0, true, std::nullopt}, {0, false, thisTime}, {-4, true, std::nullopt}, {-4, false, thisTime},
        {1, true, one},          {1, false, one},      {2, true, two},           {2, false, two},
        {12000, true, many},
    };
    // No note only when the patrol is complete and the issue count is zero or negative. Any
    // positive count gives the counted note, singular for 1, even for a complete patrol. An
    // incomplete patrol without a count gives the general note.
    for (const auto& c : cases) EXPECT_EQ(PatrolCopy::incompleteNote(c.issues, c.complete), c.expected) << c.issues << " " << c.complete;
}
