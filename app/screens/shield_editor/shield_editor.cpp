/*
 * openShieldEditor here ignores both its arguments and returns at once.
 */
#include "screens/shield_editor/shield_editor.h"

namespace varneth {

void openShieldEditor(const PageContext&, QWidget*) {}

}  // namespace varneth
