/*
 * Checks the theme palette from several sides: the four themes come in a fixed order with stable
 * stored names and titles, stored settings that are not an exact name fall back to woodland,
 * sampled colours match the table, and each colour differs between light and dark and resolves
 * opaque. Tests that touch the shared current look save it first and restore it with
 * setCurrentLook at the end, so later tests see it unchanged. The last tests check how a stored
 * appearance setting is resolved, and that paletteFor fills Qt's palette roles from the look's own
 * colours.
 */
#include <gtest/gtest.h>

#include <QPalette>

#include "ui/app_palette.h"
#include "ui/look.h"

using namespace varneth;

namespace {

// EXPECT_DOUBLE_EQ allows only a few units in the last place, so expected values must be written
// exactly as the table holds them.
void expectTriple(const Rgb& actual, double r, double g, double b) {
    EXPECT_DOUBLE_EQ(actual.red, r);
    EXPECT_DOUBLE_EQ(actual.green, g);
    EXPECT_DOUBLE_EQ(actual.blue, b);
}

}  // namespace

TEST(AppPaletteTheme, CasesInOrderWithTheirNamesAndTitles) {
    const auto& cases = AppPaletteTheme::allCases();
    // The count is asserted first so the indexed loop cannot run past the two name arrays.
    ASSERT_EQ(cases.size(), 4u);
    const char* names[] = {"woodland", "ember", "tide", "dusk"};
    const char* titles[] = {"Woodland", "Ember", "Tide", "Dusk"};
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(cases[i].rawValue(), names[i]);
        EXPECT_EQ(cases[i].displayName(), QString::fromLatin1(titles[i]));
        // fromRawValue returns an optional, so comparing it with cases[i] checks both that the
        // name parses and that it gives back the same case.
        EXPECT_EQ(AppPaletteTheme::fromRawValue(names[i]), cases[i]);
    }
}

TEST(AppPaletteTheme, StoredValuesThatAreNotExactNamesGiveWoodland) {
    struct Case {
        std::optional<QString> stored;
        AppPaletteTheme expected;
    };
    // Matching is exact and case-sensitive: a capitalised title, a trailing space, an empty
    // string, an unknown word or no stored value at all each give woodland.
    const Case cases[] = {
        {std::nullopt, AppPaletteTheme::woodland},
        {QStringLiteral("Ember"), AppPaletteTheme::woodland},
        {QStringLiteral("ember "), AppPaletteTheme::woodland},
        {QStringLiteral(""), AppPaletteTheme::woodland},
        {QStringLiteral("purple"), AppPaletteTheme::woodland},
        {QStringLiteral("ember"), AppPaletteTheme::ember},
        {QStringLiteral("tide"), AppPaletteTheme::tide},
        {QStringLiteral("dusk"), AppPaletteTheme::dusk},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AppPaletteTheme::fromStored(c.stored), c.expected) << c.stored.value_or("<none>").toStdString();
    }
    // Unlike fromStored, fromRawValue reports a non-match as an empty optional instead of falling
    // back.
    EXPECT_FALSE(AppPaletteTheme::fromRawValue("Ember").has_value());
}

// Values typed from the table, a few per row and column, so a slip in the
// table's transcription shows.
TEST(AppPalette, ValuesFromTheTable) {
    using T = AppPaletteTheme;
    expectTriple(AppPalette::ink(T::dusk).light, 0.045, 0.040, 0.050);
    expectTriple(AppPalette::ink(T::dusk).dark, 0.920, 0.900, 0.930);
    expectTriple(AppPalette::fern(T::woodland).light, 0.357, 0.569, 0.392);
    expectTriple(AppPalette::fernDark(T::ember).dark, 0.729, 0.427, 0.212);
    expectTriple(AppPalette::blue(T::tide).light, 0.322, 0.647, 0.804);
    expectTriple(AppPalette::yellow(T::dusk).dark, 0.816, 0.706, 0.396);
    expectTriple(AppPalette::red(T::ember).light, 0.902, 0.161, 0.122);
    expectTriple(AppPalette::terracotta(T::tide).dark, 0.851, 0.545, 0.443);
    expectTriple(AppPalette::teal(T::ember).light, 0.463, 0.325, 0.192);
    expectTriple(AppPalette::plum(T::dusk).light, 0.396, 0.239, 0.463);
    expectTriple(AppPalette::olive(T::woodland).dark, 0.667, 0.647, 0.416);
    expectTriple(AppPalette::slate(T::tide).light, 0.239, 0.361, 0.451);
    expectTriple(AppPalette::sand(T::ember).dark, 0.882, 0.686, 0.396);
    expectTriple(AppPalette::paperShade(T::tide).dark, 0.048, 0.065, 0.072);
    expectTriple(AppPalette::paper(T::woodland).light, 0.949, 0.937, 0.906);
    expectTriple(AppPalette::paper(T::dusk).dark, 0.105, 0.095, 0.115);
    expectTriple(AppPalette::cardSurface(T::ember).light, 0.988, 0.960, 0.906);
    expectTriple(AppPalette::cardSurface(T::tide).dark, 0.130, 0.155, 0.165);
}

