/*
 * Keeps the five walkthrough pages in one table and turns a page index into everything the
 * walkthrough sheet shows for it: the page's art and texts, the dot count, and the titles and
 * roles of its two buttons. `present` clamps any index into the pages, so an out-of-range index
 * shows the first or last page instead of failing. `next` steps forward one page and stops on the
 * last. Only the last page hides Skip and makes the forward button dismiss the sheet.
 */
#include "screens/navigation/walkthrough_presenter.h"

#include <algorithm>

namespace varneth {

// A function-local static, built on the first call; the returned reference stays valid for the
// rest of the program.
const std::array<WalkthroughPage, WalkthroughPresenter::pageCount>& WalkthroughPresenter::pages() {
    static const std::array<WalkthroughPage, pageCount> pages{{
        {QStringLiteral("KobbinStateMap"), QStringLiteral("Choose a realm."),
         QStringLiteral("Point the Kobbin at a folder or disk. It maps what's there \u2014 names, sizes, dates. Never "
                        "the contents of your files.")},
        {QStringLiteral("KobbinStateReport"), QStringLiteral("Day one already helps."),
         QStringLiteral("The first patrol already finds real space to take back \u2014 duplicate downloads, finished "
                        "installers, caches apps rebuild on their own. You don't need to organise anything.")},
        {QStringLiteral("KobbinStatePatrol"), QStringLiteral("Then the Kobbin remembers."),
         QStringLiteral("Patrol again whenever you like. The Kobbin tells you what changed and why it flagged what it "
                        "flagged. Evidence, not verdicts.")},
        {QStringLiteral("KobbinStateCelebrate"), QStringLiteral("You stay in charge."),
         QStringLiteral("Review Only is on until you say otherwise. Nothing is ever deleted \u2014 the most the Kobbin "
                        "can do is move things to the system Trash, one confirmation at a time.")},
        {QStringLiteral("KobbinStateAttack"), QStringLiteral("Make it yours."),
         QStringLiteral("Click a realm's shield to repaint it \u2014 shape, colours, even a creature face if you want "
                        "one. And when a realm gets cluttered, Organise can sort loose files into folders for you, no "
                        "typing required.")},
    }};
    return pages;
}

WalkthroughState WalkthroughPresenter::present(int index) {
    // For example, present(-3) shows page 0 and present(9) shows page 4, the last page, where Skip
    // is hidden and the forward button dismisses.
    index = std::clamp(index, 0, pageCount - 1);
    const bool last = index == pageCount - 1;
    WalkthroughState state;
    state.page = pages()[size_t(index)];
    state.pageIndex = index;
    state.dotCount = pageCount;
    state.showsSkip = !last;
    state.skipTitle = QStringLiteral("Skip");
    state.forwardTitle = last ? QStringLiteral("Off you go") : QStringLiteral("Next");
    state.forwardDismisses = last;
    return state;
}

// Clamped, so next(4) stays on 4 and next(-5) gives 0, because -4 is clamped up to the first page.
int WalkthroughPresenter::next(int index) { return std::clamp(index + 1, 0, pageCount - 1); }

}  // namespace varneth
