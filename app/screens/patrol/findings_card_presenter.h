#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

#include "model/realm_item_looks.h"
#include "review/findings_selection.h"
#include "review/findings_sort.h"
#include "review/review_finding.h"
#include "screens/patrol/ticked_tally.h"
#include "ui/app_palette.h"
#include "ui/symbol.h"

namespace varneth {

// How a reason is shown: in the row's icon and chip and in the filter menu.
struct ReasonLook {
    QString title;
    Symbol symbol{};
    PaletteColor tint = PaletteColor::fern;
};
ReasonLook reasonLook(tessik::ReviewFinding::Reason reason);

// The card's transient choices; they last as long as the page.
struct FindingsCardChoices {
    tessik::FindingsSort sort = tessik::FindingsSort::size;
    std::optional<tessik::ReviewFinding::Reason> reasonFilter;
};

struct FindingsCardView {
    QString title;
    QString subtitle;
    bool controlsShown = false;
    QStringList sortTitles;
    int sortIndex = 0;
    QString filterTitle;
    Symbol filterSymbol{};
    // "All kinds", then one per reason in declaration order.
    QStringList filterItems;
    QString selectAllTitle;
    bool selectAllEnabled = false;
    QString selectKindTitle;
    bool selectKindEnabled = false;
    QString clearTitle;
    bool emptyShown = false;
    QString emptyText;
    Symbol emptySymbol{};
    bool listShown = false;
    // The ticked findings still listed: what the bar and the batch dialog count.
    size_t tickedCount = 0;
    int64_t tickedBytes = 0;
    bool batchBarShown = false;
    QString batchSummary;
    QString batchButtonTitle;
    bool batchButtonEnabled = false;
    bool unlockShown = false;
    QString unlockTitle;
};

namespace FindingsCardPresenter {

// `presentedCount` is the number of findings the sort and filter leave listed.
FindingsCardView present(const std::vector<tessik::ReviewFinding>& findings, size_t presentedCount,
                         bool reviewOnly, const FindingsCardChoices& choices,
                         const tessik::FindingsSelection& selection);
// The same from a tally the card keeps up to date as ticks change.
FindingsCardView present(bool anyFindings, size_t presentedCount, bool reviewOnly, const FindingsCardChoices& choices,
                         const TickedTally& ticked);

}  // namespace FindingsCardPresenter

struct FindingRowView {
    QString name;
    QString checkboxLabel;
    QString explanation;
    QString size;
    ReasonLook reason;
    bool selected = false;
    // Its item stands in the realm: "Reveal" and the Trash button are offered.
    bool exists = true;
    // Its item is known to be gone: the row says so in their place. An item
    // that could not be looked at, or a realm whose folder could not be held,
    // offers neither the buttons nor that note.
    bool gone = false;
    QString whyTitle;
    bool showingWhy = false;
    QString evidence;
    QString confidence;
    QString revealTitle;
    QString trashTitle;
    bool trashEnabled = false;
    bool trashDestructive = false;
    QString goneNote;
};

namespace FindingRowPresenter {

FindingRowView present(const tessik::ReviewFinding& finding, bool reviewOnly, bool selected, ItemState state,
                       bool showingWhy);

}  // namespace FindingRowPresenter

}  // namespace varneth
