#pragma once

#include <QRect>
#include <QWidget>

class QScrollArea;

namespace varneth {

// Where a popover goes for the control that opened it: below the control when
// all of it fits there, else beside it (right, then left) at most as tall as
// the screen, else below it scrolling. It never covers the control, and its
// arrow points at the control's middle. All in global coordinates.
struct PopoverPlacement {
    enum class Edge { top, left, right };
    // The whole popover, arrow included.
    QRect frame;
    // The popover's edge that carries the arrow (the side facing the control).
    Edge arrowEdge = Edge::top;
    // Along that edge, from the frame's left (top edge) or top (side edges).
    int arrowAt = 0;
    // The body without the arrow; the content's room is this less the padding.
    QRect body;
};

namespace PopoverGeometry {
inline constexpr int kArrowDepth = 10;
inline constexpr int kArrowHalfWidth = 11;
inline constexpr int kRadius = 12;
// Between the popover and the screen's edges.
inline constexpr int kScreenMargin = 8;
// Between the arrow's tip and the control.
inline constexpr int kGap = 2;
}  // namespace PopoverGeometry

// `content` is the body's size the content would like (its full height).
PopoverPlacement placePopover(const QRect& control, const QSize& content, const QRect& screen);

// A framed popover with an arrow towards the control that opened it. It holds
// its content in a scroll area, so a content taller than the screen scrolls
// inside it. Closes on a click outside or Escape, as popups do; deleted on close.
class Popover : public QWidget {
    Q_OBJECT
public:
    explicit Popover(QWidget* content, QWidget* parent = nullptr);

    // Places itself for `control` on the control's screen and shows.
    void openFor(QWidget* control);
    // The body's size that shows all of the content without scrolling: the
    // content's width (within its least and most) and its height at that
    // width, with the room between the outline and the content all round.
    QSize wantedSize() const;
    const PopoverPlacement& placement() const { return placement_; }
    QWidget* content() const { return content_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QPainterPath outline() const;

    QWidget* content_;
    QScrollArea* scroll_;
    PopoverPlacement placement_;
};

}  // namespace varneth
