/*
 * Checks the shield drawing by rendering identities onto a transparent 200 by 200 image and
 * probing chosen pixels. Fixed, well-separated test colours let each probe tell which layer covers
 * it: primary and secondary tinctures for the field, the card surface for the charge and ink for
 * the outline. The geometry helpers are checked directly through their rectangles and path points.
 * The widget wrapping the drawing is checked to repaint when it is given new colours.
 */
#include "ui/shield_drawing.h"
#include "ui/shield_view.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

namespace varneth {
namespace {

using Identity = tessik::RealmIdentity;
using T = Identity::Tincture;

const QColor kPrimary(208, 32, 32);
const QColor kSecondary(32, 64, 208);
const QColor kSurface(240, 236, 220);
const QColor kInk(16, 16, 16);

ShieldColours testColours() {
    ShieldColours colours;
    // Every tincture first gets a distinct filler colour, so a slot the drawing should not use
    // shows up as a wrong colour in a probe.
    for (size_t i = 0; i < colours.tinctures.size(); ++i) colours.tinctures[i] = QColor(int(i) * 20, 100, 50);
    colours.tinctures[size_t(T::red)] = kPrimary;
    colours.tinctures[size_t(T::blue)] = kSecondary;
    colours.ink = kInk;
    colours.cardSurface = kSurface;
    return colours;
}

// A 200 x 200 canvas: field (8, 8, 184, 184), charge box (58.6, 58.6, 82.8, 82.8).
QImage draw(const Identity& identity, const ShieldColours& colours = testColours(), QSize size = {200, 200}) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    ShieldDrawing::drawShield(painter, QSizeF(size), identity, colours);
    return image;
}

// Primary is always red and secondary blue, so probes can expect kPrimary and kSecondary. The
// species is fixed because the drawing ignores it.
Identity shield(Identity::Division division, Identity::Charge charge, Identity::FieldShape shape = Identity::FieldShape::square) {
    return Identity(shape, division, T::red, T::blue, charge, Identity::Species::kobbin);
}

::testing::AssertionResult colourNear(const QImage& image, QPointF at, const QColor& expected, int tolerance = 3) {
    // Coordinates are truncated to the containing pixel. A probe passes only on a fully opaque
    // pixel within the tolerance on each channel, so an anti-aliased edge or the transparent
    // surround fails.
    const QColor got = image.pixelColor(int(at.x()), int(at.y()));
    if (got.alpha() == 255 && std::abs(got.red() - expected.red()) <= tolerance &&
        std::abs(got.green() - expected.green()) <= tolerance && std::abs(got.blue() - expected.blue()) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "at (" << at.x() << ", " << at.y() << ") got rgba(" << got.red() << ", "
                                         << got.green() << ", " << got.blue() << ", " << got.alpha() << "), expected ("
                                         << expected.red() << ", " << expected.green() << ", " << expected.blue() << ")";
}

QColor blend(const QColor& over, qreal alpha, const QColor& under) {
    return QColor::fromRgbF(over.redF() * alpha + under.redF() * (1 - alpha),
                            over.greenF() * alpha + under.greenF() * (1 - alpha),
                            over.blueF() * alpha + under.blueF() * (1 - alpha));
}

struct Probe {
    QPointF at;
    QColor colour;
};

TEST(ShieldDrawing, EachDivisionSharesTheFieldAsDrawn) {
    struct Case {
        Identity::Division division;
        std::vector<Probe> probes;
    };
    // Halved splits at x = 100, so x 95 and 105 fall either side. For the chevron at x = 40, the
    // lower line is at y = 192 - 32 = 160, and the band reaches 44.16 higher, to 115.84. So y 140
    // is secondary, while y 100 and 175 are primary.
    const Case cases[] = {
        {Identity::Division::plain, {{{30, 100}, kPrimary}, {{170, 100}, kPrimary}, {{100, 30}, kPrimary}, {{100, 170}, kPrimary}}},
        {Identity::Division::halved, {{{30, 100}, kPrimary}, {{95, 30}, kPrimary}, {{105, 30}, kSecondary}, {{170, 100}, kSecondary}, {{105, 170}, kSecondary}}},
        // Bands of 184 / 3: y 8 to 69.3, 69.3 to 130.7, 130.7 to 192.
        {Identity::Division::striped, {{{100, 30}, kPrimary}, {{30, 66}, kPrimary}, {{30, 73}, kSecondary}, {{170, 100}, kSecondary}, {{30, 128}, kSecondary}, {{100, 134}, kPrimary}, {{100, 180}, kPrimary}}},
        // Band between y = 192 - (x - 8) (lower) and 44.16 above it, mirrored on the right.
        {Identity::Division::chevron, {{{40, 100}, kPrimary}, {{40, 140}, kSecondary}, {{40, 175}, kPrimary}, {{160, 140}, kSecondary}, {{160, 100}, kPrimary}, {{100, 185}, kPrimary}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(Identity::Division(c.division).rawValue()));
        const QImage image = draw(shield(c.division, Identity::Charge::star));
        for (const Probe& probe : c.probes) EXPECT_TRUE(colourNear(image, probe.at, probe.colour));
        // Outside the field nothing is painted.
        EXPECT_EQ(image.pixelColor(2, 100).alpha(), 0);
        EXPECT_EQ(image.pixelColor(100, 197).alpha(), 0);
    }
}

TEST(ShieldDrawing, EachChargeIsPaintedInTheCardSurfaceWithItsHoles) {
    // Probe points as fractions of the charge box.
    auto box = [](qreal fx, qreal fy) { return QPointF(58.6 + 82.8 * fx, 58.6 + 82.8 * fy); };
    const QColor backPeak = blend(kSurface, 0.7, kPrimary);
    struct Case {
        Identity::Charge charge;
        std::vector<Probe> probes;
    };
    // kSurface probes land on the charge, kPrimary probes on its holes or on the field around it.
    // The key's probe at 1.03 shows a charge may reach past its box.
    const Case cases[] = {
        {Identity::Charge::disk, {{box(0.07, 0.5), kSurface}, {box(0.93, 0.5), kSurface}, {box(0.5, 0.5), kPrimary}, {box(0.5, 0.35), kPrimary}}},
        {Identity::Charge::lantern, {{box(0.5, 0.6), kSurface}, {box(0.5, 0.2), kSurface}, {box(0.1, 0.6), kPrimary}, {box(0.5, 0.95), kPrimary}}},
        {Identity::Charge::tree, {{box(0.5, 0.4), kSurface}, {box(0.5, 0.85), kSurface}, {box(0.15, 0.85), kPrimary}, {box(0.3, 0.1), kPrimary}}},
        {Identity::Charge::mountain, {{box(0.42, 0.8), kSurface}, {box(0.85, 0.9), backPeak}, {box(0.1, 0.3), kPrimary}}},
        {Identity::Charge::star, {{box(0.5, 0.5), kSurface}, {box(0.5, 0.03), kSurface}, {box(0.05, 0.05), kPrimary}, {box(0.5, 0.9), kPrimary}}},
        {Identity::Charge::tusk, {{box(0.35, 0.54), kSurface}, {box(0.8, 0.15), kPrimary}, {box(0.05, 0.9), kPrimary}}},
        // Bow: ring about (0.21, 0.5) with a hole of radius 0.092; teeth under the shaft, the second past the box.
        {Identity::Charge::key, {{box(0.7, 0.5), kSurface}, {box(0.05, 0.5), kSurface}, {box(0.21, 0.5), kPrimary}, {box(0.83, 0.64), kSurface}, {box(0.91, 0.66), kPrimary}, {box(1.03, 0.72), kSurface}, {box(0.6, 0.7), kPrimary}}},
        {Identity::Charge::acorn, {{box(0.5, 0.7), kSurface}, {box(0.5, 0.2), kSurface}, {box(0.1, 0.6), kPrimary}, {box(0.5, 0.02), kPrimary}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(Identity::Charge(c.charge).rawValue()));
        const QImage image = draw(shield(Identity::Division::plain, c.charge));
        for (const Probe& probe : c.probes) EXPECT_TRUE(colourNear(image, probe.at, probe.colour));
    }
}

TEST(ShieldDrawing, EachShapeOutlinesTheFieldInInk) {
    struct Case {
        Identity::FieldShape shape;
        QPointF inside, outside;
    };
    const Case cases[] = {
        {Identity::FieldShape::round, {100, 12}, {14, 14}},
        // The kite's top edge arches to 13.5 at the middle, from 30 at the sides.
        {Identity::FieldShape::kite, {100, 17}, {12, 20}},
        // The banner's notch rises 0.22 h above the bottom at the middle.
        {Identity::FieldShape::banner, {12, 188}, {100, 175}},
        {Identity::FieldShape::square, {20, 100}, {9, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(Identity::FieldShape(c.shape).rawValue()));
        const QImage image = draw(shield(Identity::Division::plain, Identity::Charge::disk, c.shape));
        EXPECT_TRUE(colourNear(image, c.inside, kPrimary));
        EXPECT_EQ(image.pixelColor(int(c.outside.x()), int(c.outside.y())).alpha(), 0);
        // The outline runs over the left edge of the field at mid height.
        const QColor edge = image.pixelColor(8, 100);
        EXPECT_LT(edge.red(), 80) << edge.red();
    }
}

TEST(ShieldDrawing, SpeciesIsNotDrawnAndEqualTincturesGiveOneColour) {
    Identity a = shield(Identity::Division::chevron, Identity::Charge::key, Identity::FieldShape::kite);
    Identity b = a;
    b.species = Identity::Species::dragon;
    // Identical images prove the species changes nothing that is painted.
    EXPECT_EQ(draw(a), draw(b));

    for (Identity::Division division : Identity::Division::allCases()) {
        SCOPED_TRACE(std::string(division.rawValue()));
        Identity same = shield(division, Identity::Charge::star);
        // With both tinctures equal, every probe, including those in each division's secondary
        // area, must read as the primary.
        same.secondary = same.primary;
        const QImage image = draw(same);
        for (QPointF at : {QPointF(30, 100), QPointF(170, 100), QPointF(105, 30), QPointF(40, 140), QPointF(100, 180)})
            EXPECT_TRUE(colourNear(image, at, kPrimary));
    }
}

TEST(ShieldDrawing, ThemeColoursAreTakenAtDrawingTime) {
    ShieldColours dark = testColours();
    dark.tinctures[size_t(T::red)] = QColor(120, 220, 120);
    dark.cardSurface = QColor(40, 40, 40);
    const Identity identity = shield(Identity::Division::plain, Identity::Charge::disk);
    const QImage image = draw(identity, dark);
    EXPECT_TRUE(colourNear(image, {30, 100}, QColor(120, 220, 120)));
    // The disk's edge at 0.07 of the box, now painted in the dark card surface passed to this
    // call.
    EXPECT_TRUE(colourNear(image, {58.6 + 82.8 * 0.07, 100}, QColor(40, 40, 40)));
}

TEST(ShieldGeometry, NonSquareFramesStretchTheFieldButNotTheCharge) {
    const QRectF field = ShieldDrawing::fieldRect(QSizeF(300, 150));
    // The margin is 4 % of each side: 0.04 × 300 = 12 and 0.04 × 150 = 6, just as 8 in the 200
    // square.
    EXPECT_EQ(field, QRectF(12, 6, 276, 138));
    const QRectF box = ShieldDrawing::chargeBox(field);
    // The box takes 0.45 of the field's shorter side, 138, and stays square and centred however
    // the field stretches.
    EXPECT_DOUBLE_EQ(box.width(), 0.45 * 138);
    EXPECT_DOUBLE_EQ(box.height(), box.width());
    EXPECT_EQ(box.center(), field.center());
}

TEST(ShieldGeometry, PathsFollowTheirPoints) {
    const QRectF r(0, 0, 100, 100);
    const QPainterPath star = ShieldDrawing::starPath(5, r);
    // Outer and inner vertices alternate. From the centre (50, 50) with R = 50, the inner radius
    // is 0.42 × 50 = 21.
    ASSERT_EQ(star.elementCount(), 11);  // ten vertices and the closing line
    EXPECT_NEAR(star.elementAt(0).x, 50, 1e-9);
    EXPECT_NEAR(star.elementAt(0).y, 0, 1e-9);
    // Vertex 1 lies at the inner radius 0.42 R, 36 degrees past the top.
    EXPECT_NEAR(QLineF(QPointF(50, 50), QPointF(star.elementAt(1))).length(), 21, 1e-9);

    const QPainterPath chevron = ShieldDrawing::chevronPath(r);
    // The lower arm runs from both bottom corners up to the centre, and the upper arm runs 24
    // units, 24 % of the height, above it.
    const QPointF expected[] = {{0, 100}, {50, 50}, {100, 100}, {100, 76}, {50, 26}, {0, 76}};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(QPointF(chevron.elementAt(i)), expected[i]) << i;

    const QPainterPath banner = ShieldDrawing::bannerPath(r);
    // Element 3 is the notch tip, 22 % of the height above the bottom.
    EXPECT_EQ(QPointF(banner.elementAt(3)), QPointF(50, 78));

    // The kite runs from 12 % down the left side, its top arching to the rectangle's top.
    const QPainterPath kite = ShieldDrawing::kitePath(r);
    EXPECT_EQ(QPointF(kite.elementAt(0)), QPointF(0, 12));
    EXPECT_NEAR(kite.boundingRect().top(), 0, 4);
    // The kite's arched top only nears the rectangle's top, within 4 units, while its point
    // reaches the bottom exactly.
    EXPECT_EQ(kite.boundingRect().bottom(), 100);

    // Continuous corners stay inside the rectangle and touch each edge's middle.
    const QPainterPath rounded = ShieldDrawing::continuousRoundedRect(r, 16);
    EXPECT_EQ(rounded.boundingRect(), r);
    EXPECT_TRUE(rounded.contains(QPointF(50, 0.5)));
    // The corner pixel at (1, 1) is cut away, while a point just inside the middle of the top edge
    // is kept.
    EXPECT_FALSE(rounded.contains(QPointF(1, 1)));
}

TEST(ShieldView, PaintsWithItsHardShadowAndRepaintsInNewColours) {
    const Identity identity = shield(Identity::Division::plain, Identity::Charge::disk);
    const QImage image = ShieldDrawing::renderWithShadow(QSize(100, 100), 1.0, identity, testColours());
    // Field right edge at x = 96; the shadow, 2 to the right, shows beyond the outline.
    const QColor shadow = image.pixelColor(97, 50);
    EXPECT_NEAR(shadow.alpha(), qRound(0.16 * 255), 2);
    EXPECT_NEAR(shadow.red(), kInk.red(), 3);
    EXPECT_TRUE(colourNear(image, {20, 50}, kPrimary));

    RealmShieldView view(identity, testColours());
    view.resize(100, 100);
    EXPECT_TRUE(colourNear(view.grab().toImage(), {20, 50}, kPrimary));
    ShieldColours other = testColours();
    other.tinctures[size_t(T::red)] = QColor(10, 200, 200);
    // setColours must make the next grab paint the new primary.
    view.setColours(other);
    EXPECT_TRUE(colourNear(view.grab().toImage(), {20, 50}, QColor(10, 200, 200)));
}

}  // namespace
}  // namespace varneth
