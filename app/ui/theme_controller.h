#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

#include "ui/look.h"

class QApplication;

namespace varneth {

class PreferencesStore;
class LookStyle;

// Decides the look of every window: the colour theme stored under
// "paletteTheme" and the appearance from "appTheme" ("light", "dark", else
// the system's). It installs the Fusion style with the palette and style
// sheet of that look and emits changed() whenever the look changes, whoever
// changed the setting. Widgets that follow the look (followLook()) take it in
// place; windows repaint on it. The style sheet
// goes to menus and tooltips alone, the only widgets it speaks of. GUI thread.
class ThemeController : public QObject {
    Q_OBJECT
public:
    // `systemAppearance` is asked afresh whenever systemAppearanceChanged() is
    // called and when a setting changes.
    ThemeController(std::shared_ptr<PreferencesStore> preferences, std::function<Appearance()> systemAppearance,
                    QObject* parent = nullptr);

    // The theme and appearance as the settings say now (read afresh).
    AppPaletteTheme theme() const;
    Appearance appearance() const;
    Look look() const { return {theme(), appearance()}; }

    // Fusion and palette on the application, the style sheet on its menus and
    // tooltips, and the current look for the painted widgets. Call once at
    // start-up, before any window.
    void install(QApplication& application);

public Q_SLOTS:
    void systemAppearanceChanged();

Q_SIGNALS:
    void changed();

private:
    void refresh();
    void applyLook(const Look& look);

    std::shared_ptr<PreferencesStore> preferences_;
    std::function<Appearance()> systemAppearance_;
    QApplication* application_ = nullptr;
    QPointer<LookStyle> style_;  // the application owns it
    Look applied_;
};

}  // namespace varneth
