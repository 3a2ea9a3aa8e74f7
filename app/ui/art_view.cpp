#include "ui/art_view.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>
#include <QXmlStreamReader>
#include <QtConcurrent/QtConcurrentRun>

namespace varneth {

namespace {

// Where the picture lies in a frame of `frame`: scaled to fit, centred.
QRectF fitted(const QSizeF& picture, const QSizeF& frame) {
    QSizeF drawn = picture;
    drawn.scale(frame, Qt::KeepAspectRatio);
    return {QPointF((frame.width() - drawn.width()) / 2, (frame.height() - drawn.height()) / 2), drawn};
}

QImage drawPicture(const QString& path, const QSize& frame, qreal ratio) {
    // A renderer of its own: this runs on a worker.
    QSvgRenderer renderer(path);
    QImage image((QSizeF(frame) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    if (!renderer.isValid()) return image;
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, fitted(renderer.viewBoxF().size(), QSizeF(frame)));
    return image;
}

// A length of the root element in plain pixels ("348", "348px"), or 0.
double plainPixels(QStringView text) {
    if (text.endsWith(QLatin1String("px"))) text.chop(2);
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && value > 0 ? value : 0;
}

// The picture's own size, read from the root element alone: parsing the
// whole drawing on the GUI thread only to learn its size slowed the first
// window. Sizes in other units go to the SVG renderer; empty when the file is
// missing or is no picture.
QSize pictureSizeOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QXmlStreamReader xml(&file);
    while (!xml.atEnd() && !xml.isStartElement()) xml.readNext();
    if (!xml.isStartElement() || xml.name() != QLatin1String("svg")) return {};
    const QXmlStreamAttributes attributes = xml.attributes();
    const double width = plainPixels(attributes.value(QLatin1String("width")));
    const double height = plainPixels(attributes.value(QLatin1String("height")));
    // Whole pixels, as the SVG renderer gives them.
    if (width > 0 && height > 0) return {int(width), int(height)};
    file.close();
    QSvgRenderer renderer(path);
    return renderer.isValid() ? renderer.defaultSize() : QSize();
}

}  // namespace

ArtView::ArtView(const QString& assetName, QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    connect(&watcher_, &QFutureWatcherBase::finished, this, &ArtView::takePicture);
    setAssetName(assetName);
}

ArtView::~ArtView() {
    // The worker holds nothing of ours; its picture is dropped when it ends.
    watcher_.disconnect(this);
    picture_.cancel();
}

void ArtView::takePicture() {
    if (!picture_.isValid() || !picture_.isFinished() || picture_.isCanceled() || shownKey_ == pictureKey_) return;
    shown_ = picture_.result();
    shownKey_ = pictureKey_;
    update();
}

QString ArtView::resourcePath(const QString& assetName) {
    QString file;
    for (qsizetype i = 0; i < assetName.size(); ++i) {
        const QChar c = assetName.at(i);
        if (c.isUpper()) {
            if (i > 0) file += QLatin1Char('_');
            file += c.toLower();
        } else {
            file += c;
        }
    }
    return QStringLiteral(":/varneth/art/") + file + QStringLiteral(".svg");
}

void ArtView::setAssetName(const QString& assetName) {
    assetName_ = assetName;
    // No name, no picture (and no warning about a file that cannot exist).
    pictureSize_ = assetName.isEmpty() ? QSize() : pictureSizeOf(resourcePath(assetName));
    pictureKey_.clear();
    picture_ = {};
    watcher_.setFuture(picture_);
    shown_ = QImage();
    shownKey_.clear();
    updateGeometry();
    if (!size().isEmpty() && testAttribute(Qt::WA_WState_Created)) startPicture();
    update();
}

QSize ArtView::sizeHint() const { return pictureSize_.isEmpty() ? QSize() : pictureSize_; }

bool ArtView::pictureIsCurrent() const {
    return pictureSize_.isEmpty() || size().isEmpty() || shownKey_ == pictureKey();
}

QString ArtView::pictureKey() const {
    return QStringLiteral("%1/%2x%3@%4").arg(assetName_).arg(width()).arg(height()).arg(devicePixelRatioF());
}

void ArtView::startPicture() {
    if (pictureSize_.isEmpty() || size().isEmpty()) return;
    const QString key = pictureKey();
    if (key == pictureKey_) return;
    pictureKey_ = key;
    picture_ = QtConcurrent::run(drawPicture, resourcePath(assetName_), size(), devicePixelRatioF());
    watcher_.setFuture(picture_);
}

void ArtView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    startPicture();
}

void ArtView::paintEvent(QPaintEvent*) {
    if (pictureSize_.isEmpty()) return;
    startPicture();  // the pixel ratio may have changed with the screen
    if (shown_.isNull()) return;
    QPainter painter(this);
    if (shownKey_ == pictureKey_) {
        painter.drawImage(QPointF(0, 0), shown_);
        return;
    }
    // The picture for an older size stands in, scaled, until the new one arrives.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(rect()), shown_);
}

}  // namespace varneth
