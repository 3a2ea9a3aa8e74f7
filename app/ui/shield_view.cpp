#include "ui/shield_view.h"

#include <QPainter>

namespace varneth {

RealmShieldView::RealmShieldView(const tessik::RealmIdentity& identity, const ShieldColours& colours, QWidget* parent)
    : QWidget(parent), identity_(identity), colours_(colours) {
    setAttribute(Qt::WA_TranslucentBackground);
}

void RealmShieldView::setIdentity(const tessik::RealmIdentity& identity) {
    if (identity == identity_) return;
    identity_ = identity;
    update();
}

void RealmShieldView::setColours(const ShieldColours& colours) {
    colours_ = colours;
    update();
}

void RealmShieldView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), ShieldDrawing::renderWithShadow(size(), devicePixelRatioF(), identity_, colours_));
}

}  // namespace varneth
