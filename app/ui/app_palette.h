#pragma once

#include <QColor>
#include <QString>

#include <array>
#include <optional>
#include <string_view>

#include "model/appearance.h"

namespace varneth {

// An sRGB triple, components 0..1, always fully opaque.
struct Rgb {
    double red = 0;
    double green = 0;
    double blue = 0;

    QColor toColor(double opacity = 1.0) const;
    bool operator==(const Rgb&) const = default;
};

// A palette colour of one theme: its light and its dark value. It is resolved
// when drawn; the dark value is used only for the dark appearance.
struct DynamicColor {
    Rgb light;
    Rgb dark;

    const Rgb& triple(Appearance appearance) const { return appearance == Appearance::dark ? dark : light; }
    QColor resolve(Appearance appearance, double opacity = 1.0) const {
        return triple(appearance).toColor(opacity);
    }
    bool operator==(const DynamicColor&) const = default;
};

// The four colour themes, stored under "paletteTheme" by their case names.
class AppPaletteTheme {
public:
    enum Value { woodland, ember, tide, dusk };

    constexpr AppPaletteTheme(Value value = woodland) : value_(value) {}
    constexpr operator Value() const { return value_; }

    static const std::array<AppPaletteTheme, 4>& allCases();
    // The case whose name equals the text exactly; nothing otherwise.
    static std::optional<AppPaletteTheme> fromRawValue(std::string_view text);
    // The theme a stored setting names: woodland when absent or not a name.
    static AppPaletteTheme fromStored(const std::optional<QString>& stored);

    std::string_view rawValue() const;
    // What the settings window shows: "Woodland", "Ember", "Tide", "Dusk".
    QString displayName() const;
    // This theme's fernDark pair, whatever theme is current.
    DynamicColor swatch() const;

private:
    Value value_;
};

// The fifteen palette colours; the first twelve are the shield tinctures in
// their case order.
enum class PaletteColor {
    fern,
    fernDark,
    blue,
    yellow,
    red,
    ink,
    terracotta,
    teal,
    plum,
    olive,
    slate,
    sand,
    paperShade,
    paper,
    cardSurface,
};
inline constexpr int kPaletteColorCount = 15;

namespace AppPalette {

DynamicColor color(PaletteColor which, AppPaletteTheme theme);

inline DynamicColor fern(AppPaletteTheme t) { return color(PaletteColor::fern, t); }
inline DynamicColor fernDark(AppPaletteTheme t) { return color(PaletteColor::fernDark, t); }
inline DynamicColor blue(AppPaletteTheme t) { return color(PaletteColor::blue, t); }
inline DynamicColor yellow(AppPaletteTheme t) { return color(PaletteColor::yellow, t); }
inline DynamicColor red(AppPaletteTheme t) { return color(PaletteColor::red, t); }
inline DynamicColor ink(AppPaletteTheme t) { return color(PaletteColor::ink, t); }
inline DynamicColor terracotta(AppPaletteTheme t) { return color(PaletteColor::terracotta, t); }
inline DynamicColor teal(AppPaletteTheme t) { return color(PaletteColor::teal, t); }
inline DynamicColor plum(AppPaletteTheme t) { return color(PaletteColor::plum, t); }
inline DynamicColor olive(AppPaletteTheme t) { return color(PaletteColor::olive, t); }
inline DynamicColor slate(AppPaletteTheme t) { return color(PaletteColor::slate, t); }
inline DynamicColor sand(AppPaletteTheme t) { return color(PaletteColor::sand, t); }
inline DynamicColor paperShade(AppPaletteTheme t) { return color(PaletteColor::paperShade, t); }
inline DynamicColor paper(AppPaletteTheme t) { return color(PaletteColor::paper, t); }
inline DynamicColor cardSurface(AppPaletteTheme t) { return color(PaletteColor::cardSurface, t); }

}  // namespace AppPalette

// The key the colour theme is stored under, and the appearance setting's key.
inline constexpr const char* kPaletteThemeKey = "paletteTheme";
inline constexpr const char* kAppThemeKey = "appTheme";

// The appearance the windows use: "light" and "dark" force it, any other
// stored value (or none) follows the system.
Appearance appearanceFor(const std::optional<QString>& appTheme, Appearance system);

}  // namespace varneth
