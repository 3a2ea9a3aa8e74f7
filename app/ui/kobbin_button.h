#pragma once

#include <QAbstractButton>

#include <optional>

#include "ui/symbol.h"

namespace varneth {

class PressAnimator;
struct Look;

// The shared buttons. Titles are plain text: "&" shows as "&" and makes no
// shortcut. Every kind has the press look.
//   primary   the main action of a page: filled with the accent, large
//   bordered  a secondary action: card surface with a thin ink outline
//   link      accent-coloured text only
//   plain     ink text only, for rows of commands such as the tray panel's
class KobbinButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Kind { primary, bordered, link, plain };
    // A destructive button (one that moves things to the Trash) has its title
    // and outline in the palette's destructive colour; a primary button keeps
    // its accent fill.
    enum class Role { none, destructive };

    explicit KobbinButton(const QString& title, Kind kind = Kind::bordered, QWidget* parent = nullptr);

    Kind kind() const { return kind_; }
    void setKind(Kind kind);
    Role role() const { return role_; }
    void setRole(Role role);
    // The destructive colour made dark (or light) enough to read as small
    // text on the card surface of `look`.
    static QColor destructiveColor(const Look& look);
    // A symbol drawn before the title, tinted like the title; none by default.
    std::optional<Symbol> symbol() const { return symbol_; }
    void setSymbol(std::optional<Symbol> symbol);
    // Makes the button as wide as its parent's layout gives it, title leading.
    void setLeadingAligned(bool leading);
    // The small control size: lower, narrower padding, callout text; a primary
    // and a bordered button side by side are then the same height.
    bool isSmall() const { return small_; }
    void setSmall(bool small);
    // A leading-aligned title may wrap onto more lines when the button is
    // narrower than it: a narrow sidebar, or a platform's wider font, never
    // cuts it.
    void setWrapsTitle(bool wraps);
    bool hasHeightForWidth() const override { return wraps_; }
    int heightForWidth(int width) const override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    double pressProgress() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Return and Enter press a focused button, as Space does.
    void keyPressEvent(QKeyEvent* event) override;

private:
    QFont titleFont() const;
    int height_() const;
    int horizontalPadding() const;
    int titleWidthFor(int width) const;

    Kind kind_;
    Role role_ = Role::none;
    std::optional<Symbol> symbol_;
    bool leading_ = false;
    bool small_ = false;
    bool wraps_ = false;
    PressAnimator* press_;
};

}  // namespace varneth
