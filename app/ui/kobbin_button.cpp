/*
 * A push button drawn by hand in four kinds: primary (accent fill), bordered (card fill with an
 * outline), link (accent text) and plain (bare title, tinted on hover). Each can be small, carry a
 * leading symbol, take a destructive red role or wrap its title. Its size comes from height_ and
 * horizontalPadding for the kind, plus kPressRoom for the press offset that the PressAnimator's
 * progress feeds into the paint transform. paintEvent draws, under that transform, the background,
 * then the focus ring, then the symbol and title; Return and keypad Enter click it as Space does.
 */
#include "ui/kobbin_button.h"

#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include "ui/app_fonts.h"
#include "ui/focus_ring.h"
#include "ui/look.h"
#include "ui/shared_geometry.h"
#include "ui/symbol_label.h"
#include "ui/tactile_press.h"

namespace varneth {

namespace {

// The symbol size and gap are added the same way in titleWidthFor, sizeHint, minimumSizeHint and
// paintEvent; changing one of them alone would misplace the title.
constexpr int kSymbolSize = 15;
constexpr int kSymbolGap = 6;
// Room for the press offset, which moves the drawing right and down.
constexpr int kPressRoom = 2;

// A per-channel blend with an opaque result: t 0 gives a, t 1 gives b.
QColor mix(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t), float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t));
}

}  // namespace

QColor KobbinButton::destructiveColor(const Look& look) {
    // The palette's reds are bright; small text needs 4.5:1, so they are
    // moved toward the ink until they get it.
    const QColor surface = look.color(PaletteColor::cardSurface);
    const QColor red = look.color(PaletteColor::red);
    const QColor ink = look.color(PaletteColor::ink);
    QColor tinted = red;
    // Moves 10% at a time toward the ink until the red reaches 4.6:1 against the card surface;
    // step 10 is the ink itself, returned even if still short.
    for (int step = 1; step <= 10 && contrastRatio(tinted, surface) < 4.6; ++step) tinted = mix(red, ink, step / 10.0);
    // And on the page or a card's face, a shade off the bare surface.
    return look.text(tinted);
}

KobbinButton::KobbinButton(const QString& title, Kind kind, QWidget* parent)
    : QAbstractButton(parent), kind_(kind), press_(new PressAnimator(this)) {
    setText(title);
    // Titles are shown verbatim; an "&" in a name must not become a shortcut.
    setShortcut(QKeySequence());
    // Tab focus only, so a click does not take the focus from the control the person was in.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    // pressed and released drive the press animation, and each of its progress changes repaints
    // the button.
    connect(this, &QAbstractButton::pressed, press_, [this] { press_->setPressed(true); });
    connect(this, &QAbstractButton::released, press_, [this] { press_->setPressed(false); });
    connect(press_, &PressAnimator::progressChanged, this, qOverload<>(&QWidget::update));
}

void KobbinButton::setKind(Kind kind) {
    // A kind change alters height and padding, so the layout is told; a role change only alters
    // colours, so it only repaints.
    kind_ = kind;
    updateGeometry();
    update();
}

void KobbinButton::setRole(Role role) {
    if (role_ == role) return;
    role_ = role;
    update();
}

void KobbinButton::setSymbol(std::optional<Symbol> symbol) {
    symbol_ = symbol;
    updateGeometry();
    update();
}

void KobbinButton::setLeadingAligned(bool leading) {
    leading_ = leading;
    // Preferred lets a layout widen the button, with the title kept at the leading edge; Maximum
    // caps it at its size hint, with the title centred.
    setSizePolicy(leading ? QSizePolicy::Preferred : QSizePolicy::Maximum, QSizePolicy::Fixed);
    update();
}

void KobbinButton::setWrapsTitle(bool wraps) {
    wraps_ = wraps;
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(wraps);
    // A wrapping button needs a vertical policy that can grow, or the layout would keep the height
    // of its single-line hint.
    if (wraps) policy.setVerticalPolicy(QSizePolicy::Preferred);
    setSizePolicy(policy);
    updateGeometry();
}

int KobbinButton::titleWidthFor(int width) const {
    // For a bordered button 200 wide with a symbol and a title: 200 − 2 − 24 − (15 + 6) = 153. The
    // result is floored at 1 so the measurement never gets a zero or negative width.
    int room = width - kPressRoom - 2 * horizontalPadding();
    if (symbol_) room -= kSymbolSize + (text().isEmpty() ? 0 : kSymbolGap);
    return std::max(1, room);
}

