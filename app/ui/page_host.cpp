#include "ui/page_host.h"

#include <QBackingStore>
#include <QLayout>
#include <QPainter>
#include <QVariantAnimation>

#include <algorithm>
#include <utility>

#include "ui/animations.h"
#include "ui/frame_steps.h"
#include "ui/paper_backdrop.h"

namespace varneth {

namespace {

// How long a new page takes to move in.
constexpr int kTransitionMs = 280;

}  // namespace

// ---- Page host ----

PageHost::PageHost(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("sweep.page"));
    setAttribute(Qt::WA_TranslucentBackground);
}

void PageHost::resizeEvent(QResizeEvent*) {
    if (page_) page_->setGeometry(rect());
}

void PageHost::hideEvent(QHideEvent*) {
    // A window put away gives its pictures back until it shows again.
    if (cover_) return;
    oldPicture_ = backdropPicture_ = newPicture_ = QImage();
    backdropKey_ = {};
}

void PageHost::paintEvent(QPaintEvent*) {
    // Nothing of its own to paint; the window is on screen now.
    if (preparing_ || cover_ || !Animations::enabled() || !oldPicture_.isNull()) return;
    preparing_ = true;
    QMetaObject::invokeMethod(this, &PageHost::prepareNextPicture, Qt::QueuedConnection);
}

void PageHost::prepareNextPicture() {
    // One image per turn, each touched all over so its memory is there.
    preparing_ = false;
    if (cover_ || !isVisible()) return;
    const qreal ratio = devicePixelRatioF();
    for (QImage* picture : {&oldPicture_, &backdropPicture_, &newPicture_}) {
        if (picture->size() == size() * ratio) continue;
        canvas(*picture, size(), ratio).fill(Qt::transparent);
        if (picture == &backdropPicture_) backdropKey_ = {};
        preparing_ = true;
        QMetaObject::invokeMethod(this, &PageHost::prepareNextPicture, Qt::QueuedConnection);
        return;
    }
}

void PageHost::setPage(QWidget* page, bool transition) {
    QWidget* old = page_;
    page_ = page;
    page->setParent(this);
    page->setGeometry(rect());
    page->show();
    if (!old) return;
    // A kept page may come back as the page it replaces (the same page for
    // another realm): it stays shown, the transition moving it in over the
    // picture of what it showed before.
    const bool same = old == page;
    if (!transition || !Animations::enabled() || !isVisible()) {
        if (same) return;
        old->hide();
        letGo(old);
        return;
    }
    // The transition is drawn from pictures taken once: the old page as it
    // was last shown, the backdrop under the host and the new page as it
    // first lays out. Fading live pages through an opacity effect redrew a
    // whole page every frame, far longer than a frame may take. Each picture
    // is a window-sized image, so they are taken on successive turns rather
    // than in the one that makes the new page. The live new page sits under
    // the opaque cover, keeps building, and shows at the end.
    // A cover still running (pages changed quickly) is part of what was shown,
    // and lets go of the pictures the new one draws into.
    delete cover_;
    bool oldOpaque = false;
    QImage oldPicture = pictureOfShown(old, &oldOpaque);
    QPointer<QWidget> incoming(page);
    auto* cover = new PageTransitionCover(
        std::move(oldPicture), oldOpaque, [this] { return backdropPicture(); },
        [this, incoming] { return incoming ? pictureOf(incoming) : QImage(); }, same ? nullptr : old, this);
    cover->setLeavingPageKept(isKept(old));
    cover_ = cover;
    cover->setGeometry(rect());
    if (!same) old->hide();
    cover->show();
    cover->raise();
    continueTransition(cover);
}

void PageHost::keepPage(QWidget* page) {
    if (page && !isKept(page)) kept_.emplace_back(page);
}

bool PageHost::isKept(const QWidget* page) const {
    return std::any_of(kept_.begin(), kept_.end(), [page](const QPointer<QWidget>& kept) { return kept == page; });
}

void PageHost::letGo(QWidget* page) {
    if (isKept(page)) return;
    // Taking a page apart costs about as much as making one: it goes on a
    // frame of its own, not on the one that shows the new page.
    if (Animations::enabled() && isVisible())
        FrameSteps::post(this, [page = QPointer<QWidget>(page)] {
            if (page) page->deleteLater();
        });
    else
        page->deleteLater();
}

void PageHost::continueTransition(PageTransitionCover* cover) {
    // Posted for the cover, so a cover replaced meanwhile takes its steps with it.
    FrameSteps::post(cover, [this, cover] { takeTransitionStep(cover); });
}

