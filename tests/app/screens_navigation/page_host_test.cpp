#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QTest>

#include <vector>

#include "shell/sweep_view.h"
#include "ui/animations.h"

namespace varneth::test {
namespace {

// Paints `colour` over its top `share` of height and nothing elsewhere.
class Swatch : public QWidget {
public:
    Swatch(QColor colour, qreal share, bool opaque = false) : colour_(colour), share_(share) {
        setAttribute(Qt::WA_OpaquePaintEvent, opaque);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(QRectF(0, 0, width(), height() * share_), colour_);
    }

private:
    QColor colour_;
    qreal share_;
};

QColor pixel(QWidget* widget, QPoint at) { return widget->grab().toImage().pixelColor(at); }

// A host filling a shown blue backdrop, with a red page in it; none when
// the window never showed.
PageHost* shownHost(QWidget& backdrop) {
    backdrop.resize(200, 100);
    auto* host = new PageHost(&backdrop);
    host->setGeometry(backdrop.rect());
    host->setPage(new Swatch(Qt::red, 1.0), false);
    backdrop.show();
    if (!QTest::qWaitForWindowExposed(&backdrop)) return nullptr;
    QApplication::processEvents();
    return host;
}

// The cover's pixel drawn over yellow: what it leaves unpainted shows as yellow.
QColor coverPixel(QWidget* cover, QPoint at) {
    QImage image(cover->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::yellow);
    cover->render(&image);
    return image.pixelColor(at);
}

// The page change is drawn from pictures: the old page as the window showed
// it, the new one over the backdrop that shows through where it paints nothing.
TEST(PageHostTransition, CoverFadesTheShownPageIntoTheNewOneOverTheBackdropThenLeaves) {
    Animations::setEnabled(true);
    Swatch backdrop(Qt::blue, 1.0, true);
    PageHost* host = shownHost(backdrop);
    ASSERT_NE(host, nullptr);

    QPointer<QWidget> old = host->page();
    auto* next = new Swatch(Qt::green, 0.5);
    host->setPage(next, true);
    auto* cover = host->findChild<PageTransitionCover*>();
    ASSERT_NE(cover, nullptr);
    EXPECT_EQ(cover->geometry(), host->rect());
    EXPECT_TRUE(old->isHidden());

    cover->setProgress(0.0);
    EXPECT_EQ(pixel(cover, {10, 80}), QColor(Qt::red));
    cover->setProgress(1.0);
    EXPECT_EQ(pixel(cover, {10, 10}), QColor(Qt::green));
    EXPECT_EQ(pixel(cover, {10, 80}), QColor(Qt::blue));

    QTRY_VERIFY_WITH_TIMEOUT(host->findChild<PageTransitionCover*>() == nullptr, 5000);
    EXPECT_TRUE(old.isNull());
    EXPECT_EQ(host->page(), next);
    EXPECT_TRUE(next->isVisible());
    EXPECT_EQ(next->geometry(), host->rect());
}

// Pages changed again before the last change has finished crossing: one
// cover at a time, every page that left is deleted, and the last one stays.
TEST(PageHostTransition, QuickChangesLeaveOnlyTheLastPageAndNoCover) {
    Animations::setEnabled(true);
    const struct {
        const char* name;
        int changes;
        int turnsBetween;  // turns of the event loop between two changes
    } cases[] = {
        {"two in one turn", 2, 0},
        {"three, one turn apart", 3, 1},
        {"three, while the pictures are taken", 3, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Swatch backdrop(Qt::blue, 1.0, true);
        PageHost* host = shownHost(backdrop);
        ASSERT_NE(host, nullptr);

        std::vector<QPointer<QWidget>> left{host->page()};
        QWidget* last = nullptr;
        for (int i = 0; i < c.changes; ++i) {
            last = new Swatch(i % 2 ? Qt::yellow : Qt::green, 0.5);
            host->setPage(last, true);
            EXPECT_EQ(host->findChildren<PageTransitionCover*>().size(), 1);
            if (i + 1 < c.changes) left.emplace_back(last);
            for (int turn = 0; turn < c.turnsBetween; ++turn) QApplication::processEvents();
        }
        QTRY_VERIFY_WITH_TIMEOUT(host->findChild<PageTransitionCover*>() == nullptr, 5000);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (const auto& page : left) EXPECT_TRUE(page.isNull());
        EXPECT_EQ(host->page(), last);
        EXPECT_TRUE(last->isVisible());
        EXPECT_EQ(host->findChildren<Swatch*>(QString(), Qt::FindDirectChildrenOnly).size(), 1);
        EXPECT_EQ(pixel(&backdrop, {10, 10}), QColor(c.changes % 2 ? Qt::green : Qt::yellow));
    }
}

// A kept page that another replaces only hides, with or without the
// transition, and shows again when it comes back; the page it replaces on
// its return goes as usual.
TEST(PageHostTransition, AKeptPageHidesWhenReplacedAndShowsAgain) {
    Animations::setEnabled(true);
    for (const bool transition : {false, true}) {
        SCOPED_TRACE(transition);
        Swatch backdrop(Qt::blue, 1.0, true);
        PageHost* host = shownHost(backdrop);
        ASSERT_NE(host, nullptr);
        QPointer<QWidget> kept = host->page();
        host->keepPage(kept);

        QPointer<QWidget> other = new Swatch(Qt::green, 0.5);
        host->setPage(other, transition);
        QTRY_VERIFY_WITH_TIMEOUT(host->findChild<PageTransitionCover*>() == nullptr, 5000);
        QTest::qWait(100);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_FALSE(kept.isNull());
        EXPECT_TRUE(kept->isHidden());

        host->setPage(kept, transition);
        QTRY_VERIFY_WITH_TIMEOUT(host->findChild<PageTransitionCover*>() == nullptr, 5000);
        QTRY_VERIFY_WITH_TIMEOUT((QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete), other.isNull()),
                                 5000);
        EXPECT_EQ(host->page(), kept.data());
        EXPECT_TRUE(kept->isVisible());
        EXPECT_EQ(kept->geometry(), host->rect());
        EXPECT_EQ(pixel(&backdrop, {10, 80}), QColor(Qt::red));
    }
}

// A kept page that comes back as the page it replaces (the same page for
// another realm) stays shown and is neither hidden nor let go, with or
// without the transition.
TEST(PageHostTransition, AKeptPageReplacingItselfStaysShown) {
    Animations::setEnabled(true);
    for (const bool transition : {false, true}) {
        SCOPED_TRACE(transition);
        Swatch backdrop(Qt::blue, 1.0, true);
        PageHost* host = shownHost(backdrop);
        ASSERT_NE(host, nullptr);
        QPointer<QWidget> kept = host->page();
        host->keepPage(kept);

        host->setPage(kept, transition);
        QTRY_VERIFY_WITH_TIMEOUT(host->findChild<PageTransitionCover*>() == nullptr, 5000);
        QTest::qWait(100);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ASSERT_FALSE(kept.isNull());
        EXPECT_EQ(host->page(), kept.data());
        EXPECT_TRUE(kept->isVisible());
        EXPECT_EQ(pixel(&backdrop, {10, 80}), QColor(Qt::red));
    }
}

// Paints its left half in one colour and its right half in another.
class TwoTone : public QWidget {
public:
    TwoTone() { setAttribute(Qt::WA_OpaquePaintEvent); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(QRect(0, 0, width() / 2, height()), Qt::cyan);
        painter.fillRect(QRect(width() / 2, 0, width() - width() / 2, height()), Qt::magenta);
    }
};

// The backdrop a transition shows is the one under the host where it is now,
// also after the host has moved or changed size since the last transition.
TEST(PageHostTransition, BackdropFollowsWhereTheHostLies) {
    Animations::setEnabled(true);
    TwoTone backdrop;
    backdrop.resize(400, 100);
    auto* host = new PageHost(&backdrop);
    host->setPage(new Swatch(Qt::red, 1.0), false);
    backdrop.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&backdrop));

