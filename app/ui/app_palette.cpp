/*
 * Holds each palette colour under each of the four themes in one constant table, looked up by
 * colour row and theme column, and turns stored settings into a theme and an appearance. A theme's
 * stored name, its table column and its place in allCases all come from the same enum value, so
 * the enum, kRawValues and the table's columns must keep one order, and the table's rows must
 * follow PaletteColor. Stored text that names no theme falls back to woodland.
 */
#include "ui/app_palette.h"

namespace varneth {

namespace {

using ThemeRow = std::array<DynamicColor, 4>;

// Light, then dark, per theme in case order: woodland, ember, tide, dusk.
constexpr std::array<ThemeRow, kPaletteColorCount> kTable = {{
    // fern
    {{{{0.357, 0.569, 0.392}, {0.478, 0.702, 0.510}},
      {{0.816, 0.596, 0.129}, {0.886, 0.706, 0.298}},
      {{0.322, 0.616, 0.588}, {0.463, 0.741, 0.706}},
      {{0.412, 0.451, 0.427}, {0.588, 0.616, 0.596}}}},
    // fernDark
    {{{{0.176, 0.341, 0.220}, {0.310, 0.490, 0.345}},
      {{0.545, 0.263, 0.102}, {0.729, 0.427, 0.212}},
      {{0.114, 0.298, 0.478}, {0.271, 0.478, 0.667}},
      {{0.298, 0.220, 0.396}, {0.478, 0.396, 0.612}}}},
    // blue
    {{{{0.302, 0.533, 0.722}, {0.451, 0.651, 0.804}},
      {{0.278, 0.443, 0.616}, {0.420, 0.588, 0.741}},
      {{0.322, 0.647, 0.804}, {0.475, 0.741, 0.867}},
      {{0.325, 0.427, 0.647}, {0.478, 0.588, 0.784}}}},
    // yellow
    {{{{0.957, 0.831, 0.318}, {0.878, 0.769, 0.412}},
      {{0.988, 0.804, 0.176}, {0.929, 0.769, 0.361}},
      {{0.933, 0.784, 0.220}, {0.859, 0.741, 0.361}},
      {{0.878, 0.741, 0.247}, {0.816, 0.706, 0.396}}}},
    // red
    {{{{0.922, 0.231, 0.184}, {0.882, 0.376, 0.337}},
      {{0.902, 0.161, 0.122}, {0.878, 0.345, 0.263}},
      {{0.859, 0.220, 0.161}, {0.839, 0.376, 0.298}},
      {{0.827, 0.176, 0.196}, {0.796, 0.353, 0.353}}}},
    // ink
    {{{{0.043, 0.043, 0.039}, {0.930, 0.920, 0.890}},
      {{0.055, 0.035, 0.025}, {0.940, 0.880, 0.820}},
      {{0.035, 0.045, 0.050}, {0.900, 0.930, 0.940}},
      {{0.045, 0.040, 0.050}, {0.920, 0.900, 0.930}}}},
    // terracotta
    {{{{0.757, 0.384, 0.173}, {0.827, 0.498, 0.294}},
      {{0.686, 0.204, 0.145}, {0.804, 0.365, 0.271}},
      {{0.749, 0.412, 0.325}, {0.851, 0.545, 0.443}},
      {{0.573, 0.353, 0.384}, {0.729, 0.514, 0.545}}}},
    // teal
    {{{{0.235, 0.478, 0.451}, {0.376, 0.616, 0.588}},
      {{0.463, 0.325, 0.192}, {0.639, 0.486, 0.310}},
      {{0.129, 0.412, 0.478}, {0.286, 0.573, 0.639}},
      {{0.298, 0.333, 0.431}, {0.478, 0.518, 0.616}}}},
    // plum
    {{{{0.478, 0.290, 0.420}, {0.616, 0.427, 0.557}},
      {{0.541, 0.192, 0.235}, {0.729, 0.353, 0.365}},
      {{0.302, 0.345, 0.616}, {0.463, 0.506, 0.769}},
      {{0.396, 0.239, 0.463}, {0.573, 0.412, 0.647}}}},
    // olive
    {{{{0.541, 0.522, 0.278}, {0.667, 0.647, 0.416}},
      {{0.706, 0.565, 0.129}, {0.831, 0.706, 0.290}},
      {{0.376, 0.502, 0.463}, {0.545, 0.663, 0.616}},
      {{0.431, 0.408, 0.376}, {0.616, 0.596, 0.561}}}},
    // slate
    {{{{0.361, 0.420, 0.451}, {0.545, 0.600, 0.627}},
      {{0.478, 0.404, 0.345}, {0.667, 0.596, 0.514}},
      {{0.239, 0.361, 0.451}, {0.427, 0.549, 0.639}},
      {{0.298, 0.314, 0.361}, {0.514, 0.529, 0.580}}}},
    // sand
    {{{{0.788, 0.651, 0.420}, {0.831, 0.722, 0.545}},
      {{0.827, 0.573, 0.243}, {0.882, 0.686, 0.396}},
      {{0.667, 0.663, 0.588}, {0.788, 0.784, 0.706}},
      {{0.573, 0.522, 0.549}, {0.729, 0.686, 0.706}}}},
    // paperShade
    {{{{0.901, 0.875, 0.816}, {0.070, 0.065, 0.058}},
      {{0.913, 0.865, 0.792}, {0.085, 0.062, 0.048}},
      {{0.855, 0.887, 0.887}, {0.048, 0.065, 0.072}},
      {{0.880, 0.855, 0.880}, {0.065, 0.058, 0.078}}}},
    // paper
    {{{{0.949, 0.937, 0.906}, {0.110, 0.105, 0.095}},
      {{0.961, 0.929, 0.878}, {0.125, 0.095, 0.075}},
      {{0.906, 0.929, 0.929}, {0.075, 0.098, 0.108}},
      {{0.929, 0.913, 0.929}, {0.105, 0.095, 0.115}}}},
    // cardSurface
    {{{{0.984, 0.973, 0.937}, {0.160, 0.153, 0.140}},
      {{0.988, 0.960, 0.906}, {0.185, 0.148, 0.115}},
      {{0.945, 0.965, 0.968}, {0.130, 0.155, 0.165}},
      {{0.965, 0.955, 0.968}, {0.155, 0.145, 0.165}}}},
}};

// Indexed by the enum value, so the names stand in the enum's order; these are the exact texts
// saved and matched.
constexpr std::array<std::string_view, 4> kRawValues = {"woodland", "ember", "tide", "dusk"};

}  // namespace

// Components are narrowed to float for QColor, and the opacity becomes the alpha.
QColor Rgb::toColor(double opacity) const {
    return QColor::fromRgbF(static_cast<float>(red), static_cast<float>(green), static_cast<float>(blue),
                            static_cast<float>(opacity));
}

const std::array<AppPaletteTheme, 4>& AppPaletteTheme::allCases() {
    // Built once, in enum order, so fromRawValue tries woodland first.
    static const std::array<AppPaletteTheme, 4> cases = {woodland, ember, tide, dusk};
    return cases;
}

// A linear match against each case's rawValue, case-sensitive: "Woodland" or "woodland " match
// nothing.
std::optional<AppPaletteTheme> AppPaletteTheme::fromRawValue(std::string_view text) {
    for (const AppPaletteTheme theme : allCases())
        if (theme.rawValue() == text) return theme;
    return std::nullopt;
}

AppPaletteTheme AppPaletteTheme::fromStored(const std::optional<QString>& stored) {
    if (!stored) return woodland;
    // The UTF-8 bytes are held in a named local because the string_view built below points into
    // them and must not outlive them.
    const QByteArray utf8 = stored->toUtf8();
    // Present text that is not a theme name, such as "Ember", also yields woodland.
    return fromRawValue(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size()))).value_or(woodland);
}