void PageHost::takeTransitionStep(PageTransitionCover* cover) {
    if (cover->takeNextPicture()) {
        continueTransition(cover);
        return;
    }
    // Every picture is there: the pages cross, and the old one goes on a frame of its own.
    FrameSteps::post(cover, [cover] { cover->releaseLeavingPage(); });
    auto* animation = new QVariantAnimation(cover);
    animation->setDuration(kTransitionMs);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    connect(animation, &QVariantAnimation::valueChanged, cover,
            [cover](const QVariant& value) { cover->setProgress(value.toReal()); });
    connect(animation, &QAbstractAnimation::finished, cover, &QObject::deleteLater);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

QImage& PageHost::canvas(QImage& picture, QSize size, qreal ratio) {
    const QSize pixels = size * ratio;
    if (picture.size() != pixels || picture.format() != QImage::Format_ARGB32_Premultiplied)
        picture = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(ratio);
    return picture;
}

QImage PageHost::backdropPicture() {
    // The nearest ancestor that paints all of itself is what shows through.
    QWidget* under = parentWidget();
    while (under && !under->testAttribute(Qt::WA_OpaquePaintEvent)) under = under->parentWidget();
    const QRect area = under ? QRect(mapTo(under, QPoint(0, 0)), size()) : rect();
    // The backdrop under the same place is drawn once: a new look rebuilds the
    // window's content, this host with it.
    const BackdropKey key{under, area, under ? under->size() : QSize(), devicePixelRatioF()};
    if (key == backdropKey_ && !backdropPicture_.isNull()) return backdropPicture_;
    QImage& picture = canvas(backdropPicture_, size(), devicePixelRatioF());
    picture.fill(palette().color(QPalette::Window));
    if (under) under->render(&picture, QPoint(), QRegion(area), QWidget::DrawWindowBackground);
    backdropKey_ = key;
    return picture;
}

QImage PageHost::pictureOfShown(QWidget* page, bool* opaque) {
    // What the window last showed of the page is in its backing store: a copy
    // of those pixels costs nothing like drawing the page again, and holds
    // the backdrop under the page as well.
    QBackingStore* store = window()->backingStore();
    QPaintDevice* device = store ? store->paintDevice() : nullptr;
    if (device && device->devType() == QInternal::Image && page->isVisible()) {
        const auto* image = static_cast<const QImage*>(device);
        const qreal ratio = window()->devicePixelRatioF();
        const QRect area(page->mapTo(window(), QPoint(0, 0)) * ratio, page->size() * ratio);
        if (image->rect().contains(area)) {
            QImage& picture = canvas(oldPicture_, page->size(), ratio);
            // The area read in place: a source rectangle would have the painter copy it first.
            const uchar* from = image->constBits() + qsizetype(area.y()) * image->bytesPerLine() +
                                qsizetype(area.x()) * (image->depth() / 8);
            const QImage shown(from, area.width(), area.height(), image->bytesPerLine(), image->format());
            {
                // Ended before the picture is returned: an image still painted on is copied.
                QPainter painter(&picture);
                painter.setCompositionMode(QPainter::CompositionMode_Source);
                painter.drawImage(QRectF(QPointF(0, 0), QSizeF(page->size())), shown);
            }
            *opaque = true;
            return picture;
        }
    }
    *opaque = false;
    QImage& picture = canvas(oldPicture_, page->size(), page->devicePixelRatioF());
    picture.fill(Qt::transparent);
    const PaperContent::PictureScope withoutPaper;
    page->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    return picture;
}

QImage PageHost::pictureOf(QWidget* page) {
    if (page->layout()) page->layout()->activate();
    QImage& picture = canvas(newPicture_, page->size(), page->devicePixelRatioF());
    picture.fill(Qt::transparent);
    // The page moves over the backdrop's picture: its own paper would move with it.
    const PaperContent::PictureScope withoutPaper;
    page->render(&picture, QPoint(), QRegion(), QWidget::DrawChildren);
    return picture;
}

// ---- Page transition cover ----

PageTransitionCover::PageTransitionCover(QImage oldPage, bool oldPageOpaque, Picture backdrop, Picture newPage,
                                         QWidget* leaving, QWidget* parent)
    : QWidget(parent),
      old_(std::move(oldPage)),
      oldOpaque_(oldPageOpaque),
      takeBackdrop_(std::move(backdrop)),
      takeNew_(std::move(newPage)),
      leaving_(leaving) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

PageTransitionCover::~PageTransitionCover() { releaseLeavingPage(); }

void PageTransitionCover::releaseLeavingPage() {
    if (leaving_ && !leavingKept_) leaving_->deleteLater();
    leaving_ = nullptr;
}

bool PageTransitionCover::takeNextPicture() {
    if (takeBackdrop_) {
        backdrop_ = std::exchange(takeBackdrop_, nullptr)();
        return true;
    }
    if (takeNew_) {
        new_ = std::exchange(takeNew_, nullptr)();
        return true;
    }
    return false;
}

void PageTransitionCover::setProgress(qreal progress) {
    progress_ = progress;
    update();
}

void PageTransitionCover::paintEvent(QPaintEvent*) {
    // Only the old page as shown needs nothing more; a frame asked for early takes what it lacks.
    if (progress_ > 0 || !oldOpaque_)
        while (takeNextPicture()) {
        }
    QPainter painter(this);
    if (!backdrop_.isNull()) painter.drawImage(0, 0, backdrop_);
    painter.setOpacity(1.0 - progress_);
    painter.drawImage(0, 0, old_);
    painter.setOpacity(progress_);
    if (!new_.isNull()) painter.drawImage(QPointF(0, (1.0 - progress_) * height()), new_);
}

}  // namespace varneth
