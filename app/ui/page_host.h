#pragma once

#include <functional>
#include <vector>

#include <QImage>
#include <QPointer>
#include <QWidget>

namespace varneth {

class PageTransitionCover;

// A page kept between visits that shows each visit as a page made afresh
// would: what the person left in it (scroll, current row, column widths, a
// field's undo) goes when it shows again.
class RevisitedPage {
public:
    virtual void startAfresh() = 0;

protected:
    ~RevisitedPage() = default;
};

// Holds the detail column's page. A page with a new identity (another realm,
// or the territories) moves in from the bottom edge while fading in, and the
// old one fades out; with animations off the new page simply replaces it.
class PageHost : public QWidget {
    Q_OBJECT
public:
    explicit PageHost(QWidget* parent = nullptr);
    // Takes the page and drops the old one, unless that one is kept.
    void setPage(QWidget* page, bool transition);
    QWidget* page() const { return page_; }
    // A kept page only hides when another takes its place, to be shown again
    // as it is instead of being made afresh.
    void keepPage(QWidget* page);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    bool isKept(const QWidget* page) const;
    void letGo(QWidget* page);
    void prepareNextPicture();
    void continueTransition(PageTransitionCover* cover);
    void takeTransitionStep(PageTransitionCover* cover);
    QImage backdropPicture();
    QImage pictureOfShown(QWidget* page, bool* opaque);
    QImage pictureOf(QWidget* page);
    static QImage& canvas(QImage& picture, QSize size, qreal ratio);

    QPointer<QWidget> page_;
    std::vector<QPointer<QWidget>> kept_;
    QPointer<PageTransitionCover> cover_;
    // The pictures of a transition, kept while the window shows: made once the
    // window has first painted and drawn into again by every transition,
    // instead of each faulting in fresh window-sized images on the turn the
    // page changes.
    QImage oldPicture_, backdropPicture_, newPicture_;
    bool preparing_ = false;
    struct BackdropKey {
        const QWidget* under = nullptr;
        QRect area;
        QSize underSize;
        qreal ratio = 0;
        bool operator==(const BackdropKey&) const = default;
    } backdropKey_;
};

// Covers the host while pages change, drawn from pictures only. It starts
// with the picture of the page leaving; the backdrop and the new page are
// taken by `takeNextPicture`, one per call (the host spreads them over turns
// of the event loop), or all at once when a frame needs them first. The
// leaving page is deleted with the cover at the latest.
class PageTransitionCover : public QWidget {
    Q_OBJECT
public:
    using Picture = std::function<QImage()>;
    PageTransitionCover(QImage oldPage, bool oldPageOpaque, Picture backdrop, Picture newPage, QWidget* leaving,
                        QWidget* parent);
    ~PageTransitionCover() override;
    void setProgress(qreal progress);
    // Takes one missing picture; false once none is missing.
    bool takeNextPicture();
    // Drops the leaving page now; a kept one only stays hidden.
    void releaseLeavingPage();
    void setLeavingPageKept(bool kept) { leavingKept_ = kept; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage old_, backdrop_, new_;
    bool oldOpaque_;
    Picture takeBackdrop_, takeNew_;
    QPointer<QWidget> leaving_;
    bool leavingKept_ = false;
    qreal progress_ = 0.0;
};

}  // namespace varneth
