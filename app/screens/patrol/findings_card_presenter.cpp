/*
 * Turns findings, the card's choices and ticks into plain view structs of texts and flags, which
 * the card and its rows then draw. reasonLook gives each reason the title, symbol and tint shared
 * by the row chips and the filter menu. The card's two present forms end in the same view: one
 * first builds a tally from the selection's ids, the other takes the tally the card keeps. The
 * row's present combines one finding with Review Only, its tick, its item state and whether its
 * why is open.
 */
#include "screens/patrol/findings_card_presenter.h"

#include "foundation/byte_format.h"
#include "review/finding_copy.h"

namespace varneth {

namespace {

// Formats a byte count with tessik::ByteFormat and converts the result to a QString.
QString bytes(int64_t count) { return QString::fromStdString(tessik::ByteFormat::string(count)); }

}  // namespace

ReasonLook reasonLook(tessik::ReviewFinding::Reason reason) {
    switch (reason) {
    case tessik::ReviewFinding::Reason::rapidGrowth:
        return {QStringLiteral("Grew quickly"), Symbol::chartLineUptrendXyaxisCircleFill,
                PaletteColor::red};
    case tessik::ReviewFinding::Reason::duplicateDownload:
        return {QStringLiteral("Likely duplicate"), Symbol::docOnDocFill, PaletteColor::blue};
    case tessik::ReviewFinding::Reason::oldInstaller:
        return {QStringLiteral("Old installer"), Symbol::shippingboxFill, PaletteColor::yellow};
    // This case breaks to the return after the switch, so it shares "Known cache" with any value
    // no case matches.
    case tessik::ReviewFinding::Reason::regenerableCache:
        break;
    }
    return {QStringLiteral("Known cache"), Symbol::arrowTriangle2CirclepathCircleFill,
            PaletteColor::fern};
}

namespace FindingsCardPresenter {

FindingsCardView present(const std::vector<tessik::ReviewFinding>& findings, size_t presentedCount,
                         bool reviewOnly, const FindingsCardChoices& choices,
                         const tessik::FindingsSelection& selection) {
    // Builds a fresh tally from all findings and the selection's ids on every call, rather than
    // using one kept up to date.
    TickedTally ticked;
    ticked.reset(findings, selection.ids());
    return present(!findings.empty(), presentedCount, reviewOnly, choices, ticked);
}

FindingsCardView present(bool anyFindings, size_t presentedCount, bool reviewOnly, const FindingsCardChoices& choices,
                         const TickedTally& ticked) {
    FindingsCardView view;
    view.title = QStringLiteral("Worth a look");
    view.subtitle = QStringLiteral("Suggestions, not verdicts. Varneth shows its evidence and waits for you.");
    // Controls follow whether any finding exists, the list and empty note follow what is listed:
    // with 5 findings filtered down to 0, the controls stay while the empty note replaces the
    // list.
    view.controlsShown = anyFindings;
    view.sortTitles = {QStringLiteral("Size"), QStringLiteral("Name"), QStringLiteral("Kind")};
    // The sort's value indexes sortTitles, so its order must match Size, Name, Kind.
    view.sortIndex = int(tessik::FindingsSort::Value(choices.sort));
    view.filterTitle = choices.reasonFilter ? reasonLook(*choices.reasonFilter).title : QStringLiteral("All kinds");
    view.filterSymbol = Symbol::line3HorizontalDecreaseCircle;
    // "All kinds" takes item 0, so the reason at position k of allCases is item k+1.
    view.filterItems << QStringLiteral("All kinds");
    for (tessik::ReviewFinding::Reason reason : tessik::ReviewFinding::Reason::allCases())
        view.filterItems << reasonLook(reason).title;
    view.selectAllTitle = QStringLiteral("Select all");
    view.selectAllEnabled = presentedCount > 0;
    view.selectKindTitle = QStringLiteral("Select all of this kind");
    view.selectKindEnabled = choices.reasonFilter.has_value();
    view.clearTitle = QStringLiteral("Clear selection");
    view.emptyShown = presentedCount == 0;
    view.emptyText = QStringLiteral("Nothing meets the current review rules.");
    view.emptySymbol = Symbol::sparkles;
    view.listShown = presentedCount > 0;

    view.tickedCount = ticked.count();
    view.tickedBytes = ticked.bytes();
    // With 3 ticked the bar reads "3 selected · " plus the formatted bytes, and the button reads
    // "Move 3 to Trash…"; with none the bar is hidden.
    view.batchBarShown = view.tickedCount > 0;
    view.batchSummary = QString::number(view.tickedCount) + QStringLiteral(" selected \u00b7 ") + bytes(view.tickedBytes);
    view.batchButtonTitle = QStringLiteral("Move ") + QString::number(view.tickedCount) + QStringLiteral(" to Trash\u2026");
    // Review Only disables the batch button and offers the unlock in its place.
    view.batchButtonEnabled = !reviewOnly;
    view.unlockShown = reviewOnly;
    view.unlockTitle = QStringLiteral("Enable Trash actions\u2026");
    return view;
}

}  // namespace FindingsCardPresenter

namespace FindingRowPresenter {

FindingRowView present(const tessik::ReviewFinding& finding, bool reviewOnly, bool selected, ItemState state,
                       bool showingWhy) {
    FindingRowView row;
    row.name = QString::fromStdString(finding.url.lastPathComponent());
    row.checkboxLabel = QStringLiteral("Select ") + row.name;
    row.explanation = QString::fromStdString(finding.explanation);
    row.size = bytes(finding.allocatedSize);
    row.reason = reasonLook(finding.reason);
    row.selected = selected;
    // Any state other than there and gone leaves both flags false.
    row.exists = state == ItemState::there;
    row.gone = state == ItemState::gone;
    row.showingWhy = showingWhy;
    row.whyTitle = showingWhy ? QStringLiteral("Hide why") : QStringLiteral("Why the Kobbin flagged this");
    row.evidence = QString::fromStdString(tessik::FindingCopy::explanation(finding.reason, finding.url.path()));
    row.confidence = QString::fromStdString(tessik::FindingCopy::confidenceNote(finding.confidence));
    row.revealTitle = QStringLiteral("Reveal");
    // Under Review Only the Trash button is retitled, disabled and not marked destructive.
    row.trashTitle = reviewOnly ? QStringLiteral("Review Only") : QStringLiteral("Move to Trash");
    row.trashEnabled = !reviewOnly;
    row.trashDestructive = !reviewOnly;
    row.goneNote = QStringLiteral("Already gone \u2014 next patrol will forget it");
    return row;
}

}  // namespace FindingRowPresenter

}  // namespace varneth