// The enum value is the index with no range check, so value_ must be one of the four enumerators.
std::string_view AppPaletteTheme::rawValue() const { return kRawValues[static_cast<size_t>(value_)]; }

QString AppPaletteTheme::displayName() const {
    switch (value_) {
        case woodland: return QStringLiteral("Woodland");
        case ember: return QStringLiteral("Ember");
        case tide: return QStringLiteral("Tide");
        case dusk: return QStringLiteral("Dusk");
    }
    // Reached only if value_ holds none of the four enumerators; such a value then reads as
    // Woodland.
    return QStringLiteral("Woodland");
}

// Always the fernDark row, taken from this theme's column, so each theme's swatch shows that
// theme's own colour.
DynamicColor AppPaletteTheme::swatch() const { return AppPalette::fernDark(*this); }

// Row by colour, then column by theme, each a light and dark pair. For example, fern under tide is
// the third pair of the first row, light {0.322, 0.616, 0.588}.
DynamicColor AppPalette::color(PaletteColor which, AppPaletteTheme theme) {
    return kTable[static_cast<size_t>(which)][static_cast<size_t>(static_cast<AppPaletteTheme::Value>(theme))];
}

// An absent value compares unequal to both strings, as does any other casing such as "Dark", so
// those follow the system.
Appearance appearanceFor(const std::optional<QString>& appTheme, Appearance system) {
    if (appTheme == QStringLiteral("light")) return Appearance::light;
    if (appTheme == QStringLiteral("dark")) return Appearance::dark;
    return system;
}

}  // namespace varneth
