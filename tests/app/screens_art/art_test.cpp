#include "ui/art_view.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSemaphore>
#include <QSvgRenderer>
#include <QThreadPool>

namespace varneth {
namespace {

const char* const kPictures[] = {
    "KobbinHero",        "KobbinStateMap",      "KobbinStateReport",
    "KobbinStatePatrol", "KobbinStateCelebrate", "KobbinStateAttack",
};

QImage render(const QString& path, QSize size) {
    QSvgRenderer renderer(path);
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    return image;
}

TEST(Art, PictureNamesMapToTheirFiles) {
    EXPECT_EQ(ArtView::resourcePath(QStringLiteral("KobbinHero")), QStringLiteral(":/varneth/art/kobbin_hero.svg"));
    EXPECT_EQ(ArtView::resourcePath(QStringLiteral("KobbinStateCelebrate")),
              QStringLiteral(":/varneth/art/kobbin_state_celebrate.svg"));
}

// Every picture is there, and where its drawing meets the background it meets
// it with a light edge, so it reads on the dark appearance as on the light one.
TEST(Art, EveryPictureIsDrawnAndEdgedInLightColours) {
    for (const char* name : kPictures) {
        SCOPED_TRACE(name);
        const QString path = ArtView::resourcePath(QString::fromLatin1(name));
        ASSERT_TRUE(QFile::exists(path));
        ASSERT_TRUE(QSvgRenderer(path).isValid());
        const QSize size = QSvgRenderer(path).defaultSize();
        const QImage image = render(path, size);
        int opaque = 0, rowsChecked = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) opaque += image.pixelColor(x, y).alpha() > 200;
            // The first solid pixel from either side of a row.
            for (int direction : {1, -1}) {
                for (int i = 0; i < image.width(); ++i) {
                    const int x = direction > 0 ? i : image.width() - 1 - i;
                    const QColor px = image.pixelColor(x, y);
                    if (px.alpha() <= 200) continue;
                    ++rowsChecked;
                    EXPECT_GT(px.lightnessF(), 0.55) << "row " << y << " column " << x;
                    break;
                }
            }
        }
        EXPECT_GT(opaque, image.width() * image.height() / 8);
        EXPECT_GT(rowsChecked, image.height() / 2);
    }
}

// The soft glow behind each picture fades out before the picture's edge: a
// glow reaching past it was cut flat at the bottom of its box, which the dark
// appearance shows as a hard line.
TEST(Art, GlowsFadeOutInsideThePicture) {
    for (const char* name : kPictures) {
        SCOPED_TRACE(name);
        const QString path = ArtView::resourcePath(QString::fromLatin1(name));
        const QSize size = QSvgRenderer(path).defaultSize();
        const QImage image = render(path, size);
        for (const int y : {0, size.height() - 1}) {
            // A run of a tenth of the width with some colour along an edge is a cut glow.
            int run = 0, longest = 0;
            for (int x = 0; x < size.width(); ++x) {
                run = qAlpha(image.pixel(x, y)) > 6 ? run + 1 : 0;
                longest = std::max(longest, run);
            }
            EXPECT_LT(longest, size.width() / 10) << "row " << y;
        }
    }
}

