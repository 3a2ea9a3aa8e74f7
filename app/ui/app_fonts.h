#pragma once

#include <QFont>
#include <QString>

namespace varneth {

// The one place that chooses type faces. Sizes are device-independent pixels.
namespace AppFonts {

// Comfortaa for the rounded titles; DejaVu Sans stands in when it is missing.
QString roundedFamily();
// DejaVu Sans, whose digits are all one width, for figures.
QString figuresFamily();

// Picks the rounded family from what the font database offers; exposed so the
// fallback can be checked without uninstalling fonts.
QString roundedFamilyAmong(const QStringList& installedFamilies);

enum class Design { standard, rounded, monospacedDigits };

// A font of the given design, pixel size and weight. Comfortaa has no weight
// above Bold, so black and heavy are drawn Bold.
QFont font(int pixelSize, QFont::Weight weight = QFont::Normal, Design design = Design::standard);

}  // namespace AppFonts

// The platform text styles at their usual sizes.
namespace TextStyle {

QFont largeTitle(AppFonts::Design design = AppFonts::Design::standard);  // 26
QFont title(AppFonts::Design design = AppFonts::Design::standard);       // 22
QFont title2(AppFonts::Design design = AppFonts::Design::standard);      // 17
QFont title3(AppFonts::Design design = AppFonts::Design::standard);      // 15
QFont headline(AppFonts::Design design = AppFonts::Design::standard);    // 13 semibold
QFont body(AppFonts::Design design = AppFonts::Design::standard);        // 13
QFont callout(AppFonts::Design design = AppFonts::Design::standard);     // 12
QFont subheadline(AppFonts::Design design = AppFonts::Design::standard); // 11
QFont footnote(AppFonts::Design design = AppFonts::Design::standard);    // 10
QFont caption(AppFonts::Design design = AppFonts::Design::standard);     // 10
QFont caption2(AppFonts::Design design = AppFonts::Design::standard);    // 10

// The same style with another weight.
QFont weighted(QFont font, QFont::Weight weight);

}  // namespace TextStyle

}  // namespace varneth
