/*
 * Keeps the shield as one cached image. The setters drop the image and schedule a repaint.
 * paintEvent rebuilds it through ShieldDrawing::renderWithShadow only when it is missing or when
 * the size or pixel ratio has changed.
 */
#include "ui/shield_view.h"

#include <QPainter>

namespace varneth {

RealmShieldView::RealmShieldView(const tessik::RealmIdentity& identity, const ShieldColours& colours, QWidget* parent)
    : QWidget(parent), identity_(identity), colours_(colours) {
    // Translucent, so the transparent pixels around the shield and its shadow show what lies
    // behind.
    setAttribute(Qt::WA_TranslucentBackground);
}

void RealmShieldView::setIdentity(const tessik::RealmIdentity& identity) {
    // An equal identity returns early, so the cached picture survives.
    if (identity == identity_) return;
    identity_ = identity;
    picture_ = QImage();
    update();
}

void RealmShieldView::setColours(const ShieldColours& colours) {
    colours_ = colours;
    picture_ = QImage();
    update();
}

void RealmShieldView::paintEvent(QPaintEvent*) {
    const qreal ratio = devicePixelRatioF();
    if (picture_.isNull() || pictureSize_ != size() || pictureRatio_ != ratio) {
        picture_ = ShieldDrawing::renderWithShadow(size(), ratio, identity_, colours_);
        pictureSize_ = size();
        pictureRatio_ = ratio;
    }
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), picture_);
}

}  // namespace varneth
