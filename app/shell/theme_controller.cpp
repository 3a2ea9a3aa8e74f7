#include "shell/theme_controller.h"

#include <QApplication>
#include <QPalette>
#include <QStyleFactory>

#include "model/preferences_store.h"

namespace varneth {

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
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(fusion);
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
    application_->setStyleSheet(styleSheetFor(look));
}

}  // namespace varneth
