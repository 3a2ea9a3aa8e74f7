#include "screens/territories/territory_map_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

#include "platform/main_thread.h"
#include "scan/work_executor.h"
#include "screens/territories/territory_map_painter.h"
#include "shell/look.h"

namespace varneth {

TerritoryMapView::TerritoryMapView(std::shared_ptr<tessik::WorkExecutor> executor, QWidget* parent)
    : QWidget(parent), executor_(std::move(executor)) {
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
        geometry_ = TerritoryMapGeometry::compute(summaries_);
        return;
    }
    executor_->post([summaries = summaries_, key = std::move(key), guard = QPointer<TerritoryMapView>(this)] {
        auto geometry = std::make_shared<TerritoryMapGeometry::Geometry>(TerritoryMapGeometry::compute(summaries));
        postToMainThread([geometry, guard] {
            // Only the newest request is kept; an older one finishing late is dropped.
            if (!guard || geometry->key != guard->requestedKey_) return;
            guard->geometry_ = std::move(*geometry);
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
    return TerritoryMapGeometry::realmAt(geometry_.partition, summaries_, local.x(), local.y(), square.width());
}

void TerritoryMapView::paintEvent(QPaintEvent*) {
    const QRectF square = mapRect();
    QPainter painter(this);
    painter.translate(square.topLeft());
    paintTerritoryMap(painter, square.width(), geometry_, summaries_, currentLook());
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
