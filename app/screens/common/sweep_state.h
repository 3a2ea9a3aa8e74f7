#pragma once

#include <optional>
#include <unordered_set>

#include <QObject>

#include "actions/organise_plan.h"
#include "foundation/file_url.h"
#include "screens/common/detail_page.h"

namespace varneth {

// The main window's own presentation state. It outlives the window's content
// (which is rebuilt on a palette change), and the screens inside only set it:
// the Desktop tidy section asks for the stash confirmation or the organise
// sheet, the patrol page for the organise sheet, the browse table keeps its
// selection here. The main window presents what the flags ask for and clears
// each flag when its dialog closes. GUI thread.
class SweepState : public QObject {
    Q_OBJECT
public:
    using Selection = std::unordered_set<tessik::FileUrl, tessik::FileUrlHash>;

    explicit SweepState(QObject* parent = nullptr) : QObject(parent) {}

    // The page shown for an active realm; it stays when the realm changes.
    DetailPage page() const { return page_; }
    void setPage(DetailPage page);

    // The browse table's selection; it survives changes of realm and page.
    const Selection& selection() const { return selection_; }
    void setSelection(Selection selection);

    bool showingWalkthrough() const { return showingWalkthrough_; }
    void setShowingWalkthrough(bool showing);

    bool showingStashConfirmation() const { return showingStashConfirmation_; }
    void setShowingStashConfirmation(bool showing);

    // Set the plan first, then the flag: the sheet shows the plan set when
    // the flag turns true. The plan is kept after the sheet closes.
    const std::optional<tessik::OrganisePlan>& organiseSheetPlan() const { return organiseSheetPlan_; }
    void setOrganiseSheetPlan(std::optional<tessik::OrganisePlan> plan);
    bool showingOrganiseSheet() const { return showingOrganiseSheet_; }
    void setShowingOrganiseSheet(bool showing);

Q_SIGNALS:
    void pageChanged();
    void selectionChanged();
    void showingWalkthroughChanged();
    void showingStashConfirmationChanged();
    void organiseSheetPlanChanged();
    void showingOrganiseSheetChanged();

private:
    DetailPage page_ = DetailPage::patrol;
    Selection selection_;
    bool showingWalkthrough_ = false;
    bool showingStashConfirmation_ = false;
    bool showingOrganiseSheet_ = false;
    std::optional<tessik::OrganisePlan> organiseSheetPlan_;
};

}  // namespace varneth