int KobbinButton::heightForWidth(int width) const {
    if (!wraps_) return QAbstractButton::heightForWidth(width);
    const QFontMetrics metrics(titleFont());
    // A very tall box lets boundingRect report the full height of the wrapped lines.
    const int lines = metrics.boundingRect(QRect(0, 0, titleWidthFor(width), 100000), Qt::TextWordWrap, text()).height();
    // The wrapped height is the text height plus 12, never below the single-line height, plus the
    // press room; for example, two 16-pixel lines give max(26, 44) + 2 = 46.
    return std::max(height_(), lines + 12) + kPressRoom;
}

double KobbinButton::pressProgress() const { return press_->progress(); }

void KobbinButton::setSmall(bool small) {
    if (small_ == small) return;
    small_ = small;
    updateGeometry();
    update();
}

QFont KobbinButton::titleFont() const {
    // Small changes the font for every kind, but height and padding shrink only for primary and
    // bordered.
    QFont f = small_ ? TextStyle::callout() : TextStyle::body();
    if (kind_ == Kind::primary) f = TextStyle::weighted(f, QFont::Medium);
    return f;
}

int KobbinButton::height_() const {
    // Small link and plain buttons keep their normal height.
    if (small_ && (kind_ == Kind::primary || kind_ == Kind::bordered)) return 22;
    switch (kind_) {
        case Kind::primary: return 32;
        case Kind::bordered: return 26;
        // Room above and below the title for the focus ring.
        case Kind::link: return 24;
        case Kind::plain: return 26;
    }
    // Reached only by a value no case names.
    return 26;
}

int KobbinButton::horizontalPadding() const {
    if (small_ && (kind_ == Kind::primary || kind_ == Kind::bordered)) return 9;
    switch (kind_) {
        case Kind::primary: return 16;
        case Kind::bordered: return 12;
        // Room beside the title for the focus ring, which never crosses it.
        case Kind::link: return 4;
        case Kind::plain: return 8;
    }
    // Reached only by a value no case names.
    return 8;
}

QSize KobbinButton::sizeHint() const {
    const QFontMetrics metrics(titleFont());
    // For the body font, a bordered button with a 60-pixel title and a symbol: 24 + 60 + 15 + 6 =
    // 105, returned as 107 × 28.
    int width = 2 * horizontalPadding() + metrics.horizontalAdvance(text());
    if (symbol_) width += kSymbolSize + (text().isEmpty() ? 0 : kSymbolGap);
    return {width + kPressRoom, height_() + kPressRoom};
}

QSize KobbinButton::minimumSizeHint() const {
    if (!wraps_) return sizeHint();
    // As narrow as its longest word.
    const QFontMetrics metrics(titleFont());
    int word = 0;
    // Words are split on spaces only; a title without spaces keeps its whole width as the minimum.
    for (const QString& part : text().split(QLatin1Char(' '), Qt::SkipEmptyParts))
        word = std::max(word, metrics.horizontalAdvance(part));
    int width = 2 * horizontalPadding() + word + kPressRoom;
    if (symbol_) width += kSymbolSize + (text().isEmpty() ? 0 : kSymbolGap);
    return {width, height_() + kPressRoom};
}

void KobbinButton::changeEvent(QEvent* event) {
    // A button disabled while held drops its pressed look, so it does not stay drawn sunk.
    if (event->type() == QEvent::EnabledChange && !isEnabled()) press_->setPressed(false);
    QAbstractButton::changeEvent(event);
}

