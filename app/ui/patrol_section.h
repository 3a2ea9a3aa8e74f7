#pragma once

#include <functional>
#include <initializer_list>
#include <optional>

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QWidget>

#include "model/app_model.h"
#include "ui/look.h"
#include "ui/symbol.h"

class QTimer;

namespace varneth {

// Calls `refresh` once, after the current turn of the event loop, whenever any
// of `fields` changed: a patrol's adoption writes many fields in a row and the
// section is redrawn once for all of them. Lives as long as `owner`.
void refreshOnFields(AppModel& model, QObject* owner, std::initializer_list<AppModel::Field> fields,
                     std::function<void()> refresh);

// A section's refresh held back while the section is hidden (a hidden section
// has nothing to lay out) and run when it next shows. The section calls
// markFresh() as its refresh begins, however that refresh was called.
class ShownRefresh : public QObject {
public:
    enum class WhileHidden {
        // The refresh waits for the next show.
        waits,
        // The refresh runs hidden, on a frame of its own: a kept page whose
        // refresh is dear would otherwise spend it on the frame it shows in.
        catchesUp,
    };
    ShownRefresh(QWidget* section, std::function<void()> refresh, WhileHidden whileHidden = WhileHidden::waits);
    // Refreshes now when the section is visible, else as `WhileHidden` says.
    void request();
    void markFresh() { stale_ = false; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void run();

    QWidget* section_;
    std::function<void()> refresh_;
    WhileHidden whileHidden_;
    bool stale_ = true;
    bool catchUpPosted_ = false;
};

// A one-line plain-text label in a font and colour.
QLabel* plainLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent);
void setLabelColor(QWidget* label, const QColor& color);
// The same in a colour of the look, taken afresh after each change of look
// and made readable as text (Look::text). Set once, as the label is made.
QLabel* plainLabel(const QString& text, const QFont& font, LookColour color, QWidget* parent);
void setLabelColor(QWidget* label, LookColour color);
// `widget->setColor()` in a colour of the look made readable as text, or
// setSymbolTint() in the colour itself, now and after each change of look.
// Once per widget, as it is made.
template <class W>
void followColour(W* widget, LookColour color) {
    followLook(widget, [widget, color](const Look& look) { widget->setColor(look.text(color.in(look))); });
}
template <class W>
void followSymbolTint(W* widget, LookColour color) {
    followLook(widget, [widget, color](const Look& look) { widget->setSymbolTint(color.in(look)); });
}

// One of our symbols, tinted, in a square of `frame` points; the symbol itself
// is drawn at `size`. No symbol leaves the square empty.
QLabel* symbolIcon(std::optional<Symbol> symbol, int size, const QColor& tint, int frame, QWidget* parent);
void setSymbol(QLabel* icon, std::optional<Symbol> symbol, int size, const QColor& tint);
// The same tinted in a colour of the look, drawn again after each change of
// look; setSymbol() with a LookColour changes the symbol and keeps following.
QLabel* symbolIcon(std::optional<Symbol> symbol, int size, LookColour tint, int frame, QWidget* parent);
void setSymbol(QLabel* icon, std::optional<Symbol> symbol, int size, LookColour tint);

// A small indeterminate progress indicator: a turning arc (still when
// animations are off).
class BusyIndicator : public QWidget {
    Q_OBJECT
public:
    explicit BusyIndicator(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer* timer_;
    int angle_ = 90;
};

// The tinted strip the patrol page reports outcomes in: a symbol, the message
// and at most one button, on the tint at 0.14 with a border at 0.35.
class StatusBannerView : public QWidget {
    Q_OBJECT
public:
    StatusBannerView(const QString& message, PaletteColor color, Symbol symbol, QWidget* parent = nullptr);
    // Shows the button titled `label` calling `action`; an empty action hides it.
    void setAction(const QString& label, std::function<void()> action);
    // The button's help (a tool tip, and its description to a screen reader).
    void setActionHelp(const QString& help);
    // Presses the button as a click does; false without one shown.
    bool pressAction();
    QString message() const;
    // The tint in the look of now.
    QColor color() const { return currentLook().color(color_); }
    // The drawn strip: the cards' face, clear of the room their shadow takes.
    QRectF faceRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PaletteColor color_;
    QLabel* text_;
    class KobbinButton* button_;
    std::function<void()> action_;
};

}  // namespace varneth
