#pragma once

#include "ui/shield_drawing.h"

#include <QImage>
#include <QWidget>

namespace varneth {

// Paints one realm's shield filling its frame; callers give it square sizes.
class RealmShieldView : public QWidget {
    Q_OBJECT
public:
    RealmShieldView(const tessik::RealmIdentity& identity, const ShieldColours& colours, QWidget* parent = nullptr);

    const tessik::RealmIdentity& identity() const { return identity_; }
    void setIdentity(const tessik::RealmIdentity& identity);
    // The palette changed: the same identity in the new colours.
    void setColours(const ShieldColours& colours);

    QSize sizeHint() const override { return {28, 28}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    tessik::RealmIdentity identity_;
    ShieldColours colours_;
    // The picture last painted, for its size and pixel ratio; dropped when
    // the identity or the colours change.
    QImage picture_;
    QSize pictureSize_;
    qreal pictureRatio_ = 0;
};

}  // namespace varneth
