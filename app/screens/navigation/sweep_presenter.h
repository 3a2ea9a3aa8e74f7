#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

#include <QString>
#include <QStringList>

#include "foundation/file_url.h"
#include "model/dialog_presenter.h"
#include "screens/common/detail_page.h"
#include "screens/common/walkthrough_setting.h"
#include "ui/symbol.h"

namespace varneth {

// What the detail column shows.
enum class PageKind { welcome, territories, patrol, browse };

// The header bar over the detail column.
struct SweepHeader {
    QString title;
    QString tagline;
    bool showsPagePicker = false;
    QString pickerLabel;         // the picker's accessible name
    QStringList pickerSegments;  // one per DetailPage, in case order
    int pickerIndex = 0;
    QString helpTitle;
    Symbol helpSymbol{};
};

// The main window's rules: which page shows, what the header reads and what
// the Desktop stash confirmation says. Pure; GUI-free.
struct SweepPresenter {
    // No realm granted: welcome; granted but none active: territories; else
    // the picked page.
    static PageKind pageKind(bool hasActiveRealm, size_t grantCount, DetailPage page);
    // The page's identity: the active realm's path, or "territories" while none
    // is active. A new identity brings a new page in with the transition.
    static QString pageIdentity(const std::optional<tessik::FileUrl>& activeRoot);
    static SweepHeader header(bool hasActiveRealm, DetailPage page);

    // The root came on screen: the walkthrough opens unless it was seen (a
    // stored value that is not a Boolean counts as not seen), and territories
    // load while no realm is active.
    static bool opensWalkthroughOnAppear(std::optional<bool> hasSeenWalkthrough);
    static bool loadsTerritoriesOnAppear(bool hasActiveRealm);

    // "The Kobbin will move all 12 items into one folder:\n🗂 NAME\n\n..."; 0
    // and "Desktop Hoard" when the model gives nothing.
    static QString stashConfirmationMessage(std::optional<int> stashableCount, const std::optional<QString>& hoardName);
    // Title "Tidy my Desktop"; "Stash it all" (index 0) and "Cancel" (index 1).
    static DialogRequest stashConfirmation(std::optional<int> stashableCount, const std::optional<QString>& hoardName);
    static constexpr int stashConfirmButton = 0;

    // The stored setting the walkthrough's dismissal writes.
    static constexpr const char* hasSeenWalkthroughKey = kHasSeenWalkthroughKey;
};

}  // namespace varneth
