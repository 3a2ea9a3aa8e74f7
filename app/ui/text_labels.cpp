/*
 * Three labels that fit one text into the width they are given. ElidedLabel keeps the full text,
 * shows it shortened in the middle, and offers it whole as a tooltip. WrappedLabel wraps onto as
 * many lines as needed and reports height for width; it caches a few measured heights and the last
 * painted layout until the text or font changes. ShrinkLabel stays on one line and scales its font
 * down when the text is too wide, then elides whatever still does not fit.
 */
#include "ui/text_labels.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

#include "ui/shared_geometry.h"

namespace varneth {

ElidedLabel::ElidedLabel(const QString& text, QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    // Ignored horizontally, so layouts may squeeze the label below its text width; refit then
    // elides.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setFullText(text);
}

void ElidedLabel::setFullText(const QString& text) {
    full_ = text;
    setToolTip(text);
    refit();
    updateGeometry();
}

QSize ElidedLabel::sizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(full_) + 2, metrics.height()};
}

QSize ElidedLabel::minimumSizeHint() const { return {0, QFontMetrics(font()).height()}; }

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    refit();
}

void ElidedLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) refit();
}

void ElidedLabel::refit() {
    // Always elides from the stored full text, never from the shortened one, so widening the label
    // brings the text back.
    QLabel::setText(QFontMetrics(font()).elidedText(full_, Qt::ElideMiddle, contentsRect().width()));
}

namespace {

QTextOption wrappingOption() {
    QTextOption option;
    // Breaks at word boundaries, and inside a word only when that word alone is wider than the
    // line.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}

// Lays `text` out in `width`; returns the height it takes.
double layOut(QTextLayout& layout, double width) {
    layout.setTextOption(wrappingOption());
    layout.beginLayout();
    double y = 0;
    // Stacks lines top to bottom at the given width, so the returned y is the sum of their
    // heights.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return y;
}

}  // namespace

WrappedLabel::WrappedLabel(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

WrappedLabel::~WrappedLabel() = default;

void WrappedLabel::setText(const QString& text) {
    text_ = text;
    forgetHeights();
    updateGeometry();
    update();
}

// The cached heights, natural width and painted layout all depend on text and font, so each change
// to either must call this.
void WrappedLabel::forgetHeights() {
    for (Fit& fit : fits_) fit = Fit{};
    naturalWidth_ = -1;
    painted_.reset();
}

void WrappedLabel::setColor(const QColor& color) {
    color_ = color;
    update();
}

int WrappedLabel::heightForWidth(int width) const {
    // The text wraps inside the margins, which are part of the label's size.
    const QMargins margins = contentsMargins();
    // Wraps inside the margins and never below 1: a 100-wide label with 8-pixel side margins wraps
    // at 84.
    width = std::max(1, width - margins.left() - margins.right());
    const int extra = margins.top() + margins.bottom();
    // Layouts ask repeatedly for the same widths, so recent answers are kept.
    for (const Fit& fit : fits_)
        if (fit.width == width) return fit.height + extra;
    QTextLayout layout(text_, font());
    const int height = static_cast<int>(std::ceil(layOut(layout, width)));
    fits_[nextFit_] = {width, height};
    // Slots are overwritten round robin, oldest first.
    nextFit_ = (nextFit_ + 1) % int(std::size(fits_));
    return height + extra;
}

QSize WrappedLabel::sizeHint() const {
    const QMargins margins = contentsMargins();
    // The whole text's single-line advance, kept until forgotten, so the preferred size is the
    // text unwrapped.
    if (naturalWidth_ < 0) naturalWidth_ = QFontMetrics(font()).horizontalAdvance(text_) + 1;
    const int width = naturalWidth_ + margins.left() + margins.right();
    return {width, heightForWidth(width)};
}

QSize WrappedLabel::minimumSizeHint() const {
    const QMargins margins = contentsMargins();
    return {margins.left() + margins.right(), QFontMetrics(font()).height() + margins.top() + margins.bottom()};
}

void WrappedLabel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        forgetHeights();
        updateGeometry();
    }
}

void WrappedLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(color_.isValid() ? color_ : palette().color(QPalette::WindowText));
    const QRect area = contentsRect();
    // Rebuilt only when the contents width changes or after forgetHeights.
    if (!painted_ || paintedWidth_ != area.width()) {
        painted_ = std::make_unique<QTextLayout>(text_, font());
        layOut(*painted_, area.width());
        paintedWidth_ = area.width();
    }
    painted_->draw(&painter, area.topLeft());
}

ShrinkLabel::ShrinkLabel(const QString& text, QWidget* parent) : QWidget(parent), text_(text) {
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ShrinkLabel::setText(const QString& text) {
    text_ = text;
    updateGeometry();
    update();
}

void ShrinkLabel::setColor(const QColor& color) {
    color_ = color;
    update();
}

void ShrinkLabel::setAlignment(Qt::Alignment alignment) {
    alignment_ = alignment;
    update();
}

double ShrinkLabel::scale() const {
    return SharedGeometry::shrinkToFitScale(QFontMetricsF(font()).horizontalAdvance(text_), width());
}

QSize ShrinkLabel::sizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text_) + 1, metrics.height()};
}

QSize ShrinkLabel::minimumSizeHint() const {
    const QFontMetricsF metrics(font());
    // Lets layouts squeeze the label to 70 % of its natural width; paintEvent then draws with a
    // smaller font.
    return {static_cast<int>(metrics.horizontalAdvance(text_) * 0.7), static_cast<int>(metrics.height())};
}

void ShrinkLabel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QFont f = font();
    const double factor = scale();
    if (factor < 1) {
        // Scales whichever unit the font was set in. A 20-pixel font at factor 0.8 becomes 16
        // pixels, never below 1.
        if (f.pixelSize() > 0)
            f.setPixelSize(std::max(1, static_cast<int>(f.pixelSize() * factor)));
        else
            f.setPointSizeF(f.pointSizeF() * factor);
    }
    painter.setFont(f);
    painter.setPen(color_.isValid() ? color_ : palette().color(QPalette::WindowText));
    // Elided after scaling, for text the smaller font still cannot fit.
    painter.drawText(rect(), static_cast<int>(alignment_) | Qt::TextSingleLine,
                     QFontMetrics(f).elidedText(text_, Qt::ElideRight, width()));
}

}  // namespace varneth
