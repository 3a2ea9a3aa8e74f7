#pragma once

class QFrame;
class QVBoxLayout;
class QWidget;

namespace varneth {

// The one-pixel line between two rows of a patrol page card, in ink at 0.12
// of the current look. Named "divider".
QFrame* rowDivider(QWidget* parent);

// A vertical layout on `box` without margins, its items `spacing` apart.
QVBoxLayout* rowStack(QWidget* box, int spacing);

}  // namespace varneth
