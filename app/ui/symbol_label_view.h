#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

#include "ui/symbol.h"

class QLabel;

namespace varneth {

// A symbol followed by plain text: the standalone form of a symbol label.
// The text is never read as markup or as a shortcut.
class SymbolLabelView : public QWidget {
    Q_OBJECT
public:
    SymbolLabelView(const QString& text, std::optional<Symbol> symbol, QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    std::optional<Symbol> symbol() const { return symbol_; }
    void setSymbol(std::optional<Symbol> symbol);
    // Without a tint (the default) the symbol takes the text's colour.
    void setSymbolTint(const QColor& tint);

    QLabel* textLabel() const { return text_; }
    QLabel* symbolLabel() const { return icon_; }

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refreshSymbol();

    std::optional<Symbol> symbol_;
    QColor tint_;
    QLabel* icon_;
    QLabel* text_;
};

}  // namespace varneth
