#include "ui/theme_controller.h"

#include <QApplication>
#include <QIconEngine>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QStyleOption>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>

#include <functional>
#include <optional>

#include "model/preferences_store.h"
#include "ui/focus_ring.h"
#include "ui/look.h"

namespace varneth {

namespace {

// An icon made when it is first drawn or measured.
class DeferredIconEngine : public QIconEngine {
public:
    explicit DeferredIconEngine(std::function<QIcon()> make) : make_(std::move(make)) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        return icon().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override {
        return icon().availableSizes(mode, state);
    }
    bool isNull() override { return icon().isNull(); }
    QString key() const override { return QStringLiteral("varneth-deferred"); }
    QIconEngine* clone() const override { return new DeferredIconEngine(make_); }

private:
    const QIcon& icon() {
        if (!icon_) icon_ = make_();
        return *icon_;
    }

    std::function<QIcon()> make_;
    std::optional<QIcon> icon_;
};

}  // namespace

// Fusion, with the look's style sheet given to each menu and tooltip as it is
// polished. Set on the application, the sheet would route every widget
// through the style sheet engine, a good part of the cost of making a window.
class LookStyle : public QProxyStyle {
public:
    explicit LookStyle(QStyle* fusion) : QProxyStyle(fusion) {}

    // The menu bar asks for its overflow button's icon as it is made, and
    // reading that picture took a good part of making the main window; the
    // button shows only when the menus do not fit. A filter field's clear
    // button likewise, read (the first one loading an image reader) in the
    // frame a page with a filter is made, shows only once there is text.
    QIcon standardIcon(StandardPixmap which, const QStyleOption* option, const QWidget* widget) const override {
        if (which != SP_ToolBarHorizontalExtensionButton && which != SP_ToolBarVerticalExtensionButton &&
            which != SP_LineEditClearButton)
            return QProxyStyle::standardIcon(which, option, widget);
        return QIcon(new DeferredIconEngine([base = QPointer<QStyle>(baseStyle()), which] {
            return base ? base->standardIcon(which) : QIcon();
        }));
    }

