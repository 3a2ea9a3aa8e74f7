#include "screens/patrol/art_view.h"

#include <QPainter>
#include <QSvgRenderer>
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

}  // namespace

ArtView::ArtView(const QString& assetName, QWidget* parent) : QWidget(parent), renderer_(new QSvgRenderer(this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAssetName(assetName);
}

ArtView::~ArtView() {
    // The worker holds nothing of ours; its picture is dropped when it ends.
    picture_.cancel();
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
    if (assetName.isEmpty())
        renderer_->load(QByteArray());
    else
        renderer_->load(resourcePath(assetName));
    pictureKey_.clear();
    picture_ = {};
    updateGeometry();
    if (!size().isEmpty() && testAttribute(Qt::WA_WState_Created)) startPicture();
    update();
}

QSize ArtView::sizeHint() const { return renderer_->isValid() ? renderer_->defaultSize() : QSize(); }

QString ArtView::pictureKey() const {
    return QStringLiteral("%1/%2x%3@%4").arg(assetName_).arg(width()).arg(height()).arg(devicePixelRatioF());
}

void ArtView::startPicture() {
    if (!renderer_->isValid() || size().isEmpty()) return;
    const QString key = pictureKey();
    if (key == pictureKey_) return;
    pictureKey_ = key;
    picture_ = QtConcurrent::run(drawPicture, resourcePath(assetName_), size(), devicePixelRatioF());
}

void ArtView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    startPicture();
}

void ArtView::paintEvent(QPaintEvent*) {
    if (!renderer_->isValid()) return;
    startPicture();  // the pixel ratio may have changed with the screen
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), picture_.result());
}

}  // namespace varneth
