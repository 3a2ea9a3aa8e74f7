/*
 * Shows an optional symbol beside plain text in a row. The symbol is a square pixmap whose side is
 * the text font's line height. Every change that can alter that pixmap goes through refreshSymbol:
 * the symbol, tint, font, palette, style, enabled state or first show. refreshSymbol rebuilds it
 * at the current pixel ratio and colour.
 */
#include "ui/symbol_label_view.h"

#include "ui/symbol_label.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>

namespace varneth {

SymbolLabelView::SymbolLabelView(const QString& text, std::optional<Symbol> symbol, QWidget* parent)
    : QWidget(parent), symbol_(symbol), icon_(new QLabel(this)), text_(new QLabel(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    icon_->setObjectName(QStringLiteral("symbolLabel.symbol"));
    icon_->setAlignment(Qt::AlignCenter);
    text_->setObjectName(QStringLiteral("symbolLabel.text"));
    text_->setTextFormat(Qt::PlainText);
    text_->setText(text);
    layout->addWidget(icon_);
    // Stretch 1 gives the spare width to the text, while the symbol keeps its fixed square.
    layout->addWidget(text_, 1);
    refreshSymbol();
}

QString SymbolLabelView::text() const { return text_->text(); }

void SymbolLabelView::setText(const QString& text) { text_->setText(text); }

void SymbolLabelView::setSymbol(std::optional<Symbol> symbol) {
    symbol_ = symbol;
    refreshSymbol();
}

void SymbolLabelView::setSymbolTint(const QColor& tint) {
    tint_ = tint;
    refreshSymbol();
}

void SymbolLabelView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
    case QEvent::EnabledChange:
        refreshSymbol();
        break;
    default:
        break;
    }
}

void SymbolLabelView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The screen, and with it the pixel ratio, is known only once shown.
    refreshSymbol();
}

void SymbolLabelView::refreshSymbol() {
    const int side = QFontMetrics(text_->font()).height();
    // Without a set tint, the symbol takes the text's foreground colour. It uses the disabled
    // group when the widget is disabled, so it dims with the text.
    const QColor tint =
        tint_.isValid() ? tint_ : text_->palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, text_->foregroundRole());
    // A label without a symbol is its text alone, with no gap before it.
    icon_->setVisible(symbol_.has_value());
    icon_->setFixedSize(side, side);
    // With no symbol, the pixmap is also cleared, not only hidden.
    icon_->setPixmap(symbol_ ? SymbolImage::pixmap(*symbol_, QSize(side, side), tint, devicePixelRatioF()) : QPixmap());
}

}  // namespace varneth
