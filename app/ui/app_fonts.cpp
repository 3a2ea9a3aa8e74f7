/*
 * Builds each QFont the screens use from the application font, swapping in families by design and
 * a weight the chosen face can draw. The rounded family is chosen once from the installed families
 * and cached. The text styles are fixed pixel sizes passed to font(), and weighted() applies the
 * same weight rounding to a font already made.
 */
#include "ui/app_fonts.h"

#include <QFontDatabase>
#include <QGuiApplication>

namespace varneth {

namespace {

const QString kComfortaa = QStringLiteral("Comfortaa");
const QString kDejaVuSans = QStringLiteral("DejaVu Sans");

// Requests snap to the three cuts. DemiBold and heavier become Bold, Light and lighter (Thin,
// ExtraLight) become Light, and the rest, such as Medium, become Normal.
QFont::Weight roundedWeight(QFont::Weight weight) {
    // Comfortaa comes in Light, Regular and Bold.
    if (weight >= QFont::DemiBold) return QFont::Bold;
    if (weight <= QFont::Light) return QFont::Light;
    return QFont::Normal;
}

}  // namespace

QString AppFonts::roundedFamilyAmong(const QStringList& installedFamilies) {
    return installedFamilies.contains(kComfortaa, Qt::CaseInsensitive) ? kComfortaa : kDejaVuSans;
}

QString AppFonts::roundedFamily() {
    // Looked up once, on the first call, and kept for the rest of the process, so fonts added
    // later do not change the choice.
    static const QString family = roundedFamilyAmong(QFontDatabase::families());
    return family;
}

QString AppFonts::figuresFamily() { return kDejaVuSans; }

QFont AppFonts::font(int pixelSize, QFont::Weight weight, Design design) {
    // Starting from the application font keeps its other attributes; only families, pixel size and
    // weight are replaced below.
    QFont result = QGuiApplication::font();
    switch (design) {
        case Design::standard: break;
        case Design::rounded:
            // DejaVu Sans follows as a second family so glyphs the rounded face lacks still draw.
            result.setFamilies({roundedFamily(), kDejaVuSans});
            // Weights are rounded only when Comfortaa was actually found; with DejaVu Sans
            // standing in, the requested weight is kept.
            weight = roundedFamily() == kComfortaa ? roundedWeight(weight) : weight;
            break;
        case Design::monospacedDigits: result.setFamilies({figuresFamily()}); break;
    }
    result.setPixelSize(pixelSize);
    result.setWeight(weight);
    return result;
}

QFont TextStyle::largeTitle(AppFonts::Design d) { return AppFonts::font(26, QFont::Normal, d); }
QFont TextStyle::title(AppFonts::Design d) { return AppFonts::font(22, QFont::Normal, d); }
QFont TextStyle::title2(AppFonts::Design d) { return AppFonts::font(17, QFont::Normal, d); }
QFont TextStyle::title3(AppFonts::Design d) { return AppFonts::font(15, QFont::Normal, d); }
QFont TextStyle::headline(AppFonts::Design d) { return AppFonts::font(13, QFont::DemiBold, d); }
QFont TextStyle::body(AppFonts::Design d) { return AppFonts::font(13, QFont::Normal, d); }
QFont TextStyle::callout(AppFonts::Design d) { return AppFonts::font(12, QFont::Normal, d); }
QFont TextStyle::subheadline(AppFonts::Design d) { return AppFonts::font(11, QFont::Normal, d); }
QFont TextStyle::footnote(AppFonts::Design d) { return AppFonts::font(10, QFont::Normal, d); }
QFont TextStyle::caption(AppFonts::Design d) { return AppFonts::font(10, QFont::Normal, d); }
QFont TextStyle::caption2(AppFonts::Design d) { return AppFonts::font(10, QFont::Normal, d); }

QFont TextStyle::weighted(QFont font, QFont::Weight weight) {
    // As in font(), only a font whose first family is Comfortaa gets the rounded weight, so a
    // DejaVu Sans fallback keeps the weight asked for.
    font.setWeight(font.families().value(0) == kComfortaa ? roundedWeight(weight) : weight);
    return font;
}

}  // namespace varneth
