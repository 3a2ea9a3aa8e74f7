/*
 * Fits realm labels onto the map without overlap. shorten cuts a name to a measured width and adds
 * an ellipsis, at builds a label's covering rectangle around a centre, keepInside slides that
 * rectangle into the map, and place runs them greedily. place takes requests largest area first
 * and tries each name form at the anchor, then at the territory's other places. Every accepted
 * rectangle goes into a list that later labels must clear by gap. All measuring goes through the
 * caller's functions, so the result depends only on the inputs.
 */
#include "screens/territories/territory_map_labels.h"

#include <algorithm>
#include <numeric>

namespace varneth::TerritoryMapLabels {

QString shorten(const QString& text, double width, const std::function<double(const QString&)>& measure) {
    if (measure(text) <= width) return text;
    static const QString ellipsis(QChar(0x2026));
    auto cut = [&](qsizetype kept) {
        // Never split a surrogate pair.
        if (kept > 0 && kept < text.size() && text.at(kept).isLowSurrogate()) --kept;
        return text.left(kept).trimmed() + ellipsis;
    };
    // The most characters that fit, found by halving: widths grow with the
    // characters kept.
    qsizetype lo = 0, hi = text.size() - 1;
    while (lo < hi) {
        // Rounds up so lo always advances when a test passes. For a 7-character text the range is
        // 0..6 and the first test is cut(3), three characters plus the ellipsis.
        const qsizetype mid = (lo + hi + 1) / 2;
        if (measure(cut(mid)) <= width)
            lo = mid;
        else
            hi = mid - 1;
    }
    // lo only ever takes a measured mid, so staying below minimumKept (or below the length of a
    // shorter text) means no acceptable cut exists and the name is dropped.
    if (lo < std::min<qsizetype>(minimumKept, text.size())) return {};
    const QString result = cut(lo);
    // Rechecks the chosen cut, which covers the case of lo never having been measured, as with an
    // empty text.
    return measure(result) <= width ? result : QString();
}

namespace {

struct Variant {
    QString name;
    bool figure;
};

// The label with its centre at `centre`, nothing checked.
Placed at(const Variant& variant, const QString& figure, const Measure& m, QPointF centre) {
    Placed p;
    p.shown = true;
    p.name = variant.name;
    p.figureShown = variant.figure;
    // With a figure the two lines spread about the centre, the name nameLift above and the figure
    // figureDrop below; without one the name sits on the centre.
    p.nameCentre = variant.figure ? centre - QPointF(0, m.nameLift) : centre;
    const double nameWidth = m.nameWidth(variant.name) + 2 * m.halo;
    const double nameHeight = m.nameHeight + 2 * m.halo;
    p.rect = QRectF(p.nameCentre.x() - nameWidth / 2, p.nameCentre.y() - nameHeight / 2, nameWidth, nameHeight);
    if (variant.figure) {
        p.figureCentre = centre + QPointF(0, m.figureDrop);
        const double figureWidth = m.figureWidth(figure) + 2 * m.halo;
        const double figureHeight = m.figureHeight + 2 * m.halo;
        p.rect |= QRectF(p.figureCentre.x() - figureWidth / 2, p.figureCentre.y() - figureHeight / 2, figureWidth,
                         figureHeight);
    }
    return p;
}

// The same label moved the least distance that puts it inside `map`; the
// caller has made sure it is no larger than the map.
void keepInside(Placed& p, const QRectF& map) {
    double dx = 0, dy = 0;
    // Only one of the left and right moves can apply because the label is no wider than the map;
    // the same holds for top and bottom.
    if (p.rect.left() < map.left()) dx = map.left() - p.rect.left();
    if (p.rect.right() > map.right()) dx = map.right() - p.rect.right();
    if (p.rect.top() < map.top()) dy = map.top() - p.rect.top();
    if (p.rect.bottom() > map.bottom()) dy = map.bottom() - p.rect.bottom();
    const QPointF shift(dx, dy);
    p.rect.translate(shift);
    // Rounding may leave the moved edge a hair outside.
    p.rect = p.rect.intersected(map);
    p.nameCentre += shift;
    p.figureCentre += shift;
}

}  // namespace

std::vector<Placed> place(const std::vector<Request>& requests, const Measure& measure, const QRectF& map) {
    std::vector<Placed> result(requests.size());
    if (map.isEmpty()) return result;
    std::vector<size_t> order(requests.size());
    std::iota(order.begin(), order.end(), size_t{0});
    // Stable, so territories of equal area keep their request order.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return requests[a].area > requests[b].area; });

    std::vector<QRectF> taken;
    for (size_t index : order) {
        const Request& request = requests[index];
        // Widths a name may be shortened to, widest first: the map's, then
        // narrower ones down to its territory's.
        const double room = map.width() - 2 * measure.halo;
        const double own = std::min(room, request.territoryWidth - 2 * measure.halo);
        std::vector<QString> names;
        // For a 300 pixel map with halo 1 and a territory 60 wide, room is 298 and own is 58, so
        // the widths are 298, 149, 74.5 and 58. A width too narrow for minimumKept characters
        // yields no name, and an equal name is kept only once.
        for (double width : {room, std::max(own, room / 2), std::max(own, room / 4), own}) {
            QString name = shorten(request.name, width, measure.nameWidth);
            if (!name.isEmpty() && std::find(names.begin(), names.end(), name) == names.end())
                names.push_back(std::move(name));
        }
        std::vector<Variant> variants;
        // Every form with the figure comes before any form without it, so a label's name is
        // shortened first and the figure is dropped only when no figured form fits.
        if (!request.figure.isEmpty())
            for (const QString& name : names) variants.push_back({name, true});
        for (const QString& name : names) variants.push_back({name, false});

        bool done = false;
        for (const Variant& variant : variants) {
            // Measured once; each place only moves it.
            const Placed origin = at(variant, request.figure, measure, QPointF(0, 0));
            if (origin.rect.width() > map.width() || origin.rect.height() > map.height()) continue;
            Placed candidate;
            auto fits = [&](QPointF centre) {
                Placed p = origin;
                p.rect.translate(centre);
                p.nameCentre += centre;
                p.figureCentre += centre;
                // The label is moved into the map before the overlap test, so a label near the
                // edge may end up shifted off the point it was tried at.
                keepInside(p, map);
                for (const QRectF& other : taken)
                    if (p.rect.adjusted(-gap, -gap, gap, gap).intersects(other)) return false;
                candidate = p;
                return true;
            };
            bool found = fits(request.anchor);
            for (size_t i = 0; !found && i < request.places.size(); ++i) found = fits(request.places[i]);
            if (!found) continue;
            // Compared with the request's text, so any cut counts as shortened, even one chosen at
            // the map's full width.
            candidate.shortened = variant.name != request.name;
            taken.push_back(candidate.rect);
            result[index] = candidate;
            done = true;
            break;
        }
        if (!done) result[index] = Placed{};
    }
    return result;
}

}  // namespace varneth::TerritoryMapLabels
