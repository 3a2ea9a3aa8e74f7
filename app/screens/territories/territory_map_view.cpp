/*
 * Keeps the map's shapes and picture in step with the listed realms. setSummaries stores the
 * realms, and requestGeometry recomputes the shapes only when the partition key changes.
 * paintEvent compares the current PictureKey with the picture on hand, asks pictures_ for a new
 * one when they differ, and meanwhile draws the old one. With no executor both handoffs are
 * absent, so shapes and painting are done inline on the GUI thread. Tooltips, the accessible
 * description and clicks all read the same geometry_ and summaries_, mapping widget positions into
 * the centred square.
 */
#include "screens/territories/territory_map_view.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

#include <cmath>
#include <unordered_set>

#include "foundation/byte_format.h"
#include "model/hand_off.h"
#include "model/main_thread.h"
#include "scan/work_executor.h"
#include "screens/territories/territory_map_painter.h"

namespace varneth {

TerritoryMapView::TerritoryMapView(std::shared_ptr<tessik::WorkExecutor> executor, QWidget* parent)
    : TerritoryMapView(std::move(executor), std::make_shared<MainThreadQueue>(), parent) {}

// geometry_ starts as an empty Geometry rather than null, so every method may dereference it
// before the first shapes arrive.
TerritoryMapView::TerritoryMapView(std::shared_ptr<tessik::WorkExecutor> executor,
                                   std::shared_ptr<tessik::OwnerQueue> mainQueue, QWidget* parent)
    : QWidget(parent), geometry_(std::make_shared<const TerritoryMapGeometry::Geometry>()) {
    // A null executor leaves both handoffs null, which requestGeometry and paintEvent take as the
    // cue to work inline.
    if (executor) {
        shapes_ = std::make_unique<HandOff>(executor, mainQueue);
        pictures_ = std::make_unique<HandOff>(executor, mainQueue);
    }
    setObjectName(QStringLiteral("territories.map"));
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QStringLiteral("Territory map"));
}

TerritoryMapView::~TerritoryMapView() = default;

void TerritoryMapView::setSummaries(std::vector<tessik::RealmSummary> summaries, bool sizesRead) {
    summaries_ = std::move(summaries);
    sizesRead_ = sizesRead;
    requestGeometry();
    // Described against the geometry on hand; when new shapes arrive later, the completion
    // describes again.
    describeUnlabelled();
    update();
}

void TerritoryMapView::requestGeometry() {
    std::string key = TerritoryMapGeometry::partitionKey(summaries_);
    // A rename keeps the key, so no new shapes are made; the new name still reaches the picture
    // through the summaries held in PictureKey.
    if (key == requestedKey_) return;
    requestedKey_ = key;
    if (!shapes_) {
        geometry_ = std::make_shared<const TerritoryMapGeometry::Geometry>(TerritoryMapGeometry::compute(summaries_));
        describeUnlabelled();
        return;
    }
    // Only the newest request is kept; an older one finishing late is dropped.
    shapes_->latest(
        [summaries = summaries_] {
            return std::make_shared<const TerritoryMapGeometry::Geometry>(TerritoryMapGeometry::compute(summaries));
        },
        [this](std::shared_ptr<const TerritoryMapGeometry::Geometry> geometry) {
            geometry_ = std::move(geometry);
            describeUnlabelled();
            update();
        });
}

QRectF TerritoryMapView::mapRect() const {
    const double side = std::min(width(), height());
    // Takes the largest centred square: a 600 by 400 widget gives side 400 at (100, 0).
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
    // Rounded up so the image covers the square in device pixels: side 400.5 at ratio 2 gives 801.
    const int pixels = static_cast<int>(std::ceil(side * dpr));
    return {geometry_->key, summaries_, QSize(pixels, pixels), dpr, currentLook(), sizesRead_};
}

QString TerritoryMapView::toolTipAt(QPointF position) const {
    const auto index = realmAt(position);
    if (!index) return {};
    const auto& summary = summaries_[*index];
    QString text = QString::fromStdString(summary.displayName);
    if (sizesRead_)
        text += QStringLiteral(", ") + QString::fromStdString(tessik::ByteFormat::string(summary.totalBytes)) +
                QStringLiteral(" mapped");
    return text;
}

void TerritoryMapView::describeUnlabelled() {
    QStringList names;
    // Runs the whole label layout on the GUI thread, at the current side and with the inputs the
    // painter uses, so it matches what is drawn.
    for (const auto& label : territoryMapLabels(mapRect().width(), *geometry_, summaries_, sizesRead_))
        if (!label.placed.shown || label.placed.shortened)
            names << QString::fromStdString(summaries_[label.summary].displayName);
    setAccessibleDescription(names.isEmpty() ? QString()
                                             : QStringLiteral("Not labelled in full: ") +
                                                   names.join(QStringLiteral(", ")));
}

bool TerritoryMapView::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString text = toolTipAt(help->pos());
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, this);
        return true;
    }
    return QWidget::event(event);
}

void TerritoryMapView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Label fitting depends on the side, so a resize can change which names are shortened or left
    // out.
    describeUnlabelled();
}

bool TerritoryMapView::pictureIsCurrent() const { return pictureKey_ && *pictureKey_ == currentPictureKey(); }

void TerritoryMapView::requestPicture(const PictureKey& key) {
    // While a picture is being made, further requests are ignored; the completion's update lets
    // the next paint ask for the key current by then.
    if (pictureInFlight_) return;
    pictureInFlight_ = true;
    pictures_->run(
        [key, geometry = geometry_] {
            QImage image(key.pixels, QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(key.devicePixelRatio);
            image.fill(Qt::transparent);
            QPainter painter(&image);
            paintTerritoryMap(painter, key.pixels.width() / key.devicePixelRatio, *geometry, key.summaries, key.look,
                              key.sizesRead);
            painter.end();
            return image;
        },
        [this, key](QImage image) {
            pictureInFlight_ = false;
            picture_ = std::move(image);
            // Records the key the picture was made for, which may already be stale; the next paint
            // compares it with the current key.
            pictureKey_ = key;
            // Asks for the next picture if the realms, size or look moved on meanwhile.
            update();
        });
}

void TerritoryMapView::paintEvent(QPaintEvent*) {
    const QRectF square = mapRect();
    QPainter painter(this);
    if (!pictures_) {
        painter.translate(square.topLeft());
        paintTerritoryMap(painter, square.width(), *geometry_, summaries_, currentLook(), sizesRead_);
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
    // Checked by path, so an old picture is still drawn after a rename but not after a realm is
    // removed.
    for (const auto& shown : pictureKey_->summaries)
        if (!listed.count(shown.path)) return;
    // Smooths only when the picture is scaled into a square of a different pixel size.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, pictureKey_->pixels != key.pixels);
    painter.drawImage(square, picture_);
}

void TerritoryMapView::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void TerritoryMapView::mouseReleaseEvent(QMouseEvent* event) {
    // The release only has to be inside the widget, not inside the square; a position off the
    // realms gives no index and emits nothing.
    const bool tap = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    event->accept();
    if (!tap) return;
    if (auto index = realmAt(event->position()))
        Q_EMIT realmChosen(QString::fromStdString(summaries_[*index].path));
}

}  // namespace varneth
