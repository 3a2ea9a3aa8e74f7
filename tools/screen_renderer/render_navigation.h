#pragma once

#include <QDir>

class QApplication;

namespace varneth {

// Renders the main window's frame in every state, theme and appearance into
// `out`; returns the number of pictures and clears `ok` on a failure.
int renderNavigation(QApplication& application, const QDir& out, bool& ok);

}  // namespace varneth
