#include "screens/patrol/art_view.h"

#include <QPainter>
#include <QSvgRenderer>

namespace varneth {

ArtView::ArtView(const QString& assetName, QWidget* parent) : QWidget(parent), renderer_(new QSvgRenderer(this)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAssetName(assetName);
}

ArtView::~ArtView() = default;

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
    updateGeometry();
    update();
}

QSize ArtView::sizeHint() const { return renderer_->isValid() ? renderer_->defaultSize() : QSize(); }

void ArtView::paintEvent(QPaintEvent*) {
    if (!renderer_->isValid()) return;
    QSizeF drawn = renderer_->viewBoxF().size();
    drawn.scale(QSizeF(size()), Qt::KeepAspectRatio);
    const QRectF target(QPointF((width() - drawn.width()) / 2, (height() - drawn.height()) / 2), drawn);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer_->render(&painter, target);
}

}  // namespace varneth
