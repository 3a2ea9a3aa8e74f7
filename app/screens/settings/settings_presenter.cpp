/*
 * Turns the stored appearance and palette theme strings, the launch-at-login flag and the Review
 * Only flag into a SettingsState for the settings view, and supplies the fixed titles and captions
 * its labels show. present finds the appearance index by matching the stored value against three
 * known values, rings the swatch whose raw value equals the chosen theme, and fills the Review
 * Only row with one of two fixed sets of text, symbol, colour and button style. appearanceValue
 * maps a picker index back to a stored value, so present and appearanceValue both depend on
 * kAppearanceValues and its order.
 */
#include "screens/settings/settings_presenter.h"

namespace varneth::SettingsPresenter {

namespace {

// The stored values of the appearance picker, in the same order as the labels set in present:
// label i must stand for value i, or the picker would save the wrong value.
const char* const kAppearanceValues[] = {"system", "light", "dark"};

}  // namespace

SettingsState present(const std::optional<QString>& appTheme, const std::optional<QString>& paletteTheme,
                      bool launchAtLogin, bool reviewOnly) {
    SettingsState state;
    state.appearanceLabels = {QStringLiteral("System"), QStringLiteral("Light"), QStringLiteral("Dark")};
    // An absent value reads as "system", so System shows as chosen before anything is stored. A
    // stored value that is none of the three leaves appearanceIndex at -1.
    const QString stored = appTheme.value_or(QStringLiteral("system"));
    for (int i = 0; i < 3; ++i)
        if (stored == QLatin1String(kAppearanceValues[i])) state.appearanceIndex = i;

    // With no stored palette theme, "woodland" is compared against each theme's raw value. If no
    // raw value matches the chosen string, no swatch ends up ringed.
    const QString chosen = paletteTheme.value_or(QStringLiteral("woodland"));
    for (const AppPaletteTheme theme : AppPaletteTheme::allCases()) {
        SettingsState::Swatch swatch{theme, theme.displayName(),
                                     QString::fromLatin1(theme.rawValue().data(), qsizetype(theme.rawValue().size()))};
        // A plain string comparison, so at most one swatch is ringed as long as raw values differ
        // between themes.
        swatch.ringed = swatch.rawValue == chosen;
        state.swatches.push_back(swatch);
    }
    state.launchAtLogin = launchAtLogin;

    // With Review Only on, the button offers Trash actions and asks first (switchAsks). With it
    // off, the status turns red and a prominent button offers the way back without asking.
    auto& row = state.reviewOnly;
    if (reviewOnly) {
        row.statusText = QStringLiteral("Review Only is on");
        row.statusSymbol = Symbol::lockShieldFill;
        row.statusColour = PaletteColor::fernDark;
        row.switchTitle = QStringLiteral("Enable Trash actions\u2026");
        row.switchProminent = false;
        row.switchAsks = true;
    } else {
        row.statusText = QStringLiteral("Trash actions enabled");
        row.statusSymbol = Symbol::exclamationmarkShieldFill;
        row.statusColour = PaletteColor::red;
        row.switchTitle = QStringLiteral("Return to Review Only");
        row.switchProminent = true;
        row.switchAsks = false;
    }
    return state;
}

QString appearanceValue(int index) {
    // Out-of-range indices are clamped rather than rejected: -1 gives "system" and 5 gives "dark".
    return QString::fromLatin1(kAppearanceValues[std::clamp(index, 0, 2)]);
}

QString generalTab() { return QStringLiteral("General"); }
Symbol generalSymbol() { return Symbol::gearshape; }
QString automationsTab() { return QStringLiteral("Automations"); }
Symbol automationsSymbol() { return Symbol::clockArrowCirclepath; }
QString appearanceTitle() { return QStringLiteral("Appearance"); }
QString coloursTitle() { return QStringLiteral("Colours"); }
QString coloursCaption() {
    return QStringLiteral("Pick the Kobbin's colours. Every shield repaints to match \u2014 nothing about a realm's "
                          "identity changes, just what its colours mean right now.");
}
QString launchTitle() { return QStringLiteral("Start Varneth when you log in"); }
QString launchCaption(bool hasTray) {
    if (hasTray) return QStringLiteral("The Kobbin in the tray keeps watch without the window open.");
    return QStringLiteral("This desktop shows no tray icons, so Varneth opens its window at login and closing the "
                          "window quits it.");
}
QString walkthroughTitle() { return QStringLiteral("Show the walkthrough again"); }
QString automationsIntro() {
    return QStringLiteral("The Kobbin patrols on its own. You were never going to remember \u2014 that's fine, "
                          "that's the point.");
}
QString automationsWhere() {
    return QStringLiteral("Automations live with each realm now \u2014 open a realm and look under its Automations "
                          "disclosure.");
}
QString automationsNote() {
    return QStringLiteral("Automatic patrols run while Varneth or the Kobbin in the tray is open. Nothing runs "
                          "behind your back.");
}

}  // namespace varneth::SettingsPresenter
