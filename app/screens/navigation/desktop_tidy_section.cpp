/*
 * Builds the sidebar's Desktop tidy section: a grant offer made of one button and its caption, and
 * a tidy panel of two button-and-caption stacks. Their texts, symbols and enabled states come from
 * DesktopTidyPresenter on each refresh. A refresh runs at construction and whenever the model
 * reports a change to grants, realm reachability or Review Only. The grant button calls the grant
 * flow, and stash only asks SweepState for its confirmation. Sort starts the model's Desktop
 * organise plan; when the watcher finishes with a plan, the plan goes into SweepState and the
 * organise sheet is raised.
 */
#include "screens/navigation/desktop_tidy_section.h"

#include <QFutureWatcher>
#include <QLabel>
#include <QVBoxLayout>

#include "actions/organise_plan.h"
#include "foundation/file_url.h"
#include "model/app_model.h"
#include "model/file_actions.h"
#include "model/grant_flow.h"
#include "model/haptics.h"
#include "model/realm_reachability.h"
#include "screens/common/sweep_state.h"
#include "screens/navigation/desktop_tidy_section_presenter.h"
#include "screens/navigation/sidebar_style.h"
#include "ui/app_fonts.h"
#include "ui/kobbin_button.h"
#include "ui/look.h"
#include "ui/text_labels.h"

namespace varneth {

namespace {

// A plain, leading-aligned, wrapping button with an empty title; refresh gives it its text, symbol
// and enabled state.
KobbinButton* tidyButton(const QString& objectName, QWidget* parent) {
    auto* button = new KobbinButton(QString(), KobbinButton::Kind::plain, parent);
    button->setObjectName(objectName);
    button->setLeadingAligned(true);
    button->setWrapsTitle(true);
    return button;
}

// A caption-font label that stays empty until refresh fills it; applyLook sets its colour.
WrappedLabel* caption(const QString& objectName, QWidget* parent) {
    auto* label = new WrappedLabel(QString(), parent);
    label->setObjectName(objectName);
    label->setFont(TextStyle::caption());
    return label;
}

// A stack of buttons and captions, leading-aligned with spacing 6; the
// captions line up with the button titles.
QVBoxLayout* stack(QWidget* owner) {
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    return layout;
}

// The row's 8-pixel left and 4-pixel right margins inset the caption. The row layout is owned by
// the stack it is added to.
void addCaption(QVBoxLayout* layout, WrappedLabel* label) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(8, 0, 4, 0);
    row->addWidget(label);
    layout->addLayout(row);
}

}  // namespace