void KobbinButton::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Only bare or keypad Return and Enter click; combinations such as Ctrl+Return go to the base
    // class. Accepting the key keeps it from reaching a parent such as a dialog's default button.
    if (enter && !(event->modifiers() & ~Qt::KeypadModifier) && isEnabled()) {
        click();
        event->accept();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void KobbinButton::paintEvent(QPaintEvent*) {
    const Look look = currentLook();
    // The body leaves kPressRoom free at the right and bottom, where the press transform shifts
    // the drawing.
    const QRectF body(0, 0, width() - kPressRoom, height() - kPressRoom);
    const bool hovered = underMouse() && isEnabled();

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const double progress = press_->progress();
    painter.setTransform(SharedGeometry::pressTransform(body, progress));
    // A disabled button is drawn at 42% of the press look's opacity.
    painter.setOpacity(SharedGeometry::pressLook(progress).opacity * (isEnabled() ? 1.0 : 0.42));

    QColor textColor = look.color(PaletteColor::ink);
    // Symbols keep the palette's colour where the title takes a readable shade of it.
    QColor symbolColor;
    // The half-pixel inset puts the 1-pixel outline on pixel centres, so it stays sharp.
    const QRectF shape = body.adjusted(0.5, 0.5, -0.5, -0.5);
    switch (kind_) {
        case Kind::primary: {
            QColor fill = look.color(PaletteColor::fernDark);
            // Hover lightens the fill by 12% in the dark appearance and 18% otherwise.
            if (hovered) fill = look.appearance == Appearance::dark ? fill.lighter(112) : fill.lighter(118);
            QPainterPath path;
            path.addRoundedRect(shape, 8, 8);
            painter.fillPath(path, fill);
            textColor = look.onAccent();
            break;
        }
        case Kind::bordered: {
            QPainterPath path;
            path.addRoundedRect(shape, 7, 7);
            painter.fillPath(path, look.color(PaletteColor::cardSurface));
            // Hover darkens the card by laying ink at 4% over it.
            if (hovered) painter.fillPath(path, look.color(PaletteColor::ink, 0.04));
            if (role_ == Role::destructive) {
                // A destructive bordered button draws its outline in the same red as its title.
                textColor = destructiveColor(look);
                painter.setPen(QPen(textColor, 1));
            } else {
                painter.setPen(QPen(FocusRing::controlOutline(look), 1));
            }
            painter.drawPath(path);
            break;
        }
        case Kind::link:
            textColor = role_ == Role::destructive ? destructiveColor(look) : look.color(PaletteColor::fernDark);
            // The symbol keeps the unshaded colour, and only the title passes through look.text.
            symbolColor = textColor;
            // On the page or a card: a shade of the accent that reads there.
            textColor = look.text(textColor);
            break;
        case Kind::plain:
            // A destructive plain button turns only its title red; the hover tint stays ink.
            if (role_ == Role::destructive) textColor = destructiveColor(look);
            if (hovered) {
                QPainterPath path;
                path.addRoundedRect(shape, 6, 6);
                painter.fillPath(path, look.color(PaletteColor::ink, 0.07));
            }
            break;
    }
    // The ring comes after the fill so the fill cannot cover it, and under the press transform so
    // it moves with the pressed button.
    if (FocusRing::shows(*this)) {
        // A filled button carries its ring inside the fill, in the title's colour.
        if (kind_ == Kind::primary) FocusRing::paint(painter, body.adjusted(2, 2, -2, -2), 6, FocusRing::onAccentColor(look));
        else FocusRing::paint(painter, body, 7, FocusRing::color(look));
    }

    QFont font = titleFont();
    font.setUnderline(kind_ == Kind::link && hovered);
    painter.setFont(font);
    const QFontMetrics metrics(font);
    const int pad = horizontalPadding();
    int contentWidth = metrics.horizontalAdvance(text());
    if (symbol_) contentWidth += kSymbolSize + (text().isEmpty() ? 0 : kSymbolGap);
    // Centred content starts at left + (body width − content width) / 2; for example, a body 120
    // wide with content 81 wide starts at 19.5. Leading content starts at the padding.
    double x = leading_ ? body.left() + pad : body.left() + (body.width() - contentWidth) / 2;
    if (symbol_) {
        const QPixmap symbol = SymbolImage::pixmap(*symbol_, QSize(kSymbolSize, kSymbolSize),
                                                  symbolColor.isValid() ? symbolColor : textColor, devicePixelRatioF());
        // The symbol is centred vertically, and x then moves past it and the gap to where the
        // title starts.
        painter.drawPixmap(QPointF(x, body.center().y() - kSymbolSize / 2.0), symbol);
        x += kSymbolSize + kSymbolGap;
    }
    painter.setPen(textColor);
    // The title's box runs from x to the right padding.
    const QRectF textRect(x, body.top(), body.right() - pad - x + 1, body.height());
    // Wrapping is used only when the title does not fit on one line; otherwise it is drawn on one
    // line and elided at the right, so a non-wrapping button squeezed below its hint cuts its
    // title.
    if (wraps_ && metrics.horizontalAdvance(text()) > textRect.width()) {
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, text());
        return;
    }
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     metrics.elidedText(text(), Qt::ElideRight, static_cast<int>(textRect.width())));
}

}  // namespace varneth
