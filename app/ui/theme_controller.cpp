#include "ui/theme_controller.h"

#include <QApplication>
#include <QIconEngine>
#include <QMenu>
#include <QPalette>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleFactory>

#include <functional>
#include <optional>

#include "model/preferences_store.h"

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
    // button shows only when the menus do not fit.
    QIcon standardIcon(StandardPixmap which, const QStyleOption* option, const QWidget* widget) const override {
        if (which != SP_ToolBarHorizontalExtensionButton && which != SP_ToolBarVerticalExtensionButton)
            return QProxyStyle::standardIcon(which, option, widget);
        return QIcon(new DeferredIconEngine([base = QPointer<QStyle>(baseStyle()), which] {
            return base ? base->standardIcon(which) : QIcon();
        }));
    }

    using QProxyStyle::polish;
    void polish(QWidget* widget) override {
        QProxyStyle::polish(widget);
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
    setCurrentLook(look);
    if (!application_) return;
    QApplication::setPalette(paletteFor(look));
    if (style_) style_->setSheet(styleSheetFor(look));
}

}  // namespace varneth
