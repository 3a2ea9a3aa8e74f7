#pragma once

#include <QRect>

namespace varneth {

// Where each part of a finding row lies, for a row of the given width whose
// top is at 0. Painting and clicks use the same geometry.
struct FindingRowGeometry {
    QRect checkbox;
    QRect icon;
    QRect name;
    QRect explanation;
    QRect sizeChip;
    QRect reasonChip;
    QRect why;
    QRect evidenceBox;
    QRect evidence;
    QRect confidence;
    QRect reveal;
    QRect trash;
    QRect gone;
    int height = 0;
};

}  // namespace varneth
