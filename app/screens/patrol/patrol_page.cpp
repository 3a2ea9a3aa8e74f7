#include "screens/patrol/patrol_page.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QScrollBar>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include "foundation/file_url.h"
#include "model/app_model.h"
#include "realms/grant.h"
#include "screens/common/scene_context.h"
#include "screens/patrol/automation_card_view.h"
#include "screens/patrol/findings_card.h"
#include "screens/patrol/first_patrol_callout.h"
#include "screens/patrol/heavy_items.h"
#include "screens/patrol/patrol_header.h"
#include "screens/patrol/patrol_page_presenter.h"
#include "screens/patrol/realm_figures.h"
#include "screens/patrol/realm_overview.h"
#include "screens/patrol/status_banners.h"
#include "screens/patrol/what_changed.h"
#include "snapshots/scan_snapshot.h"
#include "ui/animations.h"
#include "ui/app_fonts.h"
#include "ui/focus_order.h"
#include "ui/frame_steps.h"
#include "ui/kobbin_button.h"
#include "ui/paper_backdrop.h"
#include "ui/patrol_section.h"

namespace varneth {

namespace {

// Keeps the column at most `maxWidth` wide and centred in whatever the
// scroll area gives it.
class CentredColumn : public PaperContent {
public:
    CentredColumn(QWidget* column, int maxWidth, QWidget* parent) : PaperContent(parent) {
        // The column grows at its foot as sections are added: what it showed
        // stays where it was (the paper lies where the backdrop puts it), so
        // only what is new is painted, not the whole shown page again.
        setAttribute(Qt::WA_StaticContents);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->addStretch(0);
        column->setParent(this);
        column->setMaximumWidth(maxWidth);
        row->addWidget(column, 1);
        row->addStretch(0);
    }
};

// Room above the banners, under the window's header (as over the other
// pages), and below them, where the column scrolls out of sight.
constexpr int kBannersTop = 14;
constexpr int kBannersBottom = 8;

}  // namespace

PatrolPage::PatrolPage(const PageContext& context, QWidget* parent)
    : QWidget(parent),
      context_(context),
      model_(context.scene.model),
      figures_(new RealmFigures(model_, this)),
      scroll_(new QScrollArea(this)),
      scrolling_(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("patrol.view"));
    setAttribute(Qt::WA_TranslucentBackground);
    scroll_->setObjectName(QStringLiteral("patrol.page"));
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Seen through without a style sheet: one here would style every widget
    // of the page through Qt's style-sheet style, which made each section
    // two to three times as dear to make, and dropped fonts set on labels.
    scroll_->viewport()->setAutoFillBackground(false);

    column_ = new QWidget;
    column_->setObjectName(QStringLiteral("patrol.column"));
    column_->setAttribute(Qt::WA_TranslucentBackground);
    column_->setAttribute(Qt::WA_StaticContents);
    layout_ = new QVBoxLayout(column_);
    layout_->setContentsMargins(26, 26, 26, 26);
    layout_->setSpacing(18);

    header_ = new PatrolHeader(context, column_);
    layout_->addWidget(header_);

    automations_ = new QWidget(column_);
    automations_->setObjectName(QStringLiteral("patrol.automations"));
    auto* automationsStack = new QVBoxLayout(automations_);
    automationsStack->setContentsMargins(0, 0, 0, 0);
    automationsStack->setSpacing(0);
    automationsToggle_ = new KobbinButton(QStringLiteral("Automations"), KobbinButton::Kind::plain, automations_);
    automationsToggle_->setObjectName(QStringLiteral("patrol.automations.toggle"));
    automationsToggle_->setSymbol(Symbol::chevronRight);
    automationsToggle_->setLeadingAligned(true);
    automationsStack->addWidget(automationsToggle_);
    automationsBody_ = new QWidget(automations_);
    automationsBody_->setObjectName(QStringLiteral("patrol.automations.body"));
    auto* bodyLayout = new QVBoxLayout(automationsBody_);
    bodyLayout->setContentsMargins(0, 8, 0, 0);
    automationsBody_->hide();
    automationsStack->addWidget(automationsBody_);
    layout_->addWidget(automations_);
    connect(automationsToggle_, &QAbstractButton::clicked, this, &PatrolPage::toggleAutomations);

    layout_->addStretch(1);
    scroll_->setWidget(new CentredColumn(column_, 1080, scroll_));
    scroll_->widget()->setAutoFillBackground(false);

