#pragma once

#include <array>

#include <QString>

namespace varneth {

// One page of the first-run walkthrough.
struct WalkthroughPage {
    QString image;  // artwork name
    QString heading;
    QString body;
};

// What the walkthrough sheet shows on one page.
struct WalkthroughState {
    WalkthroughPage page;
    int pageIndex = 0;
    int dotCount = 0;
    // Absent on the last page, where the forward button ends the walkthrough.
    bool showsSkip = true;
    QString skipTitle;
    QString forwardTitle;  // "Next", or "Off you go" on the last page
    bool forwardDismisses = false;
};

struct WalkthroughPresenter {
    static constexpr int pageCount = 5;
    static const std::array<WalkthroughPage, pageCount>& pages();
    // `index` is clamped into the pages.
    static WalkthroughState present(int index);
    // The page the forward button shows next; the last page stays the last.
    static int next(int index);
};

}  // namespace varneth