    // Fusion's focus marks are drawn in a faint tint of the accent and its
    // outlines in a shade of the window colour, which in dark themes all but
    // vanish. Controls are outlined and focus-ringed in the look's colours.
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        const Look look = currentLook();
        const bool focused = (option->state & State_HasFocus) && (option->state & State_KeyboardFocusChange);
        switch (element) {
            case PE_FrameFocusRect:
                // As Fusion: a mouse click gives focus without a ring.
                if (!(option->state & State_KeyboardFocusChange)) return;
                FocusRing::paint(*painter, QRectF(option->rect), 4, FocusRing::color(look));
                return;
            case PE_IndicatorCheckBox: paintCheckBox(option, painter, look); return;
            case PE_FrameLineEdit:
                paintFrame(*painter, QRectF(option->rect), 3, option->state & State_HasFocus, look);
                return;
            case PE_PanelLineEdit:
                if (const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option); frame && frame->lineWidth > 0) {
                    QPainterPath shape;
                    shape.addRoundedRect(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
                    painter->save();
                    painter->setRenderHint(QPainter::Antialiasing);
                    painter->fillPath(shape, option->palette.brush(QPalette::Base));
                    painter->restore();
                    paintFrame(*painter, QRectF(option->rect), 3, option->state & State_HasFocus, look);
                    return;
                }
                break;
            case PE_PanelButtonCommand:
                QProxyStyle::drawPrimitive(element, option, painter, widget);
                paintFrame(*painter, QRectF(option->rect), 3, focused, look);
                return;
            default: break;
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        if (element == CE_CheckBox && untitled(option)) {
            // Fusion would ring the box itself, where the ring reads as its border.
            QStyleOption box = *option;
            box.rect = subElementRect(SE_CheckBoxIndicator, option, widget);
            proxy()->drawPrimitive(PE_IndicatorCheckBox, &box, painter, widget);
            // Round a ticked box (filled with the accent) the ring is of the
            // ink, as round a chosen segment, not of the fill's own colour.
            if ((option->state & State_HasFocus) && (option->state & State_KeyboardFocusChange)) {
                const Look look = currentLook();
                const bool ticked = option->state & (State_On | State_NoChange);
                FocusRing::paint(*painter, QRectF(subElementRect(SE_CheckBoxFocusRect, option, widget)), 5,
                                 ticked ? FocusRing::aroundAccentColor(look) : FocusRing::color(look));
            }
            return;
        }
        // Fusion marks a focused tab with its own faint frame, past the proxy.
        if (element == CE_TabBarTabLabel && (option->state & State_HasFocus)) {
            if (const auto* tab = qstyleoption_cast<const QStyleOptionTab*>(option)) {
                QStyleOptionTab plain = *tab;
                plain.state &= ~State_HasFocus;
                QProxyStyle::drawControl(element, &plain, painter, widget);
                if (option->state & State_KeyboardFocusChange)
                    FocusRing::paint(*painter, QRectF(option->rect).adjusted(2, 2, -2, -2), 4, FocusRing::color(currentLook()));
                return;
            }
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override {
        QProxyStyle::drawComplexControl(control, option, painter, widget);
        if (control == CC_ComboBox)
            paintFrame(*painter, QRectF(option->rect), 3, option->state & State_HasFocus, currentLook());
    }

    // A check box without a title of its own (a label beside it names it)
    // keeps room round its box for the focus ring and a band of the surface
    // inside it, as the buttons' rings have: the ring at its edge, the box
    // in from it, instead of a ring drawn on the box itself.
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget) const override {
        QSize result = QProxyStyle::sizeFromContents(type, option, size, widget);
        if (type == CT_CheckBox && untitled(option)) result += QSize(2 * kBoxRingRoom, 2 * kBoxRingRoom);
        return result;
    }

    QRect subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const override {
        if (untitled(option)) {
            switch (element) {
                case SE_CheckBoxIndicator: {
                    const int width = proxy()->pixelMetric(PM_IndicatorWidth, option, widget);
                    const int height = proxy()->pixelMetric(PM_IndicatorHeight, option, widget);
                    const QRect box(option->rect.left() + kBoxRingRoom,
                                    option->rect.top() + (option->rect.height() - height) / 2, width, height);
                    return visualRect(option->direction, option->rect, box);
                }
                case SE_CheckBoxFocusRect:
                    return subElementRect(SE_CheckBoxIndicator, option, widget)
                        .adjusted(-kBoxRingRoom, -kBoxRingRoom, kBoxRingRoom, kBoxRingRoom);
                case SE_CheckBoxClickRect: return option->rect;
                default: break;
            }
        }
        return QProxyStyle::subElementRect(element, option, widget);
    }

    using QProxyStyle::polish;
    void polish(QWidget* widget) override {
        QProxyStyle::polish(widget);
        // A scroll area is no stop of its own: Tab goes to the controls in it,
        // which it scrolls into view. Lists and text keep their focus.
        if (widget->inherits("QScrollArea") && widget->focusPolicy() != Qt::NoFocus) widget->setFocusPolicy(Qt::NoFocus);
        // Only a widget without a sheet: one that has one may be polished by
        // its sheet's style, which must not be swapped from under itself.
        // setSheet() brings a new look to those.
        if (!takesSheet(widget) || !widget->styleSheet().isEmpty() || sheet_.isEmpty()) return;
        widget->setStyleSheet(sheet_);
        // The widget is being polished, so the sheet's own style has not
        // polished it (which puts the sheet's colours in its palette); it
        // comes back here with the sheet already set.
        widget->style()->polish(widget);
    }

    void setSheet(const QString& sheet) {
        sheet_ = sheet;
        for (QWidget* widget : QApplication::allWidgets())
            if (takesSheet(widget) && widget->testAttribute(Qt::WA_WState_Polished)) widget->setStyleSheet(sheet_);
    }

private:
    // The control's outline, at least 3:1 against the page; focused, the ring
    // over it.
    static void paintFrame(QPainter& painter, const QRectF& rect, double radius, bool focused, const Look& look) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(FocusRing::controlOutline(look), 1));
        painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        painter.restore();
        // Inside the outline, on the control's own surface.
        if (focused) FocusRing::paint(painter, rect.adjusted(1, 1, -1, -1), radius, FocusRing::color(look));
    }

