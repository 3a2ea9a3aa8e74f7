#pragma once

class QApplication;

namespace varneth {

// Writes where each visible named widget is on the screen to the file named
// by VARNETH_WIDGET_MAP, so scripted sessions in the real binary (tools/journeys)
// can click controls no key reaches. One line per widget, in window order:
//   OBJECTNAME<TAB>X<TAB>Y<TAB>WIDTH<TAB>HEIGHT   (global, the part its parents show)
// and, first, the widget with the keyboard focus (so a script can tell where
// Tab has taken it):
//   (focus)<TAB>OBJECTNAME<TAB>CLASSNAME<TAB>A BUTTON'S TEXT
// and, when that is a list or table with a current row, the part of that row
// shown on the screen and the row's whole height:
//   (current)<TAB>X<TAB>Y<TAB>WIDTH<TAB>HEIGHT<TAB>ROW HEIGHT
// rewritten atomically 150 ms after the last show, hide, move, resize or focus change.
// Does nothing when the variable is unset.
void writeWidgetMapIfAsked(QApplication& application);

}  // namespace varneth
