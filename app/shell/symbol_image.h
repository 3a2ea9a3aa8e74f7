#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>

namespace varneth {

// Our own symbol drawings (":/varneth/symbols/NAME.svg", named like the
// system symbols the screens ask for) rendered at `size` and tinted with
// `tint`. Falls back to the icon theme, then to an empty pixmap.
QPixmap tintedSymbol(const QString& name, int size, const QColor& tint, qreal devicePixelRatio = 1.0);
QString symbolResourcePath(const QString& name);

}  // namespace varneth
