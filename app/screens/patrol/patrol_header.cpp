/*
 * Builds the patrol page's header card: a shield button, a column of titles and a stack of patrol
 * controls, laid out in one row. The constructor builds the three parts, wires the buttons and the
 * organise-plan watcher, subscribes to model fields and the look, then refreshes once. Each
 * refresh gathers model state into a HeaderInput and asks PatrolPresenter for texts and flags. It
 * pushes them into the widgets, toggling which of the three control forms shows, and then calls
 * arrange. arrange moves the controls beside or below the name to suit the width. Organise starts
 * an asynchronous plan, and the watcher opens the organise sheet only when a plan arrives.
 */
#include "screens/patrol/patrol_header.h"

#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

#include "actions/organise_plan.h"
#include "foundation/file_url.h"
#include "model/app_model.h"
#include "model/file_actions.h"
#include "model/haptics.h"
#include "model/patrol_runs.h"
#include "realms/realm_identity_store.h"
#include "review/patrol_progress.h"
#include "screens/common/scene_context.h"
#include "screens/common/sweep_state.h"
#include "screens/patrol/patrol_page_presenter.h"
#include "screens/patrol/realm_map_backdrop.h"
#include "screens/patrol/review_only_switch.h"
#include "screens/patrol/shield_editor.h"
#include "snapshots/scan_snapshot.h"
#include "ui/app_fonts.h"
#include "ui/focus_ring.h"
#include "ui/kobbin_button.h"
#include "ui/look.h"
#include "ui/patrol_section.h"
#include "ui/shield_colours.h"
#include "ui/shield_view.h"
#include "ui/symbol_label_view.h"
#include "ui/text_labels.h"

