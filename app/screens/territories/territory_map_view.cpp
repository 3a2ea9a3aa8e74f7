#include "screens/territories/territory_map_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include <cmath>
#include <unordered_set>

#include "model/main_thread.h"
#include "scan/work_executor.h"
#include "screens/territories/territory_map_painter.h"

namespace varneth {

TerritoryMapView::TerritoryMapView(std::shared_ptr<tessik::WorkExecutor> executor, QWidget* parent)
    : QWidget(parent), executor_(std::move(executor)),
      geometry_(std::make_shared<const TerritoryMapGeometry::Geometry>()) {
    setObjectName(QStringLiteral("territories.map"));
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setCursor(Qt::PointingHandCursor);
}

void TerritoryMapView::setSummaries(std::vector<tessik::RealmSummary> summaries) {
    summaries_ = std::move(summaries);
    requestGeometry();
    update();
}

void TerritoryMapView::requestGeometry() {
    std::string key = TerritoryMapGeometry::partitionKey(summaries_);
    if (key == requestedKey_) return;
    requestedKey_ = key;
    if (!executor_) {
        geometry_ = std::make_shared<const TerritoryMapGeometry::Geometry>(TerritoryMapGeometry::compute(summaries_));
        return;
    }
    executor_->post([summaries = summaries_, guard = QPointer<TerritoryMapView>(this)] {
        auto geometry =
            std::make_shared<const TerritoryMapGeometry::Geometry>(TerritoryMapGeometry::compute(summaries));
        postToMainThread([geometry, guard] {
            // Only the newest request is kept; an older one finishing late is dropped.
            if (!guard || geometry->key != guard->requestedKey_) return;
            guard->geometry_ = geometry;
            guard->update();
        });
    });
}

QRectF TerritoryMapView::mapRect() const {
    const double side = std::min(width(), height());
    return QRectF((width() - side) / 2, (height() - side) / 2, side, side);
}

std::optional<size_t> TerritoryMapView::realmAt(QPointF position) const {
    const QRectF square = mapRect();
    const QPointF local = position - square.topLeft();
    return TerritoryMapGeometry::realmAt(geometry_->partition, summaries_, local.x(), local.y(), square.width());
}

TerritoryMapView::PictureKey TerritoryMapView::currentPictureKey() const {
    const double dpr = devicePixelRatioF();
    const double side = mapRect().width();
    const int pixels = static_cast<int>(std::ceil(side * dpr));
    return {geometry_->key, summaries_, QSize(pixels, pixels), dpr, currentLook()};
}

bool TerritoryMapView::pictureIsCurrent() const { return pictureKey_ && *pictureKey_ == currentPictureKey(); }

void TerritoryMapView::requestPicture(const PictureKey& key) {
    if (pictureInFlight_) return;
    pictureInFlight_ = true;
    executor_->post([key, geometry = geometry_, guard = QPointer<TerritoryMapView>(this)] {
        auto image = std::make_shared<QImage>(key.pixels, QImage::Format_ARGB32_Premultiplied);
        image->setDevicePixelRatio(key.devicePixelRatio);
        image->fill(Qt::transparent);
        {
            QPainter painter(image.get());
            paintTerritoryMap(painter, key.pixels.width() / key.devicePixelRatio, *geometry, key.summaries,
                              key.look);
        }
        postToMainThread([image, key, guard] {
            if (!guard) return;
            guard->pictureInFlight_ = false;
            guard->picture_ = std::move(*image);
            guard->pictureKey_ = key;
            // Asks for the next picture if the realms, size or look moved on meanwhile.
            guard->update();
        });
    });
}

void TerritoryMapView::paintEvent(QPaintEvent*) {
    const QRectF square = mapRect();
    QPainter painter(this);
    if (!executor_) {
        painter.translate(square.topLeft());
        paintTerritoryMap(painter, square.width(), *geometry_, summaries_, currentLook());
        return;
    }
    if (geometry_->empty() || square.isEmpty()) return;
    const PictureKey key = currentPictureKey();
    if (!pictureKey_ || !(*pictureKey_ == key)) requestPicture(key);
    if (picture_.isNull() || !pictureKey_) return;
    // An older picture stands in until the new one is made, unless it shows a
    // realm that is gone.
    std::unordered_set<std::string> listed;
    for (const auto& summary : summaries_) listed.insert(summary.path);
    for (const auto& shown : pictureKey_->summaries)
        if (!listed.count(shown.path)) return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform, pictureKey_->pixels != key.pixels);
    painter.drawImage(square, picture_);
}

void TerritoryMapView::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void TerritoryMapView::mouseReleaseEvent(QMouseEvent* event) {
    const bool tap = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    event->accept();
    if (!tap) return;
    if (auto index = realmAt(event->position()))
        Q_EMIT realmChosen(QString::fromStdString(summaries_[*index].path));
}

}  // namespace varneth
