#include "screens/territories/territory_map_painter.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <array>
#include <unordered_map>

#include "foundation/byte_format.h"
#include "realms/realm_identity.h"
#include "ui/app_fonts.h"
#include "ui/look.h"

namespace varneth {

namespace {

// The dark rim of the label texts: the text drawn once at each offset.
constexpr std::array<QPointF, 8> kHaloOffsets{QPointF(-1, -1), QPointF(0, -1), QPointF(1, -1), QPointF(-1, 0),
                                              QPointF(1, 0),   QPointF(-1, 1), QPointF(0, 1),  QPointF(1, 1)};
constexpr double kNameLift = 6;
constexpr double kSizeDrop = 7;

QPainterPath territoryPath(const TerritoryMapGeometry::Territory& territory, double cell) {
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    for (const auto& ring : territory.rings) {
        path.moveTo(ring.front().x * cell, ring.front().y * cell);
        for (size_t i = 1; i < ring.size(); ++i) path.lineTo(ring[i].x * cell, ring[i].y * cell);
        path.closeSubpath();
    }
    return path;
}

// Draws `text` centred on `centre`: the halo in `rim`, then the text in `face`.
void drawHaloText(QPainter& painter, const QString& text, const QFont& font, QPointF centre, const QColor& rim,
                  const QColor& face) {
    const QFontMetricsF metrics(font);
    const QPointF baseline(centre.x() - metrics.horizontalAdvance(text) / 2,
                           centre.y() + (metrics.ascent() - metrics.descent()) / 2);
    painter.setFont(font);
    painter.setPen(rim);
    for (const QPointF& offset : kHaloOffsets) painter.drawText(baseline + offset, text);
    painter.setPen(face);
    painter.drawText(baseline, text);
}

}  // namespace

void paintTerritoryMap(QPainter& painter, double side, const TerritoryMapGeometry::Geometry& geometry,
                       const std::vector<tessik::RealmSummary>& summaries, const Look& look, bool sizesRead) {
    if (geometry.empty() || !(side > 0)) return;
    const double cell = side / TerritoryMapGeometry::resolution;

    // Path to summary; with two summaries of one path the first is drawn.
    std::unordered_map<std::string, const tessik::RealmSummary*> byPath;
    for (const auto& summary : summaries) byPath.try_emplace(summary.path, &summary);

    struct Drawn {
        const TerritoryMapGeometry::Territory* territory;
        const tessik::RealmSummary* summary;
        QPainterPath path;
        QColor colour;
    };
    std::vector<Drawn> drawn;
    drawn.reserve(geometry.territories.size());
    for (const auto& territory : geometry.territories) {
        auto found = byPath.find(territory.owner);
        if (found == byPath.end()) continue;
        const auto tincture = tessik::RealmIdentity(territory.owner).primary;
        drawn.push_back({&territory, found->second, territoryPath(territory, cell),
                         look.color(PaletteColor(static_cast<int>(tincture)))});
    }

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    for (const Drawn& d : drawn) painter.fillPath(d.path, d.colour);

    QPen border(look.color(PaletteColor::ink, 0.4), 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    border.setMiterLimit(10);
    painter.setPen(border);
    painter.setBrush(Qt::NoBrush);
    for (const Drawn& d : drawn) painter.drawPath(d.path);

    const QFont nameFont = AppFonts::font(11, QFont::DemiBold, AppFonts::Design::rounded);
    const QFont sizeFont = AppFonts::font(9, QFont::Medium, AppFonts::Design::rounded);
    const QColor ink = look.color(PaletteColor::ink);
    const QColor surface = look.color(PaletteColor::cardSurface);
    const QColor surfaceSoft = look.color(PaletteColor::cardSurface, 0.85);
    for (const Drawn& d : drawn) {
        const QPointF centre(d.territory->labelCentre.x * cell, d.territory->labelCentre.y * cell);
        drawHaloText(painter, QString::fromStdString(d.summary->displayName), nameFont,
                     centre - QPointF(0, kNameLift), ink, surface);
        if (sizesRead)
            drawHaloText(painter, QString::fromStdString(tessik::ByteFormat::string(d.summary->totalBytes)), sizeFont,
                         centre + QPointF(0, kSizeDrop), ink, surfaceSoft);
    }
    painter.restore();
}

}  // namespace varneth