    const struct {
        QRect geometry;
        QColor under;
    } places[] = {
        {{0, 0, 200, 100}, Qt::cyan},
        {{0, 0, 200, 100}, Qt::cyan},
        {{200, 0, 200, 100}, Qt::magenta},
        {{100, 0, 300, 100}, Qt::magenta},
        {{0, 0, 150, 100}, Qt::cyan},
    };
    for (const auto& place : places) {
        SCOPED_TRACE(place.geometry.x());
        host->setGeometry(place.geometry);
        QApplication::processEvents();
        host->setPage(new Swatch(Qt::green, 0.5), true);
        auto* cover = host->findChild<PageTransitionCover*>();
        ASSERT_NE(cover, nullptr);
        cover->setProgress(1.0);
        EXPECT_EQ(coverPixel(cover, {10, 10}), QColor(Qt::green));
        EXPECT_EQ(coverPixel(cover, {host->width() - 10, 80}), place.under);
        QTRY_VERIFY_WITH_TIMEOUT(host->findChild<PageTransitionCover*>() == nullptr, 5000);
    }
}

// The pictures are made ahead once the window shows, given back when it
// hides and made again when it returns; a transition after that still shows
// the backdrop, the old page and the new one.
TEST(PageHostTransition, PicturesMadeAheadAfterTheWindowReturnsShowTheRightThings) {
    Animations::setEnabled(true);
    TwoTone backdrop;
    backdrop.resize(400, 100);
    auto* host = new PageHost(&backdrop);
    host->setGeometry(0, 0, 200, 100);
    host->setPage(new Swatch(Qt::red, 1.0), false);
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        backdrop.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&backdrop));
        for (int turn = 0; turn < 5; ++turn) QApplication::processEvents();
        host->setPage(new Swatch(round % 2 ? Qt::red : Qt::green, 0.5), true);
        auto* cover = host->findChild<PageTransitionCover*>();
        ASSERT_NE(cover, nullptr);
        // The first page leaving is red all over, the later ones only at the top.
        EXPECT_EQ(coverPixel(cover, {10, 80}), QColor(round == 0 ? Qt::red : Qt::cyan));
        cover->setProgress(1.0);
        EXPECT_EQ(coverPixel(cover, {10, 10}), QColor(round % 2 ? Qt::red : Qt::green));
        EXPECT_EQ(coverPixel(cover, {10, 80}), QColor(Qt::cyan));
        QTRY_VERIFY_WITH_TIMEOUT(host->findChild<PageTransitionCover*>() == nullptr, 5000);
        backdrop.hide();
        QApplication::processEvents();
    }
}

}  // namespace
}  // namespace varneth::test
