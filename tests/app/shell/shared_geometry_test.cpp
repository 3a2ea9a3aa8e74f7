/*
 * Checks the pure geometry helpers used by the app's drawing: where paper grain dots fall, how a
 * pressed control is scaled and moved, how the press spring rises and settles, the shape of
 * continuous rounded corners, and how far text may shrink to fit. Each test calls one function
 * with fixed numbers and compares the result exactly or within a small tolerance.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "ui/shared_geometry.h"

using namespace varneth::SharedGeometry;

// The nine dots form a grid whose rows lie at y = 11, 42 and 73 and whose columns start at x = 7,
// 38 and 69, each 31 apart, with some dots moved 2 to the right.
TEST(PaperGrain, NinetyByNinetyHasNineDotsWithTheirNudges) {
    const std::vector<QPointF> dots = grainDots(90, 90);
    const std::vector<QPointF> expected = {
        {7, 11}, {7, 42}, {9, 73},      // 7 + 73 = 80
        {38, 11}, {40, 42}, {38, 73},   // 38 + 42 = 80
        {71, 11}, {69, 42}, {69, 73},   // 69 + 11 = 80
    };
    EXPECT_EQ(dots, expected);
}

TEST(PaperGrain, EdgesAreInclusiveAndSmallBackdropsAreBare) {
    struct Case {
        double width, height;
        size_t count;
    };
    // A dot needs the backdrop to be at least 7 wide and 11 high, and the bounds are inclusive.
    // For 1120 x 760, columns at 7 + 31k up to 1120 give k = 0…35 (36 columns), and rows at 11 +
    // 31k up to 760 give k = 0…24 (25 rows), so there are 900 dots.
    const Case cases[] = {
        {6.9, 100, 0}, {100, 10.9, 0}, {0, 0, 0}, {7, 11, 1},
        {38, 11, 2},   // the column at x = 38 is included
        {37.9, 11, 1}, {7, 42, 2}, {1120, 760, 36u * 25u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(grainDots(c.width, c.height).size(), c.count) << c.width << "x" << c.height;
    }
}

TEST(PressLookGeometry, PressedScalesAroundTheCentreAndMovesRightAndDown) {
    const QRectF rect(10, 20, 100, 40);
    const PressLook released = pressLook(0);
    EXPECT_DOUBLE_EQ(released.scale, 1);
    EXPECT_DOUBLE_EQ(released.offset, 0);
    EXPECT_DOUBLE_EQ(released.opacity, 1);
    const PressLook pressed = pressLook(1);
    EXPECT_DOUBLE_EQ(pressed.scale, 0.97);
    EXPECT_DOUBLE_EQ(pressed.offset, 1.5);
    EXPECT_DOUBLE_EQ(pressed.opacity, 0.88);

    EXPECT_TRUE(pressTransform(rect, 0).isIdentity());
    const QTransform t = pressTransform(rect, 1);
    const QPointF centre = t.map(rect.center());
    EXPECT_NEAR(centre.x(), rect.center().x() + 1.5, 1e-9);
    EXPECT_NEAR(centre.y(), rect.center().y() + 1.5, 1e-9);
    // The scale of 0.97 is taken about the centre, so 100 x 40 becomes 97 x 38.8 while the centre
    // moves by the 1.5 offset on both axes.
    const QRectF mapped = t.mapRect(rect);
    EXPECT_NEAR(mapped.width(), 97, 1e-9);
    EXPECT_NEAR(mapped.height(), 38.8, 1e-9);
}

TEST(PressSpring, CriticallyDampedRisesWithoutOvershootAndSettles) {
    double previous = 0;
    // Sampling every 5 ms up to 0.4 s, each position must be no lower than the last and never
    // above 1, which is what rising without overshoot means here.
    for (double t = 0; t <= 0.4; t += 0.005) {
        const double x = springPosition(t, kPressSpringResponse);
        EXPECT_GE(x, previous);
        EXPECT_LE(x, 1.0);
        previous = x;
    }
    // The settle time is the moment the spring reaches 0.999 of its travel, and it must fall
    // between 0.16 s and 0.3 s.
    const double settle = springSettleSeconds(kPressSpringResponse);
    EXPECT_NEAR(springPosition(settle, kPressSpringResponse), 0.999, 1e-6);
    EXPECT_GT(settle, 0.16);
    EXPECT_LT(settle, 0.3);
}

TEST(ContinuousCorners, ShapeFillsItsRectangleWithRoundedCorners) {
    const QRectF rect(0, 0, 300, 200);
    // Because the straight edges run between the corners, the path's bounds are the whole
    // rectangle even though the corners are cut away.
    const QPainterPath path = continuousRoundedRect(rect, kCardRadii);
    const QRectF bounds = path.boundingRect();
    EXPECT_NEAR(bounds.left(), 0, 1e-9);
    EXPECT_NEAR(bounds.top(), 0, 1e-9);
    EXPECT_NEAR(bounds.right(), 300, 1e-9);
    EXPECT_NEAR(bounds.bottom(), 200, 1e-9);
    EXPECT_TRUE(path.contains(QPointF(150, 100)));
    // Each corner is cut off, more for the larger radii.
    EXPECT_FALSE(path.contains(QPointF(2, 2)));
    EXPECT_FALSE(path.contains(QPointF(298, 2)));
    EXPECT_FALSE(path.contains(QPointF(297, 197)));
    EXPECT_FALSE(path.contains(QPointF(2, 198)));
    // Straight edges between the corners.
    EXPECT_TRUE(path.contains(QPointF(150, 0.5)));
    EXPECT_TRUE(path.contains(QPointF(0.5, 100)));
    // The bottom-right corner (22) reaches further in than the top-right (15).
    EXPECT_FALSE(path.contains(QPointF(300 - 6, 200 - 6)));
    EXPECT_TRUE(path.contains(QPointF(300 - 6, 6)));
}

TEST(ContinuousCorners, RadiiTooLargeForASmallRectangleShrinkTogether) {
    const QRectF rect(0, 0, 40, 30);
    const QPainterPath path = continuousRoundedRect(rect, kCardRadii);
    // At 40 x 30 the card radii cannot all fit, yet the bounds still fill the rectangle and its
    // centre stays inside. A zero-width rectangle gives an empty path.
    EXPECT_NEAR(path.boundingRect().width(), 40, 1e-6);
    EXPECT_NEAR(path.boundingRect().height(), 30, 1e-6);
    EXPECT_TRUE(path.contains(rect.center()));
    EXPECT_TRUE(continuousRoundedRect(QRectF(0, 0, 0, 10), kCardRadii).isEmpty());
    // No radius: a plain rectangle.
    const QPainterPath square = continuousRoundedRect(rect, {});
    EXPECT_TRUE(square.contains(QPointF(0.2, 0.2)));
}

// The result is the second argument divided by the first, kept between 0.7 and 1. So 80 / 100
// gives 0.8, 50 / 100 is raised to 0.7, and a zero natural width gives 1 rather than a division by
// zero.
TEST(ShrinkToFit, ScalesDownToSeventyPercentAtMost) {
    EXPECT_DOUBLE_EQ(shrinkToFitScale(100, 120), 1);
    EXPECT_DOUBLE_EQ(shrinkToFitScale(100, 100), 1);
    EXPECT_DOUBLE_EQ(shrinkToFitScale(100, 80), 0.8);
    EXPECT_DOUBLE_EQ(shrinkToFitScale(100, 50), 0.7);
    EXPECT_DOUBLE_EQ(shrinkToFitScale(0, 0), 1);
}
