/*
 * Draws the page picker as a rounded well holding one checkable segment per title, with segments
 * joined in an exclusive button group whose ids are their indices. The picker paints the focus
 * ring around a segment, so each segment asks its parent to repaint when it gains or loses focus.
 * An ArrowChoice built by setSegments handles the keys, and every toggle, whether clicked or set
 * in code, moves its chosen stop to the checked segment.
 */
#include "ui/page_picker.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include "ui/app_fonts.h"
#include "ui/arrow_choice.h"
#include "ui/focus_ring.h"
#include "ui/look.h"
#include "ui/shared_geometry.h"
#include "ui/tactile_press.h"

#include <algorithm>

namespace varneth {

namespace {

// The picker's fixed height; a segment gets this less the inset above and below, 24 - 2*2 = 20.
constexpr int kHeight = 24;
constexpr double kRadius = 7;
// Serves as the layout's margin, the spacing between segments, and the band the focus ring is
// painted in.
constexpr int kInset = 2;
// Between the focus ring, drawn in the inset around a segment, and the segment's fill.
constexpr double kRingGap = 2;

}  // namespace

PickerSegment::PickerSegment(const QString& title, QWidget* parent)
    : QAbstractButton(parent), press_(new PressAnimator(this)) {
    setObjectName(QStringLiteral("sweep.pagePicker.segment"));
    setText(title);
    // setText makes a mnemonic shortcut from an '&' in the title; clearing it keeps the title
    // plain text.
    setShortcut(QKeySequence());
    setCheckable(true);
    setFont(TextStyle::body());
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The animator follows the press, and each change of its progress repaints the segment.
    connect(this, &QAbstractButton::pressed, press_, [this] { press_->setPressed(true); });
    connect(this, &QAbstractButton::released, press_, [this] { press_->setPressed(false); });
    connect(press_, &PressAnimator::progressChanged, this, qOverload<>(&QWidget::update));
}

QSize PickerSegment::sizeHint() const {
    // Room for the title plus 10 on each side, at the segment's 20-pixel height.
    return {QFontMetrics(font()).horizontalAdvance(text()) + 20, kHeight - 2 * kInset};
}

void PickerSegment::paintEvent(QPaintEvent*) {
    const Look look = currentLook();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF body = rect();
    const double progress = press_->progress();
    if (progress > 0) {
        painter.setTransform(SharedGeometry::pressTransform(body, progress));
        painter.setOpacity(SharedGeometry::pressLook(progress).opacity);
    }
    QColor ink = look.color(PaletteColor::ink);
    // The picker rings the focused segment just outside it; a chosen one's
    // fill then draws back, so a band of the well parts ring and fill.
    const double margin = FocusRing::shows(*this) ? kRingGap : 0.5;
    // Keeps the fill concentric with the well's corner: unfocused, 7 - 2 - 0 = 5; focused, 7 - 2 -
    // 1.5 = 3.5; never below 2.
    const double radius = std::max(2.0, kRadius - kInset - (margin - 0.5));
    if (isChecked()) {
        QPainterPath chosen;
        chosen.addRoundedRect(body.adjusted(margin, margin, -margin, -margin), radius, radius);
        painter.fillPath(chosen, look.color(PaletteColor::fernDark));
        ink = look.onAccent();
    } else if (underMouse()) {
        QPainterPath hover;
        hover.addRoundedRect(body.adjusted(margin, margin, -margin, -margin), radius, radius);
        painter.fillPath(hover, look.color(PaletteColor::ink, 0.07));
    }
    QFont f = font();
    if (isChecked()) f = TextStyle::weighted(f, QFont::Medium);
    painter.setFont(f);
    painter.setPen(ink);
    painter.drawText(body, Qt::AlignCenter | Qt::TextSingleLine,
                     QFontMetrics(f).elidedText(text(), Qt::ElideRight, width() - 6));
}

void PickerSegment::focusInEvent(QFocusEvent* event) {
    QAbstractButton::focusInEvent(event);
    // The ring is drawn by the picker's paintEvent, not here, so the parent must repaint to add or
    // remove it.
    if (parentWidget()) parentWidget()->update();
}

void PickerSegment::focusOutEvent(QFocusEvent* event) {
    QAbstractButton::focusOutEvent(event);
    if (parentWidget()) parentWidget()->update();
}

PagePicker::PagePicker(QWidget* parent) : QWidget(parent), group_(new QButtonGroup(this)) {
    group_->setExclusive(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(kInset, kInset, kInset, kInset);
    layout->setSpacing(kInset);
    setFixedHeight(kHeight);
    // idClicked comes only from user clicks, so setCurrentIndex's setChecked never emits
    // activated.
    connect(group_, &QButtonGroup::idClicked, this, &PagePicker::activated);
    // buttonToggled also fires for setCurrentIndex, keeping the keyboard stop on a choice made in
    // code.
    connect(group_, &QButtonGroup::buttonToggled, this, [this] { placeTabStop(); });
}

// A choice made elsewhere takes the keyboard along, so the ring stays on the choice.
void PagePicker::placeTabStop() {
    if (keys_) keys_->setChosen(group_->checkedId());
}

void PagePicker::setSegments(const QStringList& titles) {
    // Old segments leave the group at once but are deleted later, since one may still be handling
    // the click that led here.
    for (QAbstractButton* button : group_->buttons()) {
        group_->removeButton(button);
        button->deleteLater();
    }
    QList<QAbstractButton*> segments;
    for (int i = 0; i < titles.size(); ++i) {
        auto* segment = new PickerSegment(titles[i], this);
        group_->addButton(segment, i);
        layout()->addWidget(segment);
        segments.append(segment);
    }
    delete keys_;
    keys_ = new ArrowChoice(segments, 0, this);
    // No segment is checked yet, so checkedId() passes -1 until one is chosen.
    placeTabStop();
}

// -1 while no segment is checked.
int PagePicker::currentIndex() const { return group_->checkedId(); }

void PagePicker::setCurrentIndex(int index) {
    // An index with no segment is ignored.
    if (QAbstractButton* button = group_->button(index)) button->setChecked(true);
}

// Every button in the group was made as a PickerSegment by setSegments; an unknown index gives
// null.
PickerSegment* PagePicker::segment(int index) const { return static_cast<PickerSegment*>(group_->button(index)); }

int PagePicker::count() const { return int(group_->buttons().size()); }

void PagePicker::paintEvent(QPaintEvent*) {
    const Look look = currentLook();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath well;
    // Half a pixel in, so the one-pixel outline falls on whole pixels instead of blurring across
    // two.
    well.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    painter.fillPath(well, look.color(PaletteColor::paperShade));
    painter.setPen(QPen(FocusRing::controlOutline(look), 1));
    painter.drawPath(well);
    // The focused segment's ring fills the inset around it, over the well's
    // edge, apart from its fill and not of its colour: the ring never reads
    // as part of the choice.
    for (QAbstractButton* button : group_->buttons())
        if (FocusRing::shows(*button))
            FocusRing::paint(painter, QRectF(button->geometry()).adjusted(-kInset, -kInset, kInset, kInset), kRadius,
                             button->isChecked() ? FocusRing::aroundAccentColor(look) : FocusRing::color(look));
}

}  // namespace varneth
