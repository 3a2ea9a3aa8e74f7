#pragma once

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "review/realm_summary.h"
#include "screens/territories/territory_map_geometry.h"
#include "ui/look.h"

namespace tessik {
class OwnerQueue;
class WorkExecutor;
}  // namespace tessik

namespace varneth {

class HandOff;

// The map of all realms as a square centred in the widget. Off the GUI thread,
// on `executor`: the shapes, whenever the realms' paths or sizes change, and
// then the picture itself, whenever the shapes, names, size or look change.
// The GUI thread only draws the finished picture. Until the first shapes
// arrive the map is empty; while new shapes are computed the old ones are
// drawn with the current realms. A picture showing a realm that is no longer
// listed is never drawn. A click chooses the realm owning the grid cell under
// the pointer. Without an executor everything happens on the GUI thread.
// Results come back through `mainQueue` (the GUI thread's event loop when
// none is given), never to a view that is gone.
class TerritoryMapView : public QWidget {
    Q_OBJECT
public:
    explicit TerritoryMapView(std::shared_ptr<tessik::WorkExecutor> executor, QWidget* parent = nullptr);
    TerritoryMapView(std::shared_ptr<tessik::WorkExecutor> executor, std::shared_ptr<tessik::OwnerQueue> mainQueue,
                     QWidget* parent = nullptr);
    ~TerritoryMapView() override;

    // The realms to draw, in the model's order; without `sizesRead` (the
    // stored patrols could not be read) no size is written on them.
    void setSummaries(std::vector<tessik::RealmSummary> summaries, bool sizesRead = true);
    const std::vector<tessik::RealmSummary>& summaries() const { return summaries_; }
    const TerritoryMapGeometry::Geometry& geometry() const { return *geometry_; }

    // The square the map is drawn in, in widget coordinates.
    QRectF mapRect() const;
    // What a click at `position` (widget coordinates) chooses, if anything.
    std::optional<size_t> realmAt(QPointF position) const;
    // Whether the picture drawn now is the one for the current realms, size and look.
    bool pictureIsCurrent() const;
    // The realm under `position` named whole with its size, so a label the map
    // shortened or left out can still be read; empty off the realms.
    QString toolTipAt(QPointF position) const;

    QSize sizeHint() const override { return {420, 420}; }
    QSize minimumSizeHint() const override { return {200, 200}; }

Q_SIGNALS:
    // The path of the realm a click chose.
    void realmChosen(const QString& path);

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // What a picture depends on.
    struct PictureKey {
        std::string shapes;
        std::vector<tessik::RealmSummary> summaries;
        QSize pixels;
        double devicePixelRatio = 1;
        Look look;
        bool sizesRead = true;
        bool operator==(const PictureKey&) const = default;
    };
    PictureKey currentPictureKey() const;
    void requestGeometry();
    void requestPicture(const PictureKey& key);
    // Names, for assistive technology, the realms whose labels are shortened
    // or left out at the current size.
    void describeUnlabelled();

    // Both empty without an executor. The newest shapes asked for win.
    std::unique_ptr<HandOff> shapes_;
    std::unique_ptr<HandOff> pictures_;
    std::vector<tessik::RealmSummary> summaries_;
    bool sizesRead_ = true;
    std::shared_ptr<const TerritoryMapGeometry::Geometry> geometry_;
    // The key asked for last.
    std::string requestedKey_;
    QImage picture_;
    std::optional<PictureKey> pictureKey_;
    // One picture is made at a time; the newest wish is made after it.
    bool pictureInFlight_ = false;
    bool pressed_ = false;
};

}  // namespace varneth