namespace varneth {

namespace {

// The most of its width a realm's name keeps when the header runs short.
constexpr int kNameRoom = 260;

// The ink of what is said beside the realm's name and the controls.
constexpr LookColour secondary{PaletteColor::ink, 0.64};

// Reads activeRootURL twice and yields an empty string when there is no active root, so callers
// can use the result without a null check.
std::string activePath(const AppModel& model) {
    return model.activeRootURL() ? model.activeRootURL()->path() : std::string();
}

// Holds a control and carries its help text: a disabled control shows no tool tip itself.
QWidget* helpHolder(QWidget* control, QWidget* parent) {
    // Zero margins and spacing keep the holder the control's own size, so wrapping changes no
    // layout. The control is reparented into the holder, which is why callers create it without a
    // parent.
    auto* holder = new QWidget(parent);
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    control->setParent(holder);
    layout->addWidget(control);
    return holder;
}

}  // namespace

ShieldButton::ShieldButton(QWidget* parent) : QAbstractButton(parent) {
    // The backdrop fills the 104 px square; the shield is inset 10 px on each side, so 10 + 84 +
    // 10 = 104.
    setFixedSize(104, 104);
    setCursor(Qt::PointingHandCursor);
    // Starts from a default identity; the header's refresh supplies the real one through
    // setIdentity.
    const tessik::RealmIdentity none{};
    backdrop_ = new RealmMapBackdropView(none, this);
    backdrop_->setGeometry(0, 0, 104, 104);
    shield_ = new RealmShieldView(none, currentShieldColours(), this);
    // The lambda captures the shield pointer rather than this, and recolours the shield on every
    // look change.
    followLook(shield_, [shield = shield_](const Look& look) { shield->setColours(shieldColours(look)); });
    shield_->setGeometry(10, 10, 84, 84);
    // Clicks pass through the shield to the button itself. The button's paintEvent is empty, so
    // only its children draw.
    shield_->setAttribute(Qt::WA_TransparentForMouseEvents);
    FocusRing::attachOverlay(this, 12);
}

// Only the backdrop takes the ring colour; the shield takes just the identity, its colours coming
// from the look.
void ShieldButton::setIdentity(const tessik::RealmIdentity& identity, const QColor& ring) {
    backdrop_->setIdentity(identity);
    backdrop_->setRingColor(ring);
    shield_->setIdentity(identity);
}

// Order matters: connectControls needs every button built, and followModel's subscriptions must
// exist before the first refresh fills the widgets. The plan watcher is parented to the header,
// which owns it.
PatrolHeader::PatrolHeader(const PageContext& context, QWidget* parent)
    : KobbinCard(16, parent),
      scene_(context.scene),
      context_(context),
      model_(context.scene.model),
      organisePlan_(new QFutureWatcher<std::optional<tessik::OrganisePlan>>(this)) {
    setObjectName(QStringLiteral("patrol.header"));
    body_ = new QWidget(this);
    row_ = new QHBoxLayout(body_);
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(18);
    contentLayout()->addWidget(body_);
    // Only the titles get a stretch factor (1), so they absorb spare width while the shield and
    // controls keep their size hints.
    row_->addWidget(buildShieldButton(), 0, Qt::AlignVCenter);
    row_->addWidget(buildTitles(), 1, Qt::AlignVCenter);
    row_->addWidget(buildControls(), 0, Qt::AlignVCenter);
    connectControls();
    followModel();
    refresh();
}

QWidget* PatrolHeader::buildShieldButton() {
    shieldButton_ = new ShieldButton(body_);
    shieldButton_->setObjectName(QStringLiteral("patrol.header.shieldButton"));
    return shieldButton_;
}

QWidget* PatrolHeader::buildTitles() {
    auto* titles = new QWidget(body_);
    auto* titleStack = new QVBoxLayout(titles);
    titleStack_ = titleStack;
    titleStack->setContentsMargins(0, 0, 0, 0);
    titleStack->setSpacing(5);
    QFont eyebrowFont = TextStyle::weighted(TextStyle::caption(), QFont::Black);
    eyebrowFont.setLetterSpacing(QFont::AbsoluteSpacing, 1.6);
    eyebrow_ = plainLabel(QString(), eyebrowFont, LookColour{PaletteColor::fernDark}, titles);
    eyebrow_->setObjectName(QStringLiteral("patrol.header.eyebrow"));
    name_ = new ElidedLabel(QString(), titles);
    name_->setObjectName(QStringLiteral("patrol.header.name"));
    name_->setFont(AppFonts::font(29, QFont::Black, AppFonts::Design::rounded));
    setLabelColor(name_, LookColour{PaletteColor::ink});
    // Wraps rather than being cut when the header is narrow.
    date_ = new WrappedLabel(QString(), titles);
    date_->setFont(TextStyle::body());
    followColour(date_, secondary);
    date_->setObjectName(QStringLiteral("patrol.header.date"));
    titleStack->addWidget(eyebrow_);
    titleStack->addWidget(name_);
    titleStack->addWidget(date_);
    titles->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The same 120 px floor as arrange's std::max(120, controls), so the titles column never
    // shrinks below what the body's minimum allows for.
    titles->setMinimumWidth(120);
    return titles;
}

QWidget* PatrolHeader::buildControls() {
    auto* controls = new QWidget(body_);
    controls_ = controls;
    controls->setObjectName(QStringLiteral("patrol.header.controls"));
    auto* stack = new QVBoxLayout(controls);
    controlsStack_ = stack;
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(6);
    // All three control forms are built once and stay in the stack; refresh only switches their
    // visibility.
    addPatrollingHere(stack);
    addPatrollingElsewhere(stack);
    addIdleButtons(stack);
    return controls;
}

void PatrolHeader::addPatrollingHere(QVBoxLayout* stack) {
    here_ = new QWidget(controls_);
    auto* hereRow = new QHBoxLayout(here_);
    hereRow->setContentsMargins(0, 0, 0, 0);
    hereRow->setSpacing(6);
    busy_ = new BusyIndicator(here_);
    patrolling_ = plainLabel(QString(), TextStyle::body(), LookColour{PaletteColor::ink}, here_);
    patrolling_->setObjectName(QStringLiteral("patrol.header.patrolling"));
    hereRow->addWidget(busy_);
    hereRow->addWidget(patrolling_);
    stack->addWidget(here_, 0, Qt::AlignRight);
    progress_ = new ElidedLabel(QString(), controls_);
    progress_->setObjectName(QStringLiteral("patrol.header.progress"));
    progress_->setFont(TextStyle::caption());
    setLabelColor(progress_, secondary);
    // The line asks for its whole width (an elided label asks for none, which
    // left it the width of the Stop button); past the limit a deep folder
    // shortens in the middle instead of pushing the realm's name aside.
    progress_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    progress_->setMaximumWidth(380);
    progress_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    stack->addWidget(progress_, 0, Qt::AlignRight);
    stop_ = new KobbinButton(QString(), KobbinButton::Kind::bordered, controls_);
    stop_->setObjectName(QStringLiteral("patrol.header.stopButton"));
    stack->addWidget(stop_, 0, Qt::AlignRight);
}

void PatrolHeader::addPatrollingElsewhere(QVBoxLayout* stack) {
    elsewhere_ = new SymbolLabelView(QString(), Symbol::figureHiking, controls_);
    elsewhere_->setObjectName(QStringLiteral("patrol.header.elsewhere"));
    setLabelColor(elsewhere_, secondary);
    setLabelColor(elsewhere_->textLabel(), secondary);
    stack->addWidget(elsewhere_, 0, Qt::AlignRight);
}

void PatrolHeader::addIdleButtons(QVBoxLayout* stack) {
    buttons_ = new QWidget(controls_);
    auto* buttonRow = new QHBoxLayout(buttons_);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    buttonRow->setSpacing(10);
    // Created without a parent, because helpHolder reparents it into its holder.
    organise_ = new KobbinButton(QString(), KobbinButton::Kind::bordered);
    organise_->setObjectName(QStringLiteral("patrol.header.organiseButton"));
    organiseHolder_ = helpHolder(organise_, buttons_);
    organiseHolder_->setObjectName(QStringLiteral("patrol.header.organiseHelp"));
    patrol_ = new KobbinButton(QString(), KobbinButton::Kind::primary);
    patrol_->setObjectName(QStringLiteral("patrol.header.patrolButton"));
    patrolHolder_ = helpHolder(patrol_, buttons_);
    patrolHolder_->setObjectName(QStringLiteral("patrol.header.patrolHelp"));
    buttonRow->addWidget(organiseHolder_);
    buttonRow->addWidget(patrolHolder_);
    stack->addWidget(buttons_, 0, Qt::AlignRight);
    enableTrash_ = new KobbinButton(QString(), KobbinButton::Kind::link, controls_);
    enableTrash_->setObjectName(QStringLiteral("patrol.header.enableTrash"));
    stack->addWidget(enableTrash_, 0, Qt::AlignRight);
}

void PatrolHeader::connectControls() {
    connect(shieldButton_, &QAbstractButton::clicked, this, [this] { openShieldEditor(context_, shieldButton_); });
    connect(patrol_, &QAbstractButton::clicked, this, &PatrolHeader::startPatrol);
    connect(stop_, &QAbstractButton::clicked, this, &PatrolHeader::stopPatrol);
    connect(organise_, &QAbstractButton::clicked, this, &PatrolHeader::openOrganiseSheet);
    connect(enableTrash_, &QAbstractButton::clicked, this, &PatrolHeader::askToEnableTrash);
    connect(organisePlan_, &QFutureWatcherBase::finished, this, [this] {
        // A cancelled future or one with no result has nothing for result() to read, so both leave
        // the sheet closed.
        if (organisePlan_->isCanceled() || organisePlan_->future().resultCount() == 0) return;
        std::optional<tessik::OrganisePlan> plan = organisePlan_->result();
        // No plan: no realm, or its folder cannot be reached, which the model says.
        if (!plan) return;
        context_.window.setOrganiseSheetPlan(std::move(plan));
        context_.window.setShowingOrganiseSheet(true);
    });
}

void PatrolHeader::followModel() {
    using F = AppModel::Field;
    // These are the fields refresh reads, plus the identity store; a change to any of them
    // rebuilds every text and visibility in the header.
    refreshOnFields(model_,
                    this,
                    {F::realmIdentityStore, F::activeRootURL, F::latestSnapshot, F::isPatrolling,
                     F::patrollingRootURL, F::patrolProgress, F::reviewOnlyMode},
                    [this] { refresh(); });
    onLookChange(this, [this] { refresh(); });
}

void PatrolHeader::resizeEvent(QResizeEvent* event) {
    KobbinCard::resizeEvent(event);
    arrange();
}

// Worked example, with the controls' minimum width at 200 and spacing at 18: the body's minimum is
// 104 + 18 + 200 = 322. Any width below 104 + 18 + 220 + 18 + 200 = 560 puts the controls under
// the name.
void PatrolHeader::arrange() {
    // Beside the name the controls need the name's own room too; below it
    // they need only the width of the name's column.
    constexpr int kShield = 104;
    constexpr int kNameColumn = 220;
    const int controls = controls_->minimumSizeHint().width();
    const int spacing = row_->spacing();
    // The narrowest body has the controls below the name, where the titles column must hold at
    // least the controls or 120 px.
    body_->setMinimumWidth(kShield + spacing + std::max(120, controls));
    const bool below = body_->width() < kShield + spacing + kNameColumn + spacing + controls;
    // Skips the move when the side is unchanged and the controls already sit in that side's
    // layout. A freshly removed or reparented controls widget fails the check and is placed again.
    if (below == below_ && controls_->parentWidget()) {
        if ((below ? titleStack_->indexOf(controls_) : row_->indexOf(controls_)) >= 0) return;
    }
    below_ = below;
    const Qt::Alignment side = below ? Qt::AlignLeft : Qt::AlignRight;
    // Every item in the stack hugs the same side: the left when below the name, the right when
    // beside it.
    for (int i = 0; i < controlsStack_->count(); ++i)
        if (QWidget* w = controlsStack_->itemAt(i)->widget()) controlsStack_->setAlignment(w, side);
    progress_->setAlignment(side | Qt::AlignVCenter);
    // Removing the controls from both layouts first means they end up in exactly one, whichever
    // they were in before; removing a widget from a layout that does not hold it does nothing.
    row_->removeWidget(controls_);
    titleStack_->removeWidget(controls_);
    if (below) {
        titleStack_->addWidget(controls_, 0, Qt::AlignLeft);
    } else {
        row_->addWidget(controls_, 0, Qt::AlignVCenter);
    }
}

void PatrolHeader::refresh() {
    // Each field comes from the model on every call, and the presenter decides all texts, symbols,
    // flags and which control form applies.
    PatrolPresenter::HeaderInput input;
    input.activeRoot = model_.activeRootURL();
    if (model_.latestSnapshot()) input.latestCapturedAt = model_.latestSnapshot()->capturedAt;
    input.isPatrolling = model_.isPatrolling();
    input.patrollingRoot = model_.patrollingRootURL();
    input.progress = model_.patrolProgress();
    input.reviewOnly = model_.reviewOnlyMode();
    const PatrolPresenter::Header h = PatrolPresenter::header(input);

    const Look look = currentLook();
    shieldButton_->setIdentity(model_.realmIdentityStore().identity(activePath(model_)),
                               look.color(PaletteColor(int(model_.activeRealmTincture()))));
    shieldButton_->setAccessibleName(h.shieldAccessibleName);
    shieldButton_->setToolTip(h.shieldAccessibleName);
    eyebrow_->setText(h.eyebrow);
    name_->setFullText(h.realmName);
    // The name keeps its whole width (up to a point) when the row runs short,
    // so a long progress line gives way first.
    name_->setMinimumWidth(std::min(name_->sizeHint().width(), kNameRoom));
    date_->setText(h.lastPatrolled);

    using C = PatrolPresenter::PatrolControls;
    const bool here = h.controls == C::patrollingHere;
    here_->setVisible(here);
    patrolling_->setText(h.patrollingText);
    // The progress text is set even when hidden, falling back to empty, so it never shows a stale
    // line when it reappears.
    progress_->setVisible(here && h.progressLine.has_value());
    progress_->setFullText(h.progressLine.value_or(QString()));
    stop_->setVisible(here);
    stop_->setText(h.stopTitle);

    elsewhere_->setVisible(h.controls == C::patrollingElsewhere);
    elsewhere_->setText(h.elsewhereText);

    // The button row hides only while patrolling here. While patrolling elsewhere it shows beside
    // the elsewhere label, but without Organise, which is visible only when idle.
    buttons_->setVisible(!here);
    patrol_->setText(h.patrolTitle);
    patrol_->setSymbol(h.patrolSymbol);
    patrol_->setEnabled(h.patrolEnabled);
    // Help goes on the holders, not the buttons, so it still shows when the presenter disables
    // Patrol or Organise.
    patrolHolder_->setToolTip(h.patrolHelp);
    organiseHolder_->setVisible(h.controls == C::idle);
    organise_->setText(h.organiseTitle);
    organise_->setSymbol(h.organiseSymbol);
    organise_->setEnabled(h.organiseEnabled);
    organiseHolder_->setToolTip(h.organiseHelp);
    enableTrash_->setVisible(h.enableTrashLinkShown);
    enableTrash_->setText(h.enableTrashTitle);
    // Other controls need other room: beside the name or below it is decided
    // again, not only when the width changes.
    arrange();
}

void PatrolHeader::startPatrol() {
    // The model plays the haptic when the patrol really starts.
    model_.patrols().patrolActiveRealm();
}

void PatrolHeader::stopPatrol() {
    // The haptic plays before the stop request, whatever the model then does.
    model_.platform().haptics->perform(Haptics::Pattern::levelChange);
    model_.patrols().stopPatrol();
}

void PatrolHeader::openOrganiseSheet() {
    model_.platform().haptics->perform(Haptics::Pattern::generic);
    // Each press hands the watcher a new future, replacing the one it watched; the finished
    // handler opens the sheet only if the plan has a value.
    organisePlan_->setFuture(model_.fileActions().activeRealmOrganisePlan());
}

void PatrolHeader::askToEnableTrash() { askToEnableTrashActions(scene_, this); }

}  // namespace varneth
