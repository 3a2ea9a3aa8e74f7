/*
 * Turns palette colours into text colours that meet a contrast minimum, holds the one process-wide
 * look and tells followers when it changes, and builds the Fusion palette and style sheet from a
 * look. readable() lays the background over paper and the text over that, measures the contrast,
 * and if it falls short walks the lightness of the same hue until it passes. text() runs
 * readable() over the paper, card and shade surfaces in turn. setCurrentLook() stores into gLook
 * and emits through the LookFollowers singleton, which followLook() and onLookChange() connect to
 * with the owner as context. paletteFor() and styleSheetFor() read only the look they are given.
 */
#include "ui/look.h"

#include <QObject>
#include <QPalette>

#include <algorithm>
#include <cmath>

namespace varneth {

namespace {

// Written only by setCurrentLook(); currentLook() hands out copies.
Look gLook;

// Alpha goes out as 0 to 1 with three decimals, e.g. alpha 128 gives "0.502".
QString css(const QColor& c) {
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(QString::number(c.alphaF(), 'f', 3));
}

}  // namespace

double contrastRatio(const QColor& a, const QColor& b) {
    auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    auto luminance = [&](const QColor& c) {
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    // The 0.05 added to each side keeps the ratio finite; the larger over the smaller makes it at
    // least 1, e.g. white on black is 1.05 / 0.05 = 21.
    const double la = luminance(a) + 0.05;
    const double lb = luminance(b) + 0.05;
    return la > lb ? la / lb : lb / la;
}

// The result is always opaque and under's alpha is ignored: half-opaque red over white gives (1,
// 0.5, 0.5).
QColor composite(const QColor& top, const QColor& under) {
    const double a = top.alphaF();
    return QColor::fromRgbF(float(top.redF() * a + under.redF() * (1 - a)), float(top.greenF() * a + under.greenF() * (1 - a)),
                            float(top.blueF() * a + under.blueF() * (1 - a)));
}

double minimumTextContrast(double pixelSize, bool bold) {
    // 20 px bold needs 3.0; 20 px regular needs 4.5.
    return pixelSize >= 24 || (bold && pixelSize >= 18.66) ? 3.0 : 4.5;
}

QColor Look::readable(const QColor& text, const QColor& background, double minimum) const {
    // A see-through background is judged as it shows over the paper, and the text as it shows over
    // that.
    const QColor under = composite(background, color(PaletteColor::paper));
    const QColor shown = composite(text, under);
    if (contrastRatio(shown, under) >= minimum) return text;
    // A little past the least, so a surface a shade off the one given still passes.
    const double target = minimum + 0.2;
    float hue = 0, saturation = 0, lightness = 0;
    shown.getHslF(&hue, &saturation, &lightness);
    // Away from the background: darker text on a lighter surface.
    const auto luminance = [](const QColor& c) { return 0.2126 * c.redF() + 0.7152 * c.greenF() + 0.0722 * c.blueF(); };
    // These weights act on unlinearized channels; they only choose the direction to move in. A tie
    // goes darker in the light appearance.
    const bool darker = luminance(shown) < luminance(under) ||
                        (luminance(shown) == luminance(under) && appearance == Appearance::light);
    QColor made = shown;
    // Lightness moves 0.01 per step, clamped to 0..1, and stops at the first step reaching the
    // target; if none does, the last step is returned. Example: starting at lightness 0.60 and
    // going darker, step 10 tries 0.50. A passing colour comes back as given, possibly
    // translucent; a made one is always opaque.
    for (int step = 1; step <= 100; ++step) {
        const float l = darker ? std::max(0.0f, lightness - 0.01f * float(step)) : std::min(1.0f, lightness + 0.01f * float(step));
        // Qt reports the hue of a grey as negative; 0 keeps fromHslF in range.
        made = QColor::fromHslF(hue < 0 ? 0 : hue, saturation, l);
        if (contrastRatio(made, under) >= target) break;
    }
    return made;
}

QColor Look::onPaper(const QColor& top) const { return composite(top, color(PaletteColor::paper)); }

QColor Look::text(const QColor& wanted, double minimum) const {
    const QColor paper = color(PaletteColor::paper);
    // Paper itself, the card at 0.85 over paper and the shade at 0.78 over paper.
    const QColor surfaces[] = {paper, composite(color(PaletteColor::cardSurface, 0.85), paper),
                               composite(color(PaletteColor::paperShade, 0.78), paper)};
    QColor made = wanted;
    // Each surface in turn; a second round for one the first made worse.
    for (int round = 0; round < 2; ++round)
        for (const QColor& surface : surfaces) made = readable(made, surface, minimum);
    return made;
}

QColor Look::onAccent() const {
    const QColor accent = color(PaletteColor::fernDark);
    // Paper and ink come from the light variant whatever the appearance; the one with more
    // contrast against the accent is then made readable at 4.5.
    const QColor paper = AppPalette::paper(theme).light.toColor();
    const QColor ink = AppPalette::ink(theme).light.toColor();
    return readable(contrastRatio(accent, paper) >= contrastRatio(accent, ink) ? paper : ink, accent);
}

// Tells the widgets that follow the look of a change.
class LookFollowers : public QObject {
    Q_OBJECT
public:
    static LookFollowers& instance() {
        static LookFollowers followers;
        return followers;
    }
Q_SIGNALS:
    void changed();
};

Look currentLook() { return gLook; }

void setCurrentLook(Look look) {
    // An unchanged look emits nothing, so followers refresh only on a real change.
    if (look == gLook) return;
    gLook = look;
    Q_EMIT LookFollowers::instance().changed();
}

void onLookChange(QObject* owner, std::function<void()> changed) {
    // With owner as context the connection ends when owner is destroyed.
    QObject::connect(&LookFollowers::instance(), &LookFollowers::changed, owner, std::move(changed));
}

void followLook(QObject* owner, std::function<void(const Look&)> apply) {
    // Applied once now; each later change reads gLook when the signal fires, not the look as it
    // was here.
    apply(gLook);
    QObject::connect(&LookFollowers::instance(), &LookFollowers::changed, owner,
                     [apply = std::move(apply)] { apply(gLook); });
}

QPalette paletteFor(const Look& look) {
    const QColor paper = look.color(PaletteColor::paper);
    const QColor shade = look.color(PaletteColor::paperShade);
    const QColor card = look.color(PaletteColor::cardSurface);
    const QColor ink = look.color(PaletteColor::ink);
    const QColor accent = look.color(PaletteColor::fernDark);
    const bool dark = look.appearance == Appearance::dark;

    QPalette p;
    // The three groups differ only in disabled text (ink at 0.38) and in the highlight and its
    // text.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        const QColor text = disabled ? look.color(PaletteColor::ink, 0.38) : ink;
        p.setColor(group, QPalette::Window, paper);
        p.setColor(group, QPalette::WindowText, text);
        p.setColor(group, QPalette::Base, card);
        p.setColor(group, QPalette::AlternateBase, shade);
        p.setColor(group, QPalette::Text, text);
        p.setColor(group, QPalette::Button, card);
        p.setColor(group, QPalette::ButtonText, text);
        // The destructive title on a dialog's button: red, in a shade that reads
        // on the button's face, lighter in dark (and darker in light) than a card; held above 4.5:1 so
        // its antialiased strokes read too.
        p.setColor(group, QPalette::BrightText, look.readable(look.color(PaletteColor::red), dark ? card.lighter(125) : card.darker(104), 5.0));
        p.setColor(group, QPalette::ToolTipBase, card);
        p.setColor(group, QPalette::ToolTipText, ink);
        // Ink at 0.45 is faint, so it is held to 4.5:1 on the card.
        p.setColor(group, QPalette::PlaceholderText, look.readable(look.color(PaletteColor::ink, 0.45), card));
        p.setColor(group, QPalette::Highlight, disabled ? shade : accent);
        p.setColor(group, QPalette::HighlightedText, disabled ? text : look.onAccent());
        p.setColor(group, QPalette::Link, accent);
        p.setColor(group, QPalette::LinkVisited, look.color(PaletteColor::plum));
        // Fusion draws bevels and frames from these.
        p.setColor(group, QPalette::Light, dark ? card.lighter(130) : card.lighter(105));
        p.setColor(group, QPalette::Midlight, dark ? card.lighter(115) : card);
        p.setColor(group, QPalette::Mid, dark ? shade.lighter(160) : shade.darker(115));
        p.setColor(group, QPalette::Dark, dark ? shade : shade.darker(140));
        p.setColor(group, QPalette::Shadow, dark ? QColor(0, 0, 0) : shade.darker(250));
    }
    return p;
}

QString styleSheetFor(const Look& look) {
    const QString ink = css(look.color(PaletteColor::ink));
    const QString stroke = css(look.color(PaletteColor::ink, 0.16));
    const QString card = css(look.color(PaletteColor::cardSurface));
    const QString accent = css(look.color(PaletteColor::fernDark));
    const QString onAccent = css(look.onAccent());
    const QString secondary = css(look.color(PaletteColor::ink, 0.38));
    // %1 ink, %2 stroke, %3 card, %4 accent, %5 text on the accent, %6 secondary; all six are
    // filled in one arg() call.
    return QStringLiteral(
               "QToolTip { color: %1; background-color: %3; border: 1px solid %2; padding: 3px 5px; }\n"
               "QMenu { color: %1; background-color: %3; border: 1px solid %2; padding: 4px; }\n"
               "QMenu::item { padding: 4px 18px 4px 12px; border-radius: 4px; }\n"
               "QMenu::item:selected { background-color: %4; color: %5; }\n"
               "QMenu::item:disabled { color: %6; }\n"
               "QMenu::separator { height: 1px; background: %2; margin: 4px 6px; }\n")
        .arg(ink, stroke, card, accent, onAccent, secondary);
}

}  // namespace varneth

#include "look.moc"
