/*
 * Turns symbol names into tinted pixmaps and icons. A name resolves to a QSvgRenderer, parsed
 * once, for its compiled-in SVG. renderTinted paints it centred at the pixel size and recolours
 * it, and pixmapNamed caches the result in QPixmapCache by name, pixel size and tint.
 * SymbolIconEngine follows the same path for QIcon and picks the tint from the icon mode at draw
 * time. A name without an SVG falls back to the icon theme, untinted.
 */
#include "ui/symbol_label.h"

#include <optional>

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QIconEngine>
#include <QImage>
#include <QLoggingCategory>
#include <QPainter>
#include <QPalette>
#include <QPixmapCache>
#include <QSet>
#include <QSvgRenderer>

#include <cmath>
#include <memory>

namespace varneth {

namespace {

Q_LOGGING_CATEGORY(lcSymbols, "varneth.symbols")

QImage renderTinted(QSvgRenderer& renderer, const QSize& pixelSize, const QColor& tint) {
    QImage image(pixelSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QSizeF drawn = renderer.viewBoxF().size();
    // The view box is scaled to fit with its aspect ratio kept, then centred. A 20×10 view box in
    // a 32×32 image draws at 32×16, starting at y 8.
    drawn.scale(QSizeF(pixelSize), Qt::KeepAspectRatio);
    const QRectF target(QPointF((pixelSize.width() - drawn.width()) / 2, (pixelSize.height() - drawn.height()) / 2),
                        drawn);
    renderer.render(&painter, target);
    // SourceIn keeps each pixel's coverage and takes its colour from the tint, so antialiased
    // edges stay soft whatever colours the SVG used.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), tint);
    return image;
}

// Renderers are parsed once per name; symbols are drawn on the GUI thread only.
QSvgRenderer* rendererFor(const QString& name) {
    // Static and unlocked, hence GUI thread only. A null entry is stored as well, so a missing or
    // unparsable SVG is looked up just once.
    static QHash<QString, std::shared_ptr<QSvgRenderer>> renderers;
    auto found = renderers.constFind(name);
    if (found != renderers.constEnd()) return found->get();
    std::shared_ptr<QSvgRenderer> renderer;
    if (SymbolImage::exists(name)) {
        renderer = std::make_shared<QSvgRenderer>(SymbolImage::resourcePath(name));
        // An SVG that fails to parse counts as missing, which sends callers to the theme fallback.
        if (!renderer->isValid()) renderer.reset();
    }
    renderers.insert(name, renderer);
    return renderer.get();
}

void warnMissingOnce(const QString& name) {
    static QSet<QString> warned;
    if (warned.contains(name)) return;
    warned.insert(name);
    qCWarning(lcSymbols, "no drawing for symbol \"%s\"", qUtf8Printable(name));
}

// Disabled mode takes disabled button text, Selected takes highlighted text, and every other mode
// takes active button text.
QColor paletteTint(QIcon::Mode mode) {
    const QPalette palette = QGuiApplication::palette();
    switch (mode) {
    case QIcon::Disabled:
        return palette.color(QPalette::Disabled, QPalette::ButtonText);
    case QIcon::Selected:
        return palette.color(QPalette::Active, QPalette::HighlightedText);
    default:
        return palette.color(QPalette::Active, QPalette::ButtonText);
    }
}

QPixmap pixmapNamed(const QString& name, const QSize& size, const QColor& tint, qreal devicePixelRatio);

class SymbolIconEngine final : public QIconEngine {
public:
    SymbolIconEngine(QString name, QColor tint) : name_(std::move(name)), tint_(std::move(tint)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        // Renders at the target device's pixel ratio, so icons stay sharp on dense screens. A
        // painter without a device uses ratio 1.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(rect, scaledPixmap(rect.size(), mode, state, ratio));
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override {
        return pixmapNamed(name_, size, tintFor(mode), scale);
    }
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine* clone() const override { return new SymbolIconEngine(name_, tint_); }
    QString key() const override { return QStringLiteral("varneth-symbol"); }
    QString iconName() override { return name_; }
    bool isNull() override {
        // Asked on every paint of the icon; our own symbols never come or go.
        if (!ours_) ours_ = SymbolImage::exists(name_);
        // Our own answer is cached, but the theme is asked again each time.
        return !*ours_ && !QIcon::hasThemeIcon(name_);
    }

private:
    std::optional<bool> ours_;

    // With no tint, the palette decides per mode. A set tint is kept for every mode except
    // Disabled, where its alpha drops to 40 %, so an opaque tint draws at 0.4.
    QColor tintFor(QIcon::Mode mode) const {
        if (!tint_.isValid()) return paletteTint(mode);
        if (mode != QIcon::Disabled) return tint_;
        QColor faded = tint_;
        faded.setAlphaF(tint_.alphaF() * 0.4f);
        return faded;
    }

    QString name_;
    QColor tint_;
};

}  // namespace

QString SymbolImage::resourcePath(const QString& name) {
    return QStringLiteral(":/varneth/symbols/") + name + QStringLiteral(".svg");
}

bool SymbolImage::exists(const QString& name) {
    // A name never reaches outside the symbols folder.
    if (name.isEmpty() || name.contains(QLatin1Char('/'))) return false;
    return QFile::exists(resourcePath(name));
}

QStringList SymbolImage::availableNames() {
    QStringList names;
    const QStringList files = QDir(QStringLiteral(":/varneth/symbols")).entryList({QStringLiteral("*.svg")}, QDir::Files);
    // Chops the four-character ".svg", so "doc.text.svg" yields "doc.text".
    for (const QString& file : files) names.append(file.chopped(4));
    names.sort();
    return names;
}

namespace {

// A drawing by its name; one we lack (a build without its SVG) falls back to
// the icon theme, untinted, and is null when neither has it.
QPixmap pixmapNamed(const QString& name, const QSize& size, const QColor& tint, qreal devicePixelRatio) {
    if (size.isEmpty() || name.isEmpty()) return {};
    // A ratio of zero or below is treated as 1.
    const qreal ratio = devicePixelRatio > 0 ? devicePixelRatio : 1.0;
    // The logical size times the ratio, rounded, and at least one pixel: 16×16 at ratio 1.5
    // renders at 24×24.
    const QSize pixelSize(std::max(1, int(std::lround(size.width() * ratio))),
                          std::max(1, int(std::lround(size.height() * ratio))));
    QSvgRenderer* renderer = rendererFor(name);
    if (!renderer) {
        warnMissingOnce(name);
        const QIcon themed = QIcon::fromTheme(name);
        if (themed.isNull()) return {};
        // Theme images are neither tinted nor put in the pixmap cache.
        QPixmap fallback = themed.pixmap(size, ratio);
        return fallback;
    }
    // The key holds the pixel size and the tint's ARGB as eight hex digits, so each size or colour
    // of a symbol caches separately. The ratio is not in the key, so it is set on each pixmap
    // handed out.
    const QString key = QStringLiteral("varneth-symbol/%1/%2x%3/%4")
                            .arg(name)
                            .arg(pixelSize.width())
                            .arg(pixelSize.height())
                            .arg(tint.rgba(), 8, 16, QLatin1Char('0'));
    QPixmap cached;
    if (QPixmapCache::find(key, &cached)) {
        cached.setDevicePixelRatio(ratio);
        return cached;
    }
    QPixmap result = QPixmap::fromImage(renderTinted(*renderer, pixelSize, tint));
    QPixmapCache::insert(key, result);
    result.setDevicePixelRatio(ratio);
    return result;
}

}  // namespace

QPixmap SymbolImage::pixmap(Symbol symbol, const QSize& size, const QColor& tint, qreal devicePixelRatio) {
    return pixmapNamed(symbolName(symbol), size, tint, devicePixelRatio);
}

QIcon SymbolImage::icon(Symbol symbol, const QColor& tint) {
    return QIcon(new SymbolIconEngine(symbolName(symbol), tint));
}

QString mnemonicSafe(const QString& text) {
    QString escaped = text;
    // "Save & Quit" becomes "Save && Quit", which Qt shows as one ampersand with no shortcut.
    escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return escaped;
}

QString SymbolLabel::mnemonicSafeTitle() const { return mnemonicSafe(title); }

SymbolLabel makeSymbolLabel(const QString& title, Symbol symbol) { return SymbolLabel{title, symbol}; }

void applySymbolLabel(QAbstractButton& button, const SymbolLabel& label, const QColor& tint) {
    button.setText(label.mnemonicSafeTitle());
    button.setIcon(label.icon(tint));
}

void applySymbolLabel(QAction& action, const SymbolLabel& label, const QColor& tint) {
    action.setText(label.mnemonicSafeTitle());
    action.setIcon(label.icon(tint));
    // Menus would otherwise hide the symbol on desktops that turn menu icons off.
    action.setIconVisibleInMenu(true);
}

}  // namespace varneth
