#pragma once

#include <QPointF>
#include <QRectF>
#include <QString>

#include <functional>
#include <vector>

namespace varneth {

// Where the territory map writes each realm's name and figure so that no two
// labels overlap and none leaves the map. Pure: the caller measures the texts.
namespace TerritoryMapLabels {

// One realm's label as asked for, in map pixels.
struct Request {
    // The centre of the territory's largest piece.
    QPointF anchor;
    // Other centres the label may move to, all inside the territory, nearest
    // to the anchor first.
    std::vector<QPointF> places;
    // How wide the territory is; a name shortened to fit goes no wider.
    double territoryWidth = 0;
    // Larger territories are placed first.
    double area = 0;
    QString name;
    // The figure line below the name; empty for none.
    QString figure;
};

struct Measure {
    std::function<double(const QString&)> nameWidth;
    std::function<double(const QString&)> figureWidth;
    double nameHeight = 0;
    double figureHeight = 0;
    // Where the name and figure lines sit above and below the centre.
    double nameLift = 6;
    double figureDrop = 7;
    // The halo drawn around each text, on every side.
    double halo = 1;
};

// One realm's label as drawn. A label left out draws nothing.
struct Placed {
    bool shown = false;
    // The name as drawn: whole, or shortened with an ellipsis.
    QString name;
    bool shortened = false;
    bool figureShown = false;
    QPointF nameCentre;
    QPointF figureCentre;
    // Everything the label covers, its halo included.
    QRectF rect;
};

// The shortest a shortened name gets, in characters before the ellipsis.
inline constexpr int minimumKept = 3;
// Room kept free between two labels.
inline constexpr double gap = 2;

// `text` cut at the end and given an ellipsis so it is at most `width` wide
// as measured; whole when it fits; empty when not even `minimumKept`
// characters fit.
QString shorten(const QString& text, double width, const std::function<double(const QString&)>& measure);

// One result per request, in the requests' order, larger territories placed
// first. Each label tries its name with the figure, shortened ever more from
// the map's width down to its territory's, then the name alone the same way;
// each form at the anchor first and then at its other places, moved inside
// the map. The first that meets no label already placed is taken; with none
// the label is left out.
std::vector<Placed> place(const std::vector<Request>& requests, const Measure& measure, const QRectF& map);

}  // namespace TerritoryMapLabels

}  // namespace varneth