TEST(AppPalette, EveryColourDiffersBetweenLightAndDarkAndIsOpaque) {
    for (const AppPaletteTheme theme : AppPaletteTheme::allCases()) {
        // Each index below kPaletteColorCount is cast to PaletteColor, so the loop reaches every
        // colour only while the enum runs from zero without gaps.
        for (int i = 0; i < kPaletteColorCount; ++i) {
            const DynamicColor c = AppPalette::color(static_cast<PaletteColor>(i), theme);
            EXPECT_NE(c.light, c.dark) << theme.rawValue() << " " << i;
            EXPECT_EQ(c.resolve(Appearance::dark).alphaF(), 1.0f);
            // The 1e-4 tolerance allows for QColor keeping each channel as an integer rather than
            // the table's double.
            EXPECT_NEAR(c.resolve(Appearance::dark).redF(), c.dark.red, 1e-4);
            EXPECT_NEAR(c.resolve(Appearance::light).blueF(), c.light.blue, 1e-4);
        }
    }
}

TEST(AppPalette, SwatchIsTheThemesOwnFernDarkWhateverIsCurrent) {
    // The current look is shared state, saved here and restored on the last line.
    const Look before = currentLook();
    setCurrentLook({AppPaletteTheme::ember, Appearance::dark});
    // The current look is ember dark, yet swatch gives tide's own fernDark, so it does not read
    // the current look.
    EXPECT_EQ(AppPaletteTheme(AppPaletteTheme::tide).swatch(), AppPalette::fernDark(AppPaletteTheme::tide));
    expectTriple(AppPaletteTheme(AppPaletteTheme::tide).swatch().light, 0.114, 0.298, 0.478);
    setCurrentLook(before);
}

TEST(AppPalette, ColourTakenBeforeAThemeChangeKeepsItsTheme) {
    const Look before = currentLook();
    setCurrentLook({AppPaletteTheme::woodland, Appearance::light});
    // ink returns the colour's values, so the look change below leaves taken with woodland's light
    // ink of 0.043, 0.043, 0.039.
    const DynamicColor taken = AppPalette::ink(currentLook().theme);
    setCurrentLook({AppPaletteTheme::dusk, Appearance::light});
    expectTriple(taken.light, 0.043, 0.043, 0.039);
    expectTriple(AppPalette::ink(currentLook().theme).light, 0.045, 0.040, 0.050);
    setCurrentLook(before);
}

TEST(AppearanceSetting, OnlyLightAndDarkForceTheAppearance) {
    struct Case {
        std::optional<QString> stored;
        Appearance system;
        Appearance expected;
    };
    // Only the exact lowercase strings light and dark override the system appearance; system,
    // another case such as Dark, an unknown word or no value all pass the system appearance
    // through.
    const Case cases[] = {
        {QStringLiteral("light"), Appearance::dark, Appearance::light},
        {QStringLiteral("dark"), Appearance::light, Appearance::dark},
        {QStringLiteral("system"), Appearance::dark, Appearance::dark},
        {QStringLiteral("Dark"), Appearance::light, Appearance::light},
        {QStringLiteral("sepia"), Appearance::dark, Appearance::dark},
        {std::nullopt, Appearance::light, Appearance::light},
    };
    for (const Case& c : cases) EXPECT_EQ(appearanceFor(c.stored, c.system), c.expected);
}

TEST(LookPalette, FusionRolesComeFromThePalette) {
    for (const AppPaletteTheme theme : AppPaletteTheme::allCases()) {
        for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
            const Look look{theme, appearance};
            const QPalette p = paletteFor(look);
            // Each role is compared with the colour the same look resolves, so this holds for all
            // four themes in both appearances.
            EXPECT_EQ(p.color(QPalette::Active, QPalette::Window), look.color(PaletteColor::paper));
            EXPECT_EQ(p.color(QPalette::Active, QPalette::WindowText), look.color(PaletteColor::ink));
            EXPECT_EQ(p.color(QPalette::Active, QPalette::Base), look.color(PaletteColor::cardSurface));
            EXPECT_EQ(p.color(QPalette::Active, QPalette::AlternateBase), look.color(PaletteColor::paperShade));
            EXPECT_EQ(p.color(QPalette::Active, QPalette::Highlight), look.color(PaletteColor::fernDark));
            // Text on the accent must stay readable in every theme.
            const QColor accent = look.color(PaletteColor::fernDark);
            const QColor onAccent = p.color(QPalette::Active, QPalette::HighlightedText);
            // Lightness runs from 0 to 1 and the gap must exceed 0.3; for example, an accent at
            // 0.25 needs its text lighter than 0.55.
            EXPECT_GT(std::abs(accent.lightnessF() - onAccent.lightnessF()), 0.3)
                << theme.rawValue() << (appearance == Appearance::dark ? " dark" : " light");
            EXPECT_FALSE(styleSheetFor(look).isEmpty());
        }
    }
}
