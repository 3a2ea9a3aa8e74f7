#pragma once

#include <optional>

#include <QWidget>

#include "actions/organise_plan.h"
#include "model/app_model.h"

template <typename T>
class QFutureWatcher;
class QLabel;

namespace varneth {

class KobbinButton;
class SweepState;
class WrappedLabel;

// The sidebar's "Tidy my Desktop" section. It runs neither tidy-up itself:
// "Stash it all" asks the main window for the stash confirmation, "Sort into
// folders" hands the Desktop's plan to the main window's organise sheet.
// Listens to the grants, whether the Desktop opens (the model's look at the
// folders, asked again by the sidebar when the window comes back) and Review
// Only. GUI thread.
class DesktopTidySection : public QWidget {
    Q_OBJECT
public:
    DesktopTidySection(AppModel& model, SweepState& window, QWidget* parent = nullptr);

    void refresh();

private:
    void applyLook();
    void stash();
    void sort();

    AppModel& model_;
    SweepState& window_;
    QLabel* title_;
    QWidget* offer_;
    KobbinButton* grantButton_;
    WrappedLabel* grantCaption_;
    QWidget* tidy_;
    KobbinButton* stashButton_;
    WrappedLabel* stashCaption_;
    KobbinButton* sortButton_;
    WrappedLabel* sortCaption_;
    QFutureWatcher<std::optional<tessik::OrganisePlan>>* sortPlan_;
};

}  // namespace varneth