    static void paintCheckBox(const QStyleOption* option, QPainter* painter, const Look& look) {
        const QRectF box = QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5);
        const bool on = option->state & State_On;
        const bool partial = option->state & State_NoChange;
        const bool enabled = option->state & State_Enabled;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (!enabled) painter->setOpacity(0.42);
        QPainterPath shape;
        shape.addRoundedRect(box, 3, 3);
        if (on || partial) {
            painter->fillPath(shape, look.color(PaletteColor::fernDark));
            painter->setPen(QPen(look.onAccent(), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            const QRectF r = box.adjusted(3, 3, -3, -3);
            if (partial) {
                painter->drawLine(QPointF(r.left(), r.center().y()), QPointF(r.right(), r.center().y()));
            } else {
                const QPointF mark[] = {{r.left(), r.center().y()},
                                        {r.left() + r.width() * 0.38, r.bottom() - r.height() * 0.08},
                                        {r.right(), r.top() + r.height() * 0.1}};
                painter->drawPolyline(mark, 3);
            }
            // The accent fill keeps the outline: the box must read against the page in every theme.
            painter->setPen(QPen(FocusRing::outline(look, look.color(PaletteColor::fernDark)), 1));
            painter->drawPath(shape);
        } else {
            painter->fillPath(shape, option->palette.brush(QPalette::Base));
            painter->setPen(QPen(FocusRing::controlOutline(look), 1));
            painter->drawPath(shape);
        }
        painter->restore();
    }

    // The ring's width and a band of the same around a check box's box.
    static constexpr int kBoxRingRoom = 2 * int(FocusRing::kWidth);

    static bool untitled(const QStyleOption* option) {
        const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
        return button && button->text.isEmpty() && button->icon.isNull();
    }

    static bool takesSheet(const QWidget* widget) {
        return qobject_cast<const QMenu*>(widget) || widget->inherits("QTipLabel");
    }

    QString sheet_;
};

ThemeController::ThemeController(std::shared_ptr<PreferencesStore> preferences,
                                 std::function<Appearance()> systemAppearance, QObject* parent)
    : QObject(parent), preferences_(std::move(preferences)), systemAppearance_(std::move(systemAppearance)) {
    connect(preferences_.get(), &PreferencesStore::valueChanged, this, [this](const QString& key) {
        if (key == QLatin1String(kPaletteThemeKey) || key == QLatin1String(kAppThemeKey)) refresh();
    });
}

AppPaletteTheme ThemeController::theme() const {
    return AppPaletteTheme::fromStored(preferences_->stringValue(QString::fromLatin1(kPaletteThemeKey)));
}

Appearance ThemeController::appearance() const {
    return appearanceFor(preferences_->stringValue(QString::fromLatin1(kAppThemeKey)),
                         systemAppearance_ ? systemAppearance_() : Appearance::light);
}

void ThemeController::install(QApplication& application) {
    application_ = &application;
    style_ = new LookStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setStyle(style_);
    applyLook(look());
}

void ThemeController::systemAppearanceChanged() { refresh(); }

void ThemeController::refresh() {
    const Look now = look();
    if (now == applied_ && application_) return;
    applyLook(now);
    Q_EMIT changed();
}

void ThemeController::applyLook(const Look& look) {
    applied_ = look;
    // The application's palette first: the widgets that follow the look are
    // told by setCurrentLook() and may read it.
    if (application_) {
        QApplication::setPalette(paletteFor(look));
        if (style_) style_->setSheet(styleSheetFor(look));
    }
    setCurrentLook(look);
}

}  // namespace varneth
