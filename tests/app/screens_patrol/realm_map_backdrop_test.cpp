/*
 * Tests RealmMapBackdrop in three parts: seed turns a realm identity into a number, drawing turns
 * a canvas size and an identity into a Drawing (a closed blob path and a list of round marks), and
 * draw paints that with two colours. One sample identity has exact numbers pinned. A sweep over
 * many identities checks bounds and that repeated calls agree. Further tests check that the blob
 * scales with the canvas while mark radii stay fixed, and that painting leaves the corners clear.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "screens/patrol/realm_map_backdrop.h"

namespace varneth {
namespace {

using Identity = tessik::RealmIdentity;

// The fixed identity every test measures against; its species is kobbin, which the seed is
// expected to ignore, so only the other five fields shape the territory.
Identity sample() {
    return Identity(Identity::FieldShape::round, Identity::Division::plain, Identity::Tincture::fern,
                    Identity::Tincture::blue, Identity::Charge::disk, Identity::Species::kobbin);
}

TEST(RealmMapBackdrop, SeedIsFnv1aOfTheFiveCaseNames) {
    // FNV-1a of "round|plain|fern|blue|disk", worked out independently.
    EXPECT_EQ(RealmMapBackdrop::seed(sample()), 0x2e4f145bdb2caef9ULL);
}

// Moves one field at a time away from the sample: the species alone must leave the seed equal, and
// each of the other five must change it.
TEST(RealmMapBackdrop, SpeciesDoesNotMoveTheTerritoryButEveryOtherFieldDoes) {
    Identity other = sample();
    other.species = Identity::Species::dragon;
    EXPECT_EQ(RealmMapBackdrop::seed(other), RealmMapBackdrop::seed(sample()));
    // Five copies of the sample, each with exactly one field moved to a different case.
    std::vector<Identity> changed(5, sample());
    changed[0].shape = Identity::FieldShape::kite;
    changed[1].division = Identity::Division::halved;
    changed[2].primary = Identity::Tincture::red;
    changed[3].secondary = Identity::Tincture::red;
    changed[4].charge = Identity::Charge::star;
    for (const Identity& identity : changed)
        EXPECT_NE(RealmMapBackdrop::seed(identity), RealmMapBackdrop::seed(sample()));
    // Swapping the two tinctures is another shield and another territory.
    Identity swapped = sample();
    // The seed must depend on which slot holds each tincture, not just on the pair: fern and blue
    // in swapped slots give a different seed.
    std::swap(swapped.primary, swapped.secondary);
    EXPECT_NE(RealmMapBackdrop::seed(swapped), RealmMapBackdrop::seed(sample()));
}

TEST(RealmMapBackdrop, DrawingMatchesAnIndependentWorkingOfTheDraws) {
    // Vertex count, first two vertices and the first and last marks of the
    // sample shield in a 104 x 104 canvas, worked out from the generator's
    // definition outside this code base.
    const RealmMapBackdrop::Drawing d = RealmMapBackdrop::drawing(QSizeF(104, 104), sample());
    ASSERT_EQ(d.blob.elementCount(), 14 + 1) << "14 vertices and the closing line";
    // The first vertex lies at y 52, the canvas's middle row, and about 54.35 right of centre;
    // against the base half-axis of 0.92 x 52 = 47.84 that is a factor of about 1.136, past the
    // canvas edge yet inside the 0.82..1.18 range checked below.
    EXPECT_NEAR(d.blob.elementAt(0).x, 106.34674780914467, 1e-9);
    EXPECT_NEAR(d.blob.elementAt(0).y, 52.0, 1e-9);
    EXPECT_NEAR(d.blob.elementAt(1).x, 94.50266241357143, 1e-9);
    EXPECT_NEAR(d.blob.elementAt(1).y, 72.46820345012074, 1e-9);
    ASSERT_EQ(d.marks.size(), 24u);
    EXPECT_NEAR(d.marks.front().centre.x(), 31.589862468413983, 1e-9);
    EXPECT_NEAR(d.marks.front().centre.y(), 55.85806270240489, 1e-9);
    EXPECT_NEAR(d.marks.front().radius, 1.2509376691442606, 1e-9);
    EXPECT_NEAR(d.marks.back().centre.x(), 68.1591546935427, 1e-9);
    EXPECT_NEAR(d.marks.back().centre.y(), 66.2010872648252, 1e-9);
    EXPECT_NEAR(d.marks.back().radius, 1.9539242440532179, 1e-9);
}

// Every shape, charge and primary tincture on a 200 x 120 canvas; drawing twice must give equal
// blobs, so the drawing depends only on its inputs.
TEST(RealmMapBackdrop, EveryShieldStaysWithinItsBoundsAndRepeats) {
    for (const auto shape : Identity::FieldShape::allCases())
        for (const auto charge : Identity::Charge::allCases())
            for (const auto primary : Identity::Tincture::allCases()) {
                Identity identity = sample();
                identity.shape = shape;
                identity.charge = charge;
                identity.primary = primary;
                const QSizeF size(200, 120);
                const auto d = RealmMapBackdrop::drawing(size, identity);
                const auto again = RealmMapBackdrop::drawing(size, identity);
                EXPECT_EQ(d.blob, again.blob);
                // The last path element closes the blob, so the vertex count is one less than the
                // element count.
                const int vertices = d.blob.elementCount() - 1;
                EXPECT_GE(vertices, 10);
                EXPECT_LE(vertices, 14);
                // Corners lie between 0.82 and 1.18 of the base ellipse.
                for (int i = 0; i < vertices; ++i) {
                    // Normalises each vertex against an ellipse centred at (100, 60) with
                    // half-axes 92 and 55.2; f is the vertex's distance as a multiple of that
                    // ellipse, so a vertex at (200, 60) gives 100 / 92, about 1.087.
                    const double ex = (d.blob.elementAt(i).x - 100) / (100 * 0.92);
                    const double ey = (d.blob.elementAt(i).y - 60) / (60 * 0.92);
                    const double f = std::sqrt(ex * ex + ey * ey);
                    EXPECT_GE(f, 0.82 - 1e-9);
                    EXPECT_LE(f, 1.18 + 1e-9);
                }
                EXPECT_GE(d.marks.size(), 18u);
                EXPECT_LE(d.marks.size(), 30u);
                for (const auto& mark : d.marks) {
                    EXPECT_GE(mark.radius, 1.0);
                    EXPECT_LE(mark.radius, 2.2);
                    // Group centres lie in 12 %..88 %, marks at most 8 away.
                    EXPECT_GE(mark.centre.x(), 0.12 * 200 - 8 - 1e-9);
                    EXPECT_LE(mark.centre.x(), 0.88 * 200 + 8 + 1e-9);
                    EXPECT_GE(mark.centre.y(), 0.12 * 120 - 8 - 1e-9);
                    EXPECT_LE(mark.centre.y(), 0.88 * 120 + 8 + 1e-9);
                }
            }
}

// Exact doubling of every blob coordinate shows the blob is laid out in proportion to the size
// with no fixed offset, while mark radii must compare equal.
TEST(RealmMapBackdrop, TheBlobScalesWhileTheMarksKeepTheirSize) {
    const auto small = RealmMapBackdrop::drawing(QSizeF(104, 104), sample());
    const auto large = RealmMapBackdrop::drawing(QSizeF(208, 208), sample());
    ASSERT_EQ(small.blob.elementCount(), large.blob.elementCount());
    for (int i = 0; i < small.blob.elementCount(); ++i) {
        EXPECT_NEAR(large.blob.elementAt(i).x, 2 * small.blob.elementAt(i).x, 1e-9);
        EXPECT_NEAR(large.blob.elementAt(i).y, 2 * small.blob.elementAt(i).y, 1e-9);
    }
    ASSERT_EQ(small.marks.size(), large.marks.size());
    for (size_t i = 0; i < small.marks.size(); ++i) EXPECT_EQ(small.marks[i].radius, large.marks[i].radius);
}

// The painter lives in its own block so it ends, and finishes painting, before any pixel is read.
TEST(RealmMapBackdrop, PaintsThePaleBlobInTheMiddle) {
    QImage image(104, 104, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        RealmMapBackdrop::draw(painter, QSizeF(104, 104), sample(), {QColor(200, 180, 140), QColor(20, 20, 20)});
    }
    // The centre is inside the blob: paper shade at half opacity.
    const QColor centre = image.pixelColor(52, 40);
    EXPECT_NEAR(centre.alphaF(), 0.5, 0.15);
    // A corner is outside every blob of at most 1.18 x 0.46 of the canvas.
    EXPECT_EQ(image.pixelColor(1, 1).alpha(), 0);
}

}  // namespace
}  // namespace varneth
