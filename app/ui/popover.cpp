/*
 * Places and paints a popup that shows a content widget inside a scroll area, with a rounded
 * outline and an arrow pointing at the control that opened it. placePopover works in global
 * coordinates and picks the first placement that fits. It tries below the control with the full
 * content height, then to the right, then to the left, and finally below with a shortened,
 * scrolling body. openFor measures the content with wantedSize, places it, sets layout margins so
 * the content sits inside the body, then sets geometry and a mask. paintEvent and resizeEvent
 * redraw from placement_, so placement_ must be set before the widget is shown.
 */
#include "ui/popover.h"

#include <algorithm>

#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QVBoxLayout>

#include "ui/look.h"

namespace varneth {

using namespace PopoverGeometry;

namespace {

// Between the outline and the content.
constexpr int kInset = 6;

// std::clamp needs low <= high, so an empty range resolves to low: clampTo(5, 10, 3) gives 10.
int clampTo(int value, int low, int high) { return std::clamp(value, low, std::max(low, high)); }

// Keeps the arrow off the rounded corners.
int arrowAlong(int target, int length) {
    // For a length of 200 the arrow stays within 23..177, so a target of 5 becomes 23. An edge
    // shorter than 46 always gets 23.
    return clampTo(target, kRadius + kArrowHalfWidth, length - kRadius - kArrowHalfWidth);
}

// Lays the frame out below the control, with the arrow on its top edge. `height` is the body
// height, which is less than the content's height when the body scrolls.
PopoverPlacement below(const QRect& control, const QSize& content, const QRect& room, int height) {
    PopoverPlacement p;
    // control.bottom() is the control's last row, so +1 is the first row under it, then kGap rows
    // of space.
    const int top = control.bottom() + 1 + kGap;
    // Centres the frame on the control, then keeps it inside room. room.right() + 1 - width is the
    // last left edge that still fits. For example, a centre x of 100 with a width of 300 gives
    // -50, which is clamped to room.left().
    const int x = clampTo(control.center().x() - content.width() / 2, room.left(), room.right() + 1 - content.width());
    p.frame = QRect(x, top, content.width(), kArrowDepth + height);
    // The top kArrowDepth rows of the frame belong to the arrow.
    p.body = p.frame.adjusted(0, kArrowDepth, 0, 0);
    p.arrowEdge = PopoverPlacement::Edge::top;
    // arrowAt is measured from the frame's left, so the arrow still points at the control after
    // the frame has been clamped sideways.
    p.arrowAt = arrowAlong(control.center().x() - x, content.width());
    return p;
}

}  // namespace

PopoverPlacement placePopover(const QRect& control, const QSize& content, const QRect& screen) {
    // room is the screen less kScreenMargin on every side; every placement is kept inside it.
    const QRect room = screen.adjusted(kScreenMargin, kScreenMargin, -kScreenMargin, -kScreenMargin);
    // This is the first body row when placed below: control bottom 99 gives 100 + 2 + 10 = 112.
    const int belowTop = control.bottom() + 1 + kGap + kArrowDepth;
    // The content fits below when its last row, belowTop + height - 1, is within room. With
    // belowTop 112 and a content height of 300, room.bottom() must be at least 411.
    if (belowTop + content.height() - 1 <= room.bottom()) return below(control, content, room, content.height());

    // Beside: as tall as the content or the screen, centred on the control.
    const int height = std::min(content.height(), room.height());
    // A side placement adds the arrow's depth to the width instead of the height.
    const int width = kArrowDepth + content.width();
    const auto beside = [&](int left, PopoverPlacement::Edge edge) {
        PopoverPlacement p;
        // Centres vertically on the control and clamps into room. Height never exceeds
        // room.height(), so the range is never empty here.
        const int y = clampTo(control.center().y() - height / 2, room.top(), room.bottom() + 1 - height);
        p.frame = QRect(left, y, width, height);
        // With the arrow on the left edge, the body starts after kArrowDepth columns. With it on
        // the right, the body ends kArrowDepth columns before the frame does.
        p.body = edge == PopoverPlacement::Edge::left ? p.frame.adjusted(kArrowDepth, 0, 0, 0)
                                                      : p.frame.adjusted(0, 0, -kArrowDepth, 0);
        p.arrowEdge = edge;
        p.arrowAt = arrowAlong(control.center().y() - y, height);
        return p;
    };
    // This is the first column right of the control after kGap columns of space.
    const int right = control.right() + 1 + kGap;
    if (right + width - 1 <= room.right()) return beside(right, PopoverPlacement::Edge::left);
    // With this left edge, the frame's last column is control.left() - kGap - 1, leaving the same
    // kGap gap as on the right.
    const int left = control.left() - kGap - width;
    // If neither side fits, the fallback below uses whatever height remains under belowTop, but at
    // least 120 even if that passes the bottom of room.
    if (left >= room.left()) return beside(left, PopoverPlacement::Edge::right);
    // No room beside: below, scrolling in what is left of the screen.
    return below(control, content, room, std::max(120, room.bottom() + 1 - belowTop));
}

// The Qt::Popup flag gives the popup's close-on-outside-click behaviour, and FramelessWindowHint
// leaves the outline to paintEvent.
Popover::Popover(QWidget* content, QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint), content_(content), scroll_(new QScrollArea(this)) {
    setObjectName(QStringLiteral("popover"));
    // The widget deletes itself when closed, so a caller must not use the pointer after closing
    // it.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    // The margins stay zero until openFor knows the body's place inside the frame.
    layout->setContentsMargins(0, 0, 0, 0);
    scroll_->setObjectName(QStringLiteral("popover.scroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    // The width is sized to the content plus any vertical bar, so a horizontal bar is never
    // needed.
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The content's controls take the keyboard and the area scrolls to them:
    // the area itself is no stop of Tab, which would show nothing there.
    scroll_->setFocusPolicy(Qt::NoFocus);
    // The content is resized to the viewport's width, which lets a height-for-width layout reflow.
    scroll_->setWidgetResizable(true);
    scroll_->viewport()->setAutoFillBackground(false);
    // The viewport and area stay transparent so the paper painted by paintEvent shows through.
    scroll_->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    // The popover paints the content's paper, inside its rounded outline.
    content->setAutoFillBackground(false);
    // The scroll area takes ownership of the content widget.
    scroll_->setWidget(content);
    layout->addWidget(scroll_);
}

void Popover::openFor(QWidget* control) {
    // adjustSize refreshes the content's size so that sizeHint matches its current state.
    content_->adjustSize();
    QSize wanted = wantedSize();
    const QRect at(control->mapToGlobal(QPoint(0, 0)), control->size());
    QScreen* screen = control->screen();
    // Without a screen, a 1920×1080 area anchored at the control's top-left stands in for the
    // screen.
    const QRect area = screen ? screen->availableGeometry() : QRect(at.topLeft(), QSize(1920, 1080));
    placement_ = placePopover(at, wanted, area);
    // A body shorter than wanted means it will scroll. Adding the bar's width and placing again
    // can move the popover to another side or to the scrolling fallback below.
    if (placement_.body.height() < wanted.height()) {
        // Scrolling: the bar takes room beside the content, not from it.
        wanted.setWidth(wanted.width() + style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroll_));
        placement_ = placePopover(at, wanted, area);
    }
    // Converts the body to widget-local coordinates, because layout margins are local.
    const QRect body = placement_.body.translated(-placement_.frame.topLeft());
    // Each margin is the arrow's space on that side plus kInset. For example, with the arrow on
    // the right, a frame width of 330 and body columns 0..319, the right margin is 330 - 319 - 1 +
    // 6 = 16.
    layout()->setContentsMargins(body.left() + kInset, body.top() + kInset,
                                 placement_.frame.width() - body.right() - 1 + kInset,
                                 placement_.frame.height() - body.bottom() - 1 + kInset);
    setGeometry(placement_.frame);
    // The mask trims the window to the outline, so pixels and clicks beyond the rounded corners
    // and the arrow fall through.
    setMask(QRegion(outline().toFillPolygon().toPolygon()));
    show();
}

QSize Popover::wantedSize() const {
    // Takes the size hint held between the content's minimum and maximum. heightForWidth returns
    // -1 when height does not depend on width, so the max keeps the hint's height.
    QSize wanted = content_->sizeHint().expandedTo(content_->minimumSize()).boundedTo(content_->maximumSize());
    wanted.setHeight(std::max(wanted.height(), content_->heightForWidth(wanted.width())));
    // Room inside the outline, so a scroll bar clears its rounded corners.
    return wanted + QSize(2 * kInset, 2 * kInset);
}

QPainterPath Popover::outline() const {
    // The outline is built in widget-local coordinates from placement_.
    const QRectF body = QRectF(placement_.body.translated(-placement_.frame.topLeft()));
    QPainterPath shape;
    // Inset by half a pixel, a 1-pixel stroke falls on whole pixels.
    shape.addRoundedRect(body.adjusted(0.5, 0.5, -0.5, -0.5), kRadius, kRadius);
    QPolygonF arrow;
    const double at = placement_.arrowAt;
    switch (placement_.arrowEdge) {
    case PopoverPlacement::Edge::top:
        // The arrow's base lies one pixel inside the body so the union leaves no seam, and its tip
        // sits half a pixel in from the frame's edge.
        arrow << QPointF(at - kArrowHalfWidth, body.top() + 1) << QPointF(at, 0.5)
              << QPointF(at + kArrowHalfWidth, body.top() + 1);
        break;
    case PopoverPlacement::Edge::left:
        arrow << QPointF(body.left() + 1, at - kArrowHalfWidth) << QPointF(0.5, at)
              << QPointF(body.left() + 1, at + kArrowHalfWidth);
        break;
    case PopoverPlacement::Edge::right:
        // The tip x depends on width(), which is one reason a resize must rebuild the mask.
        arrow << QPointF(body.right() - 1, at - kArrowHalfWidth) << QPointF(width() - 0.5, at)
              << QPointF(body.right() - 1, at + kArrowHalfWidth);
        break;
    }
    QPainterPath point;
    point.addPolygon(arrow);
    point.closeSubpath();
    // The union makes the arrow and body one shape, so the stroke draws no line across the arrow's
    // base.
    return shape.united(point);
}

void Popover::paintEvent(QPaintEvent*) {
    const Look look = currentLook();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = outline();
    // The fill and stroke share one path, so the mask set from outline() and the drawn shape
    // match.
    painter.fillPath(shape, look.color(PaletteColor::paper));
    painter.strokePath(shape, QPen(look.color(PaletteColor::ink, 0.28), 1));
}

void Popover::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The mask is in local coordinates and follows the outline, so it is rebuilt for the new size.
    setMask(QRegion(outline().toFillPolygon().toPolygon()));
}

}  // namespace varneth