// Nothing of a picture is cut by its box: a shape reaching past the edge was
// drawn flat where the box ends. And where a translucent fill meets the empty
// background it fades in or ends in an outline; a fill that simply stops there
// shows a hard cut edge, on the dark appearance most of all.
TEST(Art, NoPictureIsCutByItsBoxOrEndsAFillInAHardEdge) {
    for (const char* name : kPictures) {
        SCOPED_TRACE(name);
        const QString path = ArtView::resourcePath(QString::fromLatin1(name));
        const QSize size = QSvgRenderer(path).defaultSize() * 2;
        const QImage image = render(path, size);
        const int w = image.width(), h = image.height();
        const auto coloured = [&](int x, int y) { return qAlpha(image.pixel(x, y)) >= 40; };
        int cut[4] = {0, 0, 0, 0};  // top, bottom, left, right
        for (int x = 0; x < w; ++x) cut[0] += coloured(x, 0), cut[1] += coloured(x, h - 1);
        for (int y = 0; y < h; ++y) cut[2] += coloured(0, y), cut[3] += coloured(w - 1, y);
        EXPECT_EQ(cut[0], 0) << "pixels cut at the top";
        EXPECT_EQ(cut[1], 0) << "pixels cut at the bottom";
        EXPECT_EQ(cut[2], 0) << "pixels cut at the left";
        EXPECT_EQ(cut[3], 0) << "pixels cut at the right";
        // From each side of every row, the first pixel with some colour: if
        // what follows is a translucent fill, it must have faded in.
        int hardEdges = 0, firstRow = -1;
        for (int y = 0; y < h; ++y) {
            for (int direction : {1, -1}) {
                for (int i = 0; i < w; ++i) {
                    const int x = direction > 0 ? i : w - 1 - i;
                    const int first = qAlpha(image.pixel(x, y));
                    if (first <= 10) continue;
                    int most = first;
                    for (int k = 1; k <= 8; ++k) {
                        const int xk = x + direction * k;
                        if (xk >= 0 && xk < w) most = std::max(most, qAlpha(image.pixel(xk, y)));
                    }
                    const bool outlined = most >= 250;
                    if (!outlined && most > 120 && first * 2 > most && ++hardEdges == 1) firstRow = y;
                    break;
                }
            }
        }
        EXPECT_EQ(hardEdges, 0) << "rows ending a fill in a hard edge, the first " << firstRow;
    }
}

TEST(Art, ViewFitsThePictureKeepingItsShape) {
    // The view reads only the picture's root element for its size.
    for (const char* name : kPictures) {
        const QString asset = QString::fromLatin1(name);
        EXPECT_EQ(ArtView(asset).sizeHint(), QSvgRenderer(ArtView::resourcePath(asset)).defaultSize()) << name;
    }
    ArtView view(QStringLiteral("KobbinStateMap"));
    view.resize(480, 440);
    view.grab();  // the first paint starts the picture, and shows it once it arrives
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    const QImage shot = view.grab().toImage();
    // A wide picture fitted to the width leaves the top and bottom bands empty.
    EXPECT_EQ(shot.pixelColor(240, 5).alpha(), 0);
    EXPECT_EQ(shot.pixelColor(240, 434).alpha(), 0);
    int painted = 0;
    for (int x = 0; x < 480; ++x) painted += shot.pixelColor(x, 220).alpha() > 0;
    EXPECT_GT(painted, 240);

    ArtView missing(QStringLiteral("NoSuchPicture"));
    EXPECT_FALSE(missing.sizeHint().isValid());
    missing.resize(50, 50);
    missing.grab();  // paints nothing, and does not fail
}

}  // namespace
}  // namespace varneth

namespace varneth {
namespace {

// A paint never waits for the worker drawing the picture: with every worker
// of the shared pool busy, the view paints at once (nothing yet) and shows
// the picture when it arrives.
TEST(Art, APaintNeverWaitsForThePicture) {
    QThreadPool* pool = QThreadPool::globalInstance();
    QSemaphore release;
    const int workers = pool->maxThreadCount();
    for (int i = 0; i < workers; ++i)
        pool->start([&release] { release.tryAcquire(1, 3000); });
    ArtView view(QStringLiteral("KobbinStateMap"));
    view.resize(480, 440);
    QElapsedTimer clock;
    clock.start();
    const QImage early = view.grab().toImage();
    EXPECT_LT(clock.elapsed(), 1000) << "the paint waited for the worker";
    EXPECT_EQ(early.pixelColor(240, 220).alpha(), 0) << "nothing drawn before the picture arrives";
    EXPECT_FALSE(view.pictureIsCurrent());
    release.release(workers);
    pool->waitForDone();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(view.pictureIsCurrent());
    const QImage later = view.grab().toImage();
    int painted = 0;
    for (int x = 0; x < 480; ++x) painted += later.pixelColor(x, 220).alpha() > 0;
    EXPECT_GT(painted, 240) << "shown once it arrived";
}

}  // namespace
}  // namespace varneth
