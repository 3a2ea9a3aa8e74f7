#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QStringList>

#include "ui/symbol.h"

class QAbstractButton;
class QAction;

namespace varneth {

// Our own single-colour symbols, compiled in as ":/varneth/symbols/<name>.svg"
// and tinted when drawn: the SVG is rendered, then every painted pixel takes
// the tint with its coverage kept.
struct SymbolImage {
    static QString resourcePath(const QString& name);
    static bool exists(const QString& name);
    // Every symbol compiled in, sorted.
    static QStringList availableNames();

    // `symbol` at `size` logical pixels for `devicePixelRatio`.
    static QPixmap pixmap(Symbol symbol, const QSize& size, const QColor& tint, qreal devicePixelRatio = 1.0);

    // An icon drawing the symbol at whatever size it is asked for. Without a
    // tint it takes the application palette's button text colour of the
    // icon's mode when it is drawn, so it follows theme changes and disabling.
    static QIcon icon(Symbol symbol, const QColor& tint = QColor());
};

// A title paired with a symbol for a button, an action or a tab. The title is
// shown exactly as given; callers style the control around it.
struct SymbolLabel {
    QString title;
    Symbol symbol;

    // The title with "&" doubled, so Qt shows it instead of taking it as a
    // shortcut marker.
    QString mnemonicSafeTitle() const;
    QIcon icon(const QColor& tint = QColor()) const { return SymbolImage::icon(symbol, tint); }
};

SymbolLabel makeSymbolLabel(const QString& title, Symbol symbol);

// Text and icon onto a control. An invalid tint follows the palette.
void applySymbolLabel(QAbstractButton& button, const SymbolLabel& label, const QColor& tint = QColor());
void applySymbolLabel(QAction& action, const SymbolLabel& label, const QColor& tint = QColor());

// "&" doubled for any text Qt would scan for a shortcut marker.
QString mnemonicSafe(const QString& text);

}  // namespace varneth
