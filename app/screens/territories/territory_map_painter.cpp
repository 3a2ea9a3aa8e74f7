#include "screens/territories/territory_map_painter.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <unordered_map>

#include "foundation/byte_format.h"
#include "realms/realm_identity.h"
#include "ui/app_fonts.h"
#include "ui/look.h"

namespace varneth {

namespace {

// The rim of the label texts, in the tone opposite their face: the text drawn
// once at each offset.
constexpr std::array<QPointF, 8> kHaloOffsets{QPointF(-1, -1), QPointF(0, -1), QPointF(1, -1), QPointF(-1, 0),
                                              QPointF(1, 0),   QPointF(-1, 1), QPointF(0, 1),  QPointF(1, 1)};
constexpr double kNameLift = 6;
constexpr double kSizeDrop = 7;
constexpr double kEdgeInset = 3;

QFont nameFont() { return AppFonts::font(11, QFont::DemiBold, AppFonts::Design::rounded); }
QFont sizeFont() { return AppFonts::font(9, QFont::Medium, AppFonts::Design::rounded); }

// Path to summary index; with two summaries of one path the first is drawn.
std::unordered_map<std::string, size_t> indexByPath(const std::vector<tessik::RealmSummary>& summaries) {
    std::unordered_map<std::string, size_t> byPath;
    for (size_t i = 0; i < summaries.size(); ++i) byPath.try_emplace(summaries[i].path, i);
    return byPath;
}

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

// A label's colours on its territory: the face in whichever of the ink and
// the card's surface reads better there, the halo in the other. Where even
// that falls short (a yellow, a middling red) the face is made readable, from
// the other tone when only that one gets there. The name and its size share
// the face: a fainter face for the size, drawn over its halo, not over the
// territory, read below 4.5:1 there.
struct LabelColours {
    QColor face;
    QColor halo;
};

LabelColours labelColours(const Look& look, const QColor& territory) {
    const QColor ink = look.color(PaletteColor::ink);
    const QColor surface = look.color(PaletteColor::cardSurface);
    bool inkFace = contrastRatio(ink, territory) >= contrastRatio(surface, territory);
    const auto made = [&](bool fromInk) { return look.readable(fromInk ? ink : surface, territory); };
    if (contrastRatio(made(inkFace), territory) < 4.5 &&
        contrastRatio(made(!inkFace), territory) > contrastRatio(made(inkFace), territory))
        inkFace = !inkFace;
    return {made(inkFace), inkFace ? surface : ink};
}

}  // namespace

std::vector<TerritoryMapLabel> territoryMapLabels(double side, const TerritoryMapGeometry::Geometry& geometry,
                                                  const std::vector<tessik::RealmSummary>& summaries,
                                                  bool sizesRead) {
    std::vector<TerritoryMapLabel> labels;
    if (geometry.empty() || !(side > 0)) return labels;
    const double cell = side / TerritoryMapGeometry::resolution;
    const auto byPath = indexByPath(summaries);

    // Each owner's cells, for the places its label may move to and the widest
    // run of land it has in one row.
    std::map<std::string, std::vector<std::pair<int, int>>> cells;
    for (const auto& c : geometry.partition) cells[c.ownerID].emplace_back(c.gridX, c.gridY);

    std::vector<TerritoryMapLabels::Request> requests;
    for (const auto& territory : geometry.territories) {
        auto found = byPath.find(territory.owner);
        if (found == byPath.end()) continue;
        const auto& summary = summaries[found->second];
        TerritoryMapLabels::Request request;
        request.anchor = QPointF(territory.labelCentre.x * cell, territory.labelCentre.y * cell);
        request.name = QString::fromStdString(summary.displayName);
        if (sizesRead) request.figure = QString::fromStdString(tessik::ByteFormat::string(summary.totalBytes));
        auto own = cells[territory.owner];
        request.area = static_cast<double>(own.size()) * cell * cell;
        std::sort(own.begin(), own.end(),
                  [](auto a, auto b) { return a.second != b.second ? a.second < b.second : a.first < b.first; });
        int widest = 0, run = 0;
        for (size_t i = 0; i < own.size(); ++i) {
            const bool continues = i > 0 && own[i].second == own[i - 1].second && own[i].first == own[i - 1].first + 1;
            run = continues ? run + 1 : 1;
            widest = std::max(widest, run);
        }
        request.territoryWidth = widest * cell;
        request.places.reserve(own.size());
        for (const auto& [x, y] : own) request.places.emplace_back((x + 0.5) * cell, (y + 0.5) * cell);
        const QPointF anchor = request.anchor;
        std::stable_sort(request.places.begin(), request.places.end(), [&](QPointF a, QPointF b) {
            const QPointF da = a - anchor, db = b - anchor;
            return QPointF::dotProduct(da, da) < QPointF::dotProduct(db, db);
        });
        requests.push_back(std::move(request));
        labels.push_back({found->second, {}});
    }

    const QFontMetricsF names(nameFont());
    const QFontMetricsF figures(sizeFont());
    TerritoryMapLabels::Measure measure;
    measure.nameWidth = [&](const QString& text) { return names.horizontalAdvance(text); };
    measure.figureWidth = [&](const QString& text) { return figures.horizontalAdvance(text); };
    measure.nameHeight = names.ascent() + names.descent();
    measure.figureHeight = figures.ascent() + figures.descent();
    measure.nameLift = kNameLift;
    measure.figureDrop = kSizeDrop;
    measure.halo = 1;
    // A little in from the edge, so no halo touches the card's rim.
    const double inset = side > 8 * kEdgeInset ? kEdgeInset : 0;
    const auto placed =
        TerritoryMapLabels::place(requests, measure, QRectF(inset, inset, side - 2 * inset, side - 2 * inset));
    for (size_t i = 0; i < labels.size(); ++i) labels[i].placed = placed[i];
    return labels;
}

void paintTerritoryMap(QPainter& painter, double side, const TerritoryMapGeometry::Geometry& geometry,
                       const std::vector<tessik::RealmSummary>& summaries, const Look& look, bool sizesRead) {
    if (geometry.empty() || !(side > 0)) return;
    const double cell = side / TerritoryMapGeometry::resolution;

    const auto byPath = indexByPath(summaries);

    struct Drawn {
        QPainterPath path;
        QColor colour;
    };
    std::vector<Drawn> drawn;
    drawn.reserve(geometry.territories.size());
    // Each realm's territory colour, by its index in `summaries`, for its label.
    std::unordered_map<size_t, QColor> colourOf;
    for (const auto& territory : geometry.territories) {
        const auto found = byPath.find(territory.owner);
        if (found == byPath.end()) continue;
        const auto tincture = tessik::RealmIdentity(territory.owner).primary;
        const QColor colour = look.color(PaletteColor(static_cast<int>(tincture)));
        drawn.push_back({territoryPath(territory, cell), colour});
        colourOf.emplace(found->second, colour);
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

    const QFont names = nameFont();
    const QFont sizes = sizeFont();
    for (const TerritoryMapLabel& label : territoryMapLabels(side, geometry, summaries, sizesRead)) {
        const auto& placed = label.placed;
        const auto territory = colourOf.find(label.summary);
        if (!placed.shown || territory == colourOf.end()) continue;
        const LabelColours colours = labelColours(look, territory->second);
        drawHaloText(painter, placed.name, names, placed.nameCentre, colours.halo, colours.face);
        if (placed.figureShown)
            drawHaloText(painter,
                         QString::fromStdString(tessik::ByteFormat::string(summaries[label.summary].totalBytes)), sizes,
                         placed.figureCentre, colours.halo, colours.face);
    }
    painter.restore();
}

}  // namespace varneth
