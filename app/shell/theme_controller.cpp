#include "shell/theme_controller.h"

#include <QApplication>
#include <QMenu>
#include <QPalette>
#include <QProxyStyle>
#include <QStyleFactory>

#include "model/preferences_store.h"

namespace varneth {

// Fusion, with the look's style sheet given to each menu and tooltip as it is
// polished. Set on the application, the sheet would route every widget
// through the style sheet engine, a good part of the cost of making a window.
class MenuSheetStyle : public QProxyStyle {
public:
    explicit MenuSheetStyle(QStyle* fusion) : QProxyStyle(fusion) {}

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
    style_ = new MenuSheetStyle(QStyleFactory::create(QStringLiteral("Fusion")));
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
