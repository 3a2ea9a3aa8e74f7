#pragma once

#include <optional>
#include <vector>

#include <QString>
#include <QStringList>

#include "ui/app_palette.h"
#include "ui/symbol.h"

namespace varneth {

// Everything the settings window shows, from the stored settings and the model.
struct SettingsState {
    struct Swatch {
        AppPaletteTheme theme;
        QString name;
        QString rawValue;
        bool ringed = false;  // the stored theme's swatch
    };
    struct ReviewOnlyRow {
        QString statusText;
        Symbol statusSymbol{};
        PaletteColor statusColour = PaletteColor::fernDark;
        QString switchTitle;
        bool switchProminent = false;  // filled in fernDark, else bordered
        bool switchAsks = false;       // turning Trash actions on asks first
    };

    QStringList appearanceLabels;
    int appearanceIndex = -1;  // none chosen for a value that is not one of the three
    std::vector<Swatch> swatches;
    bool launchAtLogin = false;
    ReviewOnlyRow reviewOnly;
};

namespace SettingsPresenter {

SettingsState present(const std::optional<QString>& appTheme, const std::optional<QString>& paletteTheme,
                      bool launchAtLogin, bool reviewOnly);
// The stored value of the appearance picker's option.
QString appearanceValue(int index);

QString generalTab();
Symbol generalSymbol();
QString automationsTab();
Symbol automationsSymbol();
QString appearanceTitle();
QString coloursTitle();
QString coloursCaption();
QString launchTitle();
// What starting at login gives on this desktop: the tray's promise only
// where a tray shows the icon.
QString launchCaption(bool hasTray = true);
QString walkthroughTitle();
QString automationsIntro();
QString automationsWhere();
QString automationsNote();

}  // namespace SettingsPresenter

}  // namespace varneth
