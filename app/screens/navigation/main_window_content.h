#pragma once

#include <functional>
#include <optional>

#include <QImage>
#include <QPointer>
#include <QWidget>

#include "screens/navigation/page_factories.h"
#include "screens/navigation/sweep_presenter.h"
#include "screens/navigation/sweep_state.h"
#include "shell/scene_content.h"

template <typename T>
class QFutureWatcher;
class QDialog;
class QSplitter;

namespace varneth {

class PagePicker;
class SidebarView;
class KobbinButton;
class PageTransitionCover;

// Holds the detail column's page. A page with a new identity (another realm,
// or the territories) moves in from the bottom edge while fading in, and the
// old one fades out; with animations off the new page simply replaces it.
class PageHost : public QWidget {
    Q_OBJECT
public:
    explicit PageHost(QWidget* parent = nullptr);
    // Takes the page and drops the old one.
    void setPage(QWidget* page, bool transition);
    QWidget* page() const { return page_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void prepareNextPicture();
    void continueTransition(PageTransitionCover* cover);
    void takeTransitionStep(PageTransitionCover* cover);
    QImage backdropPicture();
    QImage pictureOfShown(QWidget* page, bool* opaque);
    QImage pictureOf(QWidget* page);
    static QImage& canvas(QImage& picture, QSize size, qreal ratio);

    QPointer<QWidget> page_;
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
    // Drops the leaving page now.
    void releaseLeavingPage();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage old_, backdrop_, new_;
    bool oldOpaque_;
    Picture takeBackdrop_, takeNew_;
    QPointer<QWidget> leaving_;
    qreal progress_ = 0.0;
};

// The main window's root: the sidebar beside a detail column of the header
// bar and one page, over the window's paper backdrop. The page follows the
// model (welcome without grants, territories without an active realm, else
// the picked page). It owns the window-level presentation (SweepState) and
// presents what it asks for: the walkthrough (on first appearance until seen,
// and from "How the Kobbin works"), the Desktop stash confirmation and the
// organise sheet. On a look change the content is rebuilt; the presentation
// state survives. GUI thread.
class SweepView : public QWidget {
    Q_OBJECT
public:
    SweepView(const SceneContext& context, PageFactories pages, QWidget* parent = nullptr);
    ~SweepView() override;

    SweepState& state() { return state_; }
    SidebarView* sidebar() const { return sidebar_; }
    PagePicker* pagePicker() const { return picker_; }
    // The page shown now and what it is.
    QWidget* currentPage() const;
    PageKind currentPageKind() const { return shownKind_.value_or(PageKind::welcome); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void rebuild();
    void refreshHeader();
    void refreshPage();
    QWidget* makePage(PageKind kind, QWidget* parent);
    void handleAppear();

    void presentWalkthrough();
    void openWalkthroughSheet();
    void askStashConfirmation();
    void stashInfoArrived();
    void presentOrganiseSheet();

    SceneContext context_;
    PageFactories pages_;
    SweepState state_;
    PageContext pageContext_;

    QSplitter* split_ = nullptr;
    SidebarView* sidebar_ = nullptr;
    QWidget* header_ = nullptr;
    PagePicker* picker_ = nullptr;
    PageHost* host_ = nullptr;
    std::optional<PageKind> shownKind_;
    QString shownIdentity_;
    QList<int> splitSizes_;

    QPointer<QDialog> walkthrough_;
    bool walkthroughQueued_ = false;
    QPointer<QDialog> organiseSheet_;
    QFutureWatcher<std::optional<int>>* stashCount_;
    QFutureWatcher<std::optional<QString>>* stashName_;
    int stashInfoLeft_ = 0;
    bool stashPresented_ = false;
};

}  // namespace varneth
