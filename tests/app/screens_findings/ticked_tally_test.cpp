/*
 * Checks that TickedTally, a running count and byte total of ticked findings, always agrees with a
 * full recount by FindingsSelection over the listed findings. The table test replays ticks,
 * unticks, relists and clears over eight findings whose paths nest, share a prefix or repeat. It
 * feeds the tally only the calls the screen would make, and compares count and bytes after every
 * step. Two further tests check that a relist picks up a finding's new size, and that byte totals
 * past INT64_MAX stop there.
 */
#include <gtest/gtest.h>

#include "review/findings_selection.h"
#include "screens/patrol/ticked_tally.h"

namespace varneth::test {
namespace {

using Finding = tessik::ReviewFinding;

// Builds a finding for a path with the given allocated size. The id joins the path and the size,
// so two findings of one folder with different sizes, such as "/r/cache" at 1000 and at 60, get
// distinct ids.
Finding at(const std::string& path, int64_t bytes) {
    Finding f;
    f.id = "id:" + path + ":" + std::to_string(bytes);
    f.url = tessik::FileUrl::fromPath(path, false);
    f.allocatedSize = bytes;
    return f;
}

// One step of what a user and a patrol do to the ticks and the list.
struct Step {
    // tick and untick act on the selection and then on the tally. relist replaces the listed
    // findings. clear empties both.
    enum class Op { tick, untick, relist, clear } op;
    std::vector<size_t> findings;  // indexes into the case's findings
};

TEST(TickedTally, KeptUpToDateAsTicksAndListChangeEqualsARecountAfterEveryStep) {
    using Op = Step::Op;
    const std::vector<Finding> all = {
        at("/r/cache", 1000),           // 0: a folder
        at("/r/cache/a.bin", 300),      // 1: inside 0
        at("/r/cache/deep/b.bin", 200), // 2: inside 0, two levels down
        at("/r/cache2", 50),            // 3: shares a prefix with 0 but is not inside it
        at("/r/cache/deep", 400),       // 4: inside 0, holds 2
        at("/", 7),                     // 5: the root holds everything
        at("/r/cache", 60),             // 6: a second finding of the same folder as 0
        at("/r/z.iso", 9000),           // 7: unrelated
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // Used to put every finding back on the list at once.
    const std::vector<size_t> everything = {0, 1, 2, 3, 4, 5, 6, 7};
    // Each case starts from a fresh selection and the full list. In the middle-folder case,
    // ticking 0, 4 and 2 counts only 0 (1000 bytes). Unticking 0 leaves 4 counting (400) while 2
    // stays hidden inside it. Unticking 4 then counts 2 (200).
    const std::vector<Case> cases = {
        {"tick and untick single files", {{Op::tick, {7}}, {Op::tick, {3}}, {Op::untick, {7}}, {Op::untick, {3}}}},
        {"a folder ticked after its contents hides them; unticked, they count again",
         {{Op::tick, {1, 2}}, {Op::tick, {0}}, {Op::untick, {0}}, {Op::untick, {1}}}},
        {"contents ticked after the folder never count", {{Op::tick, {0}}, {Op::tick, {1, 2, 4}}, {Op::untick, {4}}}},
        {"a middle folder: unticking the outer one leaves the inner folder counting, not its file",
         {{Op::tick, {0, 4, 2}}, {Op::untick, {0}}, {Op::untick, {4}}}},
        {"a sibling sharing a prefix is not inside", {{Op::tick, {0, 3}}, {Op::untick, {0}}}},
        {"the root holds every other path", {{Op::tick, {7, 1}}, {Op::tick, {5}}, {Op::untick, {5}}}},
        {"two findings of one folder: both count, contents stay hidden until both go",
         {{Op::tick, {0, 6, 1}}, {Op::untick, {0}}, {Op::untick, {6}}}},
        {"removal from the list drops the finding and uncovers what it held; back again it counts",
         {{Op::tick, {0, 1, 2, 7}}, {Op::relist, {1, 2, 3, 4, 5, 6, 7}}, {Op::relist, {1, 7}}, {Op::relist, everything}}},
        {"ticks of findings not listed wait for them",
         {{Op::relist, {7}}, {Op::tick, {0, 7}}, {Op::relist, {0, 1, 7}}}},
        {"select all in turns, then clear", {{Op::tick, {7, 5, 2}}, {Op::tick, {0, 1, 3, 4, 6}}, {Op::clear, {}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The lookup handed to the selection answers nullopt for every URL.
        tessik::FindingsSelection selection([](const tessik::FileUrl&) { return std::nullopt; });
        std::vector<Finding> listed = all;
        TickedTally tally;
        // Seeds the tally from the listed findings and the ticks, which are empty at this point.
        tally.reset(listed, selection.ids());
        // Matches by id, not by path, so the two "/r/cache" findings stay apart.
        auto isListed = [&](const Finding& f) {
            for (const Finding& l : listed)
                if (l.id == f.id) return true;
            return false;
        };
        for (size_t s = 0; s < c.steps.size(); ++s) {
            SCOPED_TRACE("step " + std::to_string(s));
            const Step& step = c.steps[s];
            switch (step.op) {
            case Op::tick:
                for (size_t i : step.findings) {
                    // Skips findings already ticked: toggle would untick them, and the tally would
                    // see a second add for one finding.
                    if (selection.ids().count(all[i].id)) continue;
                    selection.toggle(all[i].id);
                    // A ticked finding that is not listed goes only into the selection. A later
                    // relist has to count it, as the "wait for them" case checks.
                    if (isListed(all[i])) tally.add(all[i]);
                }
                break;
            case Op::untick:
                for (size_t i : step.findings) {
                    if (!selection.ids().count(all[i].id)) continue;
                    selection.toggle(all[i].id);
                    // remove is called whether or not the finding is listed, so the tally must
                    // take ids it does not hold.
                    tally.remove(all[i].id);
                }
                break;
            case Op::relist:
                listed.clear();
                for (size_t i : step.findings) listed.push_back(all[i]);
                // The current ticks go along so the tally can rebuild its totals over the new
                // list.
                tally.relist(listed, selection.ids());
                break;
            case Op::clear:
                selection.clear();
                tally.clear();
                break;
            }
            // The recount over the listed findings is the reference the incremental tally must
            // match.
            EXPECT_EQ(tally.count(), selection.selectedFindings(listed).size());
            EXPECT_EQ(tally.bytes(), selection.selectedBytes(listed));
        }
    }
}

TEST(TickedTally, AFindingChangedInTheNewListIsCountedWithItsNewSize) {
    Finding before = at("/r/a.bin", 100);
    // The copy keeps the id, so the relist sees the same finding at a new size.
    Finding after = before;
    after.allocatedSize = 900;
    tessik::FindingsSelection selection([](const tessik::FileUrl&) { return std::nullopt; });
    selection.toggle(before.id);
    TickedTally tally;
    tally.reset({before}, selection.ids());
    // ASSERT rather than EXPECT: if the starting total is wrong, the size change cannot be judged.
    ASSERT_EQ(tally.bytes(), 100);
    tally.relist({after}, selection.ids());
    EXPECT_EQ(tally.count(), 1u);
    EXPECT_EQ(tally.bytes(), 900);
}

TEST(TickedTally, TotalsPastTheLargestCountStopThere) {
    tessik::FindingsSelection selection([](const tessik::FileUrl&) { return std::nullopt; });
    // Two findings of INT64_MAX bytes each, so their true sum does not fit in int64_t.
    const std::vector<Finding> huge = {at("/a", INT64_MAX), at("/b", INT64_MAX)};
    TickedTally tally;
    for (const Finding& f : huge) {
        selection.toggle(f.id);
        tally.add(f);
    }
    // The recount's own answer is the reference here, not a literal.
    EXPECT_EQ(tally.bytes(), selection.selectedBytes(huge));
    tally.remove(huge[0].id);
    // One INT64_MAX finding is left. A total that stayed at INT64_MAX and then subtracted would
    // read 0, so this checks that removal still gives the sum of what remains.
    EXPECT_EQ(tally.bytes(), INT64_MAX);
}

}  // namespace
}  // namespace varneth::test
