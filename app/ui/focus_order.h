#pragma once

#include <QList>

class QWidget;

namespace varneth {

// Tab follows what is drawn: the controls in the order their layouts place
// them, column by column, whatever order they were made in. Rows rebuilt on
// a refresh take their drawn place, not the end of the chain.
namespace FocusOrder {

// The visible, enabled controls below `root` that Tab stops at, in reading order.
QList<QWidget*> tabStops(QWidget* root);

// Moves the focus to the stop after (or before) the focused one within
// `window`, round to the start; false when `window` has no stop.
bool move(QWidget* window, bool next);

// Scrolls every scroll area holding `stop` until it shows, as Tab does.
void reveal(QWidget* stop);

}  // namespace FocusOrder

}  // namespace varneth
