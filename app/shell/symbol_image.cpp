/*
 * Renders a named symbol into a transparent square image at the device's pixel size and returns it
 * as a pixmap. It draws the bundled SVG when the file exists and parses, or else the icon theme's
 * icon of that name. It then paints the tint over every drawn pixel, keeping only their alpha. It
 * returns an empty pixmap when neither source knows the name.
 */
#include "shell/symbol_image.h"

#include <QFile>
#include <QIcon>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

namespace varneth {

QString symbolResourcePath(const QString& name) { return QStringLiteral(":/varneth/symbols/%1.svg").arg(name); }

QPixmap tintedSymbol(const QString& name, int size, const QColor& tint, qreal devicePixelRatio) {
    // Rounded up so a fractional ratio never crops the symbol: size 15 at ratio 1.5 gives 22.5, so
    // 23 pixels.
    const int pixels = static_cast<int>(std::ceil(size * devicePixelRatio));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const QString path = symbolResourcePath(name);
    bool drawn = false;
    if (QFile::exists(path)) {
        QSvgRenderer renderer(path);
        if (renderer.isValid()) {
            QPainter painter(&image);
            // A drawing without a default size fills the square. Otherwise it keeps its aspect and
            // is centred: a 24x12 drawing in 48 pixels becomes 48x24, drawn 12 pixels down.
            const QSizeF natural = renderer.defaultSize().isEmpty() ? QSizeF(pixels, pixels) : renderer.defaultSize();
            const QSizeF fitted = natural.scaled(QSizeF(pixels, pixels), Qt::KeepAspectRatio);
            renderer.render(&painter, QRectF(QPointF((pixels - fitted.width()) / 2, (pixels - fitted.height()) / 2),
                                             fitted));
            drawn = true;
        }
    }
    if (!drawn) {
        const QIcon themed = QIcon::fromTheme(name);
        if (themed.isNull()) return {};
        QPainter painter(&image);
        themed.paint(&painter, QRect(0, 0, pixels, pixels));
    }
    {
        QPainter painter(&image);
        // SourceIn keeps only the alpha of what was drawn. The symbol's own colours give way to
        // the tint, and empty pixels stay transparent.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(image.rect(), tint);
    }
    QPixmap pixmap = QPixmap::fromImage(image);
    // The ratio makes the pixmap lay out at `size` logical pixels, not at its pixel count.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    return pixmap;
}

}  // namespace varneth