    // Above the scrolling column, first in Tab's order as in what is drawn.
    banners_ = new StatusBanners(model_, this);
    auto* page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    page->addWidget(banners_);
    page->addWidget(scroll_, 1);
    column_->installEventFilter(this);
    scroll_->viewport()->installEventFilter(this);
    lineUpBanners();

    connect(scrolling_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { scroll_->verticalScrollBar()->setValue(value.toInt()); });
    // Where the keyboard is and whether the person sees it, as they move it or scroll.
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, &PatrolPage::noteKeyboardPlace);
    connect(qApp, &QApplication::focusChanged, this, &PatrolPage::noteKeyboardPlace);

    using F = AppModel::Field;
    refreshOnFields(model_, this, {F::latestSnapshot, F::previousSnapshot, F::isLoadingRealmHistory},
                    [this] { refresh(); });
    refreshOnFields(model_, this, {F::grants, F::activeRootURL}, [this] { refreshAutomations(); });
    refreshAutomations();
    // The sections start on the next turn: the window's first paint of the page
    // (made in the turn the realm was chosen) holds only its header.
    queueNextSection();
}

void PatrolPage::refresh() { showSections(false); }

void PatrolPage::makeNextSection() {
    refreshQueued_ = false;
    showSections(true);
}

void PatrolPage::queueNextSection() {
    if (refreshQueued_) return;
    refreshQueued_ = true;
    // A frame on: the one between lays out and paints what the last step made
    // or changed, which would otherwise share a frame with the next section.
    FrameSteps::post(this, [this] { makeNextSection(); });
}

void PatrolPage::showSections(bool mayMake) {
    PatrolPresenter::SectionsInput input;
    input.hasLatestSnapshot = model_.latestSnapshot() != nullptr;
    input.hasPreviousSnapshot = model_.previousSnapshot() != nullptr;
    input.isLoadingHistory = model_.isLoadingRealmHistory();
    const PatrolPresenter::Sections s = PatrolPresenter::sections(input);
    const std::array<bool, sectionCount> shows = {s.firstMapIntro, s.metricsRow,         s.evidence,
                                                  s.firstPatrolCallout, s.whatChanged, s.evidence};
    // Hide first, so the column never holds both the old and the new sections.
    for (size_t i = 0; i < sectionCount; ++i)
        if (sections_[i] && !shows[i]) sections_[i]->hide();
    for (size_t i = 0; i < sectionCount; ++i) {
        if (!shows[i]) continue;
        if (!sections_[i]) {
            // A section is made on a turn of its own, never in the one that
            // brought the change (which also lays out and paints what changed):
            // each new section's first layout and paint take their own turn.
            if (!mayMake) {
                queueNextSection();
                continue;
            }
            sections_[i] = makeSection(Section(i));
            mayMake = false;
        }
        sections_[i]->show();
    }
    if (revealQueued_ && heavy_ && heavy_->isVisible()) {
        revealQueued_ = false;
        scrollToHeavyItems();
    }
}

QWidget* PatrolPage::makeSection(Section section) {
    QWidget* widget = nullptr;
    switch (section) {
        case intro: widget = new FirstMapIntroCard(column_); break;
        case metrics: {
            auto* row = new MetricsRow(model_, *figures_, column_);
            connect(row, &MetricsRow::mappedPressed, this, &PatrolPage::revealHeavyItems);
            widget = row;
            break;
        }
        case heavy:
            heavy_ = new HeavyItemsCard(model_, *figures_, column_);
            if (revealQueued_) heavy_->expand();
            widget = heavy_;
            break;
        case callout: widget = new FirstPatrolCalloutCard(context_.scene, column_); break;
        case whatChanged: widget = new WhatChangedCard(model_, *figures_, column_); break;
        case findings: widget = makeFindingsCard(context_, column_); break;
        case sectionCount: break;
    }
    widget->hide();
    // After the automations and the sections before it that exist; the stretch stays last.
    int index = layout_->indexOf(automations_) + 1;
    for (int i = 0; i < int(section); ++i)
        if (sections_[size_t(i)]) ++index;
    layout_->insertWidget(index, widget);
    return widget;
}

void PatrolPage::refreshAutomations() {
    const auto grant = PatrolPresenter::activeRealmGrant(model_.activeRootURL(), model_.grants());
    automations_->setVisible(grant.has_value());
}

