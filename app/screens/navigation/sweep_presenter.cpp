/*
 * Pure rules for the main window: which page the detail column shows, the page identity that
 * drives the transition, the header's texts and picker, what happens when the root appears, and
 * the Desktop stash confirmation. Each function reads only its arguments and returns plain values
 * for the window to apply.
 */
#include "screens/navigation/sweep_presenter.h"
#include "model/counted_text.h"

namespace varneth {

// Example: no active realm with 0 grants gives welcome, and with 3 grants gives territories; an
// active realm gives browse on the browse page and patrol on any other page.
PageKind SweepPresenter::pageKind(bool hasActiveRealm, size_t grantCount, DetailPage page) {
    if (!hasActiveRealm) return grantCount == 0 ? PageKind::welcome : PageKind::territories;
    return page == DetailPage::browse ? PageKind::browse : PageKind::patrol;
}

QString SweepPresenter::pageIdentity(const std::optional<tessik::FileUrl>& activeRoot) {
    if (!activeRoot) return QStringLiteral("territories");
    return QString::fromStdString(activeRoot->path());
}

SweepHeader SweepPresenter::header(bool hasActiveRealm, DetailPage page) {
    SweepHeader header;
    header.title = QStringLiteral("VARNETH");
    header.tagline = QStringLiteral("Carry on being you. The Kobbin has your back.");
    header.showsPagePicker = hasActiveRealm;
    header.pickerLabel = QStringLiteral("View");
    for (const DetailPage p : DetailPage::allCases()) header.pickerSegments << p.rawValue();
    // The index is 1 for browse and 0 otherwise, which lines up with the segments only while
    // browse is the second of DetailPage's cases.
    header.pickerIndex = page == DetailPage::browse ? 1 : 0;
    header.helpTitle = QStringLiteral("How the Kobbin works");
    header.helpSymbol = Symbol::questionmarkCircle;
    return header;
}

bool SweepPresenter::opensWalkthroughOnAppear(std::optional<bool> hasSeenWalkthrough) {
    // An unset value counts as not seen, so the walkthrough opens until a stored true says
    // otherwise.
    return !hasSeenWalkthrough.value_or(false);
}

bool SweepPresenter::loadsTerritoriesOnAppear(bool hasActiveRealm) { return !hasActiveRealm; }

QString SweepPresenter::stashConfirmationMessage(std::optional<int> stashableCount,
                                                 const std::optional<QString>& hoardName) {
    // Composed from literal pieces; the count without digit grouping.
    return QStringLiteral("The Kobbin will move all ") + countedText(stashableCount.value_or(0), QStringLiteral("item"), QStringLiteral("items")) +
           QStringLiteral(" into one folder:\n\U0001F5C2 ") + hoardName.value_or(QStringLiteral("Desktop Hoard")) +
           QStringLiteral("\n\nNothing is deleted, nothing is sorted, nothing leaves your Desktop folder.\n"
                          "One click puts everything back exactly where it was.");
}

DialogRequest SweepPresenter::stashConfirmation(std::optional<int> stashableCount,
                                                const std::optional<QString>& hoardName) {
    DialogRequest request;
    request.title = QStringLiteral("Tidy my Desktop");
    request.message = stashConfirmationMessage(stashableCount, hoardName);
    // The order matters: stashConfirmButton names index 0 as the accepting button.
    request.buttons = {{QStringLiteral("Stash it all"), DialogRequest::Role::accept},
                       {QStringLiteral("Cancel"), DialogRequest::Role::cancel}};
    return request;
}

}  // namespace varneth
