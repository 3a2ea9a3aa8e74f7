/*
 * Setters for the main window's presentation state. Each one stores the value and emits its change
 * signal, and all but the plan setter return early when the value is unchanged. This way repeated
 * sets with the same value cause no extra updates in listeners.
 */
#include "screens/common/sweep_state.h"

namespace varneth {

void SweepState::setPage(DetailPage page) {
    if (page_ == page) return;
    page_ = page;
    Q_EMIT pageChanged();
}

void SweepState::setSelection(Selection selection) {
    if (selection_ == selection) return;
    selection_ = std::move(selection);
    Q_EMIT selectionChanged();
}

void SweepState::setShowingWalkthrough(bool showing) {
    if (showingWalkthrough_ == showing) return;
    showingWalkthrough_ = showing;
    Q_EMIT showingWalkthroughChanged();
}

void SweepState::setShowingStashConfirmation(bool showing) {
    if (showingStashConfirmation_ == showing) return;
    showingStashConfirmation_ = showing;
    Q_EMIT showingStashConfirmationChanged();
}

// No equality check here: every call emits, even with the same plan or nullopt.
void SweepState::setOrganiseSheetPlan(std::optional<tessik::OrganisePlan> plan) {
    organiseSheetPlan_ = std::move(plan);
    Q_EMIT organiseSheetPlanChanged();
}

void SweepState::setShowingOrganiseSheet(bool showing) {
    if (showingOrganiseSheet_ == showing) return;
    showingOrganiseSheet_ = showing;
    Q_EMIT showingOrganiseSheetChanged();
}

}  // namespace varneth
