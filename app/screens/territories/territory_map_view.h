#pragma once

#include <QWidget>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "review/realm_summary.h"
#include "screens/territories/territory_map_geometry.h"

namespace tessik {
class WorkExecutor;
}

namespace varneth {

// The map of all realms as a square centred in the widget. The shapes are
// computed on `executor` whenever the realms' paths or sizes change and
// painted here; until the first shapes arrive the map is empty, and while new
// ones are computed the old shapes are drawn with the current realms. A click
// chooses the realm owning the grid cell under the pointer.
class TerritoryMapView : public QWidget {
    Q_OBJECT
public:
    TerritoryMapView(std::shared_ptr<tessik::WorkExecutor> executor, QWidget* parent = nullptr);

    // The realms to draw, in the model's order.
    void setSummaries(std::vector<tessik::RealmSummary> summaries);
    const std::vector<tessik::RealmSummary>& summaries() const { return summaries_; }
    const TerritoryMapGeometry::Geometry& geometry() const { return geometry_; }

    // The square the map is drawn in, in widget coordinates.
    QRectF mapRect() const;
    // What a click at `position` (widget coordinates) chooses, if anything.
    std::optional<size_t> realmAt(QPointF position) const;

    QSize sizeHint() const override { return {420, 420}; }
    QSize minimumSizeHint() const override { return {200, 200}; }

Q_SIGNALS:
    // The path of the realm a click chose.
    void realmChosen(const QString& path);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void requestGeometry();

    std::shared_ptr<tessik::WorkExecutor> executor_;
    std::vector<tessik::RealmSummary> summaries_;
    TerritoryMapGeometry::Geometry geometry_;
    // The key asked for last; a result for any other key is dropped.
    std::string requestedKey_;
    bool pressed_ = false;
};

}  // namespace varneth