void PatrolPage::toggleAutomations() {
    const bool open = !automationsBody_->isVisible();
    // The card is made when the group first opens; it starts collapsed.
    if (open && !automationsCard_) {
        automationsCard_ = makeAutomationCard(context_, automationsBody_);
        automationsBody_->layout()->addWidget(automationsCard_);
    }
    automationsBody_->setVisible(open);
    automationsToggle_->setSymbol(open ? Symbol::chevronDown
                                           : Symbol::chevronRight);
}

void PatrolPage::revealHeavyItems() {
    if (!heavy_ || !heavy_->isVisible()) {
        // The card is still to be made: it opens expanded and is scrolled to once it shows.
        revealQueued_ = true;
        if (heavy_) heavy_->expand();
        return;
    }
    heavy_->expand();
    scrollToHeavyItems();
}

void PatrolPage::scrollToHeavyItems() {
    // Let the expanded list lay out before measuring where the card sits.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!heavy_ || !heavy_->isVisible()) return;
            QScrollBar* bar = scroll_->verticalScrollBar();
            scroll_->widget()->layout()->activate();
            column_->layout()->activate();
            const int target = std::min(heavy_->mapTo(scroll_->widget(), QPoint(0, 0)).y(), bar->maximum());
            if (!Animations::enabled()) {
                bar->setValue(target);
                return;
            }
            scrolling_->stop();
            scrolling_->setDuration(350);
            scrolling_->setEasingCurve(QEasingCurve::InOutCubic);
            scrolling_->setStartValue(bar->value());
            scrolling_->setEndValue(target);
            scrolling_->start();
        },
        Qt::QueuedConnection);
}

void PatrolPage::lineUpBanners() {
    // The column sits in the scroll area's viewport, which the scroll bar narrows.
    const QMargins column = layout_->contentsMargins();
    const int left = column_->mapTo(this, QPoint(0, 0)).x() + column.left();
    const int right = width() - (column_->mapTo(this, QPoint(0, 0)).x() + column_->width()) + column.right();
    banners_->layout()->setContentsMargins(std::max(left, 0), kBannersTop, std::max(right, 0), kBannersBottom);
}

QWidget* PatrolPage::keyboardPlace(QRect* place) const {
    // The window's, also while a dialog over it has the keyboard.
    QWidget* focus = window()->focusWidget();
    if (!focus || !focus->isVisible() || !scroll_->widget()->isAncestorOf(focus)) return nullptr;
    QWidget* viewport = scroll_->viewport();
    *place = QRect(focus->mapTo(viewport, QPoint(0, 0)), focus->size());
    if (auto* view = qobject_cast<QAbstractItemView*>(focus); view && view->currentIndex().isValid()) {
        const QRect row = view->visualRect(view->currentIndex());
        *place = QRect(view->viewport()->mapTo(viewport, row.topLeft()), row.size());
    }
    return focus;
}

void PatrolPage::noteKeyboardPlace() {
    // A scroll the page makes itself as its layout changes is not the person's.
    if (keepQueued_) return;
    QRect place;
    noted_.focus = keyboardPlace(&place);
    noted_.seen = noted_.focus && place.intersects(scroll_->viewport()->rect());
}

void PatrolPage::queueKeepKeyboardInView() {
    if (keepQueued_) return;
    keepQueued_ = true;
    // Once the layouts have placed everything and the scroll bar has taken the page's new height.
    QMetaObject::invokeMethod(this, &PatrolPage::keepKeyboardInView, Qt::QueuedConnection);
}

void PatrolPage::keepKeyboardInView() {
    keepQueued_ = false;
    QRect place;
    QWidget* focus = keyboardPlace(&place);
    // Only what the person could see: a page scrolled away from the keyboard stays where it is.
    if (focus && focus == noted_.focus && noted_.seen && !scroll_->viewport()->rect().contains(place))
        FocusOrder::reveal(focus);
    noteKeyboardPlace();
}

bool PatrolPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == column_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) lineUpBanners();
    // The page's layout changed under the keyboard: a section above it grew
    // as the page filled in after a patrol, a banner came above the page and
    // took its height from the page's foot.
    if ((watched == column_ || watched == scroll_->viewport()) && event->type() == QEvent::Resize)
        queueKeepKeyboardInView();
    return QWidget::eventFilter(watched, event);
}

QWidget* makePatrolPage(const PageContext& context, QWidget* parent) { return new PatrolPage(context, parent); }

}  // namespace varneth
