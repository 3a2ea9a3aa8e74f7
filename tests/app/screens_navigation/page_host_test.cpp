#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QTest>

#include "screens/navigation/main_window_content.h"
#include "shell/animations.h"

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

// The page change is drawn from pictures: the old page as the window showed
// it, the new one over the backdrop that shows through where it paints nothing.
TEST(PageHostTransition, CoverFadesTheShownPageIntoTheNewOneOverTheBackdropThenLeaves) {
    Animations::setEnabled(true);
    Swatch backdrop(Qt::blue, 1.0, true);
    backdrop.resize(200, 100);
    auto* host = new PageHost(&backdrop);
    host->setGeometry(backdrop.rect());
    host->setPage(new Swatch(Qt::red, 1.0), false);
    backdrop.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&backdrop));
    QApplication::processEvents();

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

}  // namespace
}  // namespace varneth::test