// The watcher is parented to the section, so Qt deletes it with the section.
DesktopTidySection::DesktopTidySection(AppModel& model, SweepState& window, QWidget* parent)
    : QWidget(parent),
      model_(model),
      window_(window),
      sortPlan_(new QFutureWatcher<std::optional<tessik::OrganisePlan>>(this)) {
    setObjectName(QStringLiteral("sidebar.desktopTidy"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    title_ = SidebarStyle::sectionTitle(QString(), this);
    title_->setObjectName(QStringLiteral("tidy.title"));
    layout->addWidget(title_);

    // The offer and the tidy panel are never shown together: refresh shows the offer only while
    // not granted and the panel only while granted.
    offer_ = new QWidget(this);
    auto* offer = stack(offer_);
    grantButton_ = tidyButton(QStringLiteral("tidy.grantButton"), offer_);
    grantCaption_ = caption(QStringLiteral("tidy.grantCaption"), offer_);
    offer->addWidget(grantButton_);
    addCaption(offer, grantCaption_);
    layout->addWidget(offer_);

    tidy_ = new QWidget(this);
    auto* tidy = new QVBoxLayout(tidy_);
    tidy->setContentsMargins(0, 0, 0, 0);
    // The two stacks sit 10 pixels apart, while inside each stack the spacing is 6.
    tidy->setSpacing(10);
    auto* stashStack = new QWidget(tidy_);
    auto* stash = stack(stashStack);
    stashButton_ = tidyButton(QStringLiteral("tidy.stashButton"), stashStack);
    stashCaption_ = caption(QStringLiteral("tidy.stashCaption"), stashStack);
    stash->addWidget(stashButton_);
    addCaption(stash, stashCaption_);
    auto* sortStack = new QWidget(tidy_);
    auto* sort = stack(sortStack);
    sortButton_ = tidyButton(QStringLiteral("tidy.sortButton"), sortStack);
    sortCaption_ = caption(QStringLiteral("tidy.sortCaption"), sortStack);
    sort->addWidget(sortButton_);
    addCaption(sort, sortCaption_);
    tidy->addWidget(stashStack);
    tidy->addWidget(sortStack);
    layout->addWidget(tidy_);

    connect(grantButton_, &QAbstractButton::clicked, this, [this] { model_.grantFlow().grantDesktop(); });
    connect(stashButton_, &QAbstractButton::clicked, this, &DesktopTidySection::stash);
    connect(sortButton_, &QAbstractButton::clicked, this, &DesktopTidySection::sort);
    // A cancelled future, or one that finished with no result, leaves the window as it is;
    // result() is read only after resultCount shows that there is one.
    connect(sortPlan_, &QFutureWatcherBase::finished, this, [this] {
        if (sortPlan_->isCanceled() || sortPlan_->future().resultCount() == 0) return;
        std::optional<tessik::OrganisePlan> plan = sortPlan_->result();
        // No plan (the Desktop can no longer be opened): nothing opens, nothing is said.
        if (!plan) return;
        // The plan is stored before the sheet is asked to show, so whatever reacts to showing
        // already finds it.
        window_.setOrganiseSheetPlan(std::move(plan));
        window_.setShowingOrganiseSheet(true);
    });
    // Only these three fields change what the section shows; any other model change is ignored, so
    // there is no needless refresh.
    connect(&model_, &AppModel::fieldChanged, this, [this](AppModel::Field field) {
        if (field == AppModel::Field::grants || field == AppModel::Field::realmReachability ||
            field == AppModel::Field::reviewOnlyMode)
            refresh();
    });
    // Only the captions' colours depend on the look, so a look change re-runs applyLook and not
    // refresh.
    followLook(this, [this](const Look&) { applyLook(); });
    // The first refresh fills the texts and hides the parts the current state excludes, all before
    // the window first shows.
    refresh();
}

namespace {

// A widget never hidden shows with its window. Showing it before then lays
// it out at once, at a size it does not have yet, and the window lays it out
// again when it shows: the first refresh of a section built with its window
// only hides what it must.
void showIf(QWidget* widget, bool shown) {
    // hide() sets WA_WState_ExplicitShowHide, so show() is called only for a widget that an
    // earlier refresh hid. For example, on a first refresh with the Desktop granted, the offer is
    // hidden and the tidy panel is left to show with the window.
    if (!shown)
        widget->hide();
    else if (widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide))
        widget->show();
}

}  // namespace

void DesktopTidySection::refresh() {
    // The grant only counts when a Desktop exists, and the presenter applies the same rule to
    // `granted`.
    const bool hasDesktop = model_.realmReachability().desktop.has_value();
    const DesktopTidyState state =
        DesktopTidyPresenter::present(hasDesktop, hasDesktop && model_.grantedDesktopURL().has_value(),
                                      model_.reviewOnlyMode());
    // The whole section is hidden when there is no Desktop, e.g. when the desktop folder is the
    // home folder.
    showIf(this, state.shown);
    title_->setText(state.title);
    showIf(offer_, !state.granted);
    showIf(tidy_, state.granted);
    // All three pairs are filled on every refresh, including the hidden ones, so a pair already
    // reads right when a later refresh shows it.
    const auto apply = [](KobbinButton* button, WrappedLabel* label, const DesktopTidyAction& action) {
        button->setText(action.title);
        button->setSymbol(action.symbol);
        button->setEnabled(action.enabled);
        label->setText(action.caption);
    };
    apply(grantButton_, grantCaption_, state.grant);
    apply(stashButton_, stashCaption_, state.stash);
    apply(sortButton_, sortCaption_, state.sort);
}

void DesktopTidySection::applyLook() {
    // Only the captions are recoloured, to ink at 64%; the title and buttons are left to their own
    // look handling.
    const Look look = currentLook();
    for (WrappedLabel* label : {grantCaption_, stashCaption_, sortCaption_})
        label->setColor(look.color(PaletteColor::ink, 0.64));
}

void DesktopTidySection::stash() {
    // Stash moves nothing here: after the haptic it only raises the window's confirmation, and the
    // window runs the move.
    model_.platform().haptics->perform(Haptics::Pattern::generic);
    window_.setShowingStashConfirmation(true);
}

void DesktopTidySection::sort() {
    model_.platform().haptics->perform(Haptics::Pattern::generic);
    // A second click before the plan arrives makes the watcher follow the new future, and the
    // finished handler then acts on that one.
    sortPlan_->setFuture(model_.fileActions().desktopOrganisePlan());
}

}  // namespace varneth
