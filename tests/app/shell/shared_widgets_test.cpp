/*
 * Checks the shared widgets by painting them offscreen into images and comparing pixels, either
 * with colours worked out from the current look or with a second picture drawn another way. The
 * fixture turns animations off, so a press look or transition is read at its end value at once. It
 * also saves and restores the application-wide look, because most tests set their own with
 * setCurrentLook. The tests cover cards, paper and its grain, the press look of labels and
 * buttons, elided, wrapped and shrinking labels, font choice, paper content inside a scroll area,
 * pictures kept between paints, and painting in bands.
 */
#include <gtest/gtest.h>

#include <functional>

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include "ui/animations.h"
#include "ui/app_fonts.h"
#include "ui/kobbin_button.h"
#include "ui/kobbin_card.h"
#include "ui/look.h"
#include "ui/paint_bands.h"
#include "ui/paper_backdrop.h"
#include "ui/shared_geometry.h"
#include "ui/shield_colours.h"
#include "ui/shield_view.h"
#include "ui/tactile_press.h"
#include "ui/text_labels.h"

#include "support/app/event_loop.h"

using namespace varneth;

namespace {

// Draws with a fixed look and no animations; restores both afterwards.
class SharedWidgets : public ::testing::Test {
protected:
    void SetUp() override {
        // The look is global, so it is saved here for TearDown to put back whatever each test
        // sets.
        previousLook_ = currentLook();
        Animations::setEnabled(false);
    }
    void TearDown() override {
        setCurrentLook(previousLook_);
        Animations::setEnabled(true);
    }

    static QImage grab(QWidget& widget) {
        // Grabs are converted to plain ARGB32 so that pixelColor reads colours that are not
        // premultiplied, and so that two grabs compare equal whatever format each widget produced.
        return widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    }

    // The colour `top` gives when laid at `opacity` over `bottom`.
    static QColor over(const QColor& top, double opacity, const QColor& bottom) {
        // A plain linear blend done channel by channel, with alpha dropped. For example, ink at
        // 0.07 over paper gives the colour of a faint shadow on that paper.
        auto mix = [&](double t, double b) { return t * opacity + b * (1 - opacity); };
        return QColor::fromRgbF(mix(top.redF(), bottom.redF()), mix(top.greenF(), bottom.greenF()),
                                mix(top.blueF(), bottom.blueF()));
    }

    // Only red, green and blue are compared; alpha is ignored. The default allowance of 3 levels
    // in 255 absorbs rounding from blending and antialiasing.
    static bool near(const QColor& a, const QColor& b, int tolerance = 3) {
        return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
               std::abs(a.blue() - b.blue()) <= tolerance;
    }

    Look previousLook_;
};

}  // namespace

TEST_F(SharedWidgets, CardOnPaperUsesTheAppearancesSurfaceAndShadow) {
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        // The card sits at (40, 40) and is 200 x 100 on a 300 x 200 backdrop. The expected colours
        // are built up layer by layer: 7% ink on paper for the shadow, then the surface at 88%
        // over either the shadow or the bare paper.
        const Look look{AppPaletteTheme::tide, appearance};
        setCurrentLook(look);
        PaperBackdrop backdrop;
        backdrop.resize(300, 200);
        auto* card = new KobbinCard(18, &backdrop);
        card->setGeometry(40, 40, 200, 100);
        const QImage image = grab(backdrop);
        const QColor paper = look.color(PaletteColor::paper);
        const QColor shadowOnPaper = over(look.color(PaletteColor::ink), 0.07, paper);
        const QColor surface = over(look.color(PaletteColor::cardSurface), 0.88, shadowOnPaper);
        const QColor surfaceAlone = over(look.color(PaletteColor::cardSurface), 0.88, paper);

        EXPECT_TRUE(near(image.pixelColor(20, 20), paper)) << "outside the card";
        // Inside, the shadow shows through the translucent surface except at
        // the 3-point strip along the top and left where it does not reach.
        EXPECT_TRUE(near(image.pixelColor(140, 90), surface)) << image.pixelColor(140, 90).name().toStdString();
        // y = 42 falls in the top strip that the shadow does not reach, so there the surface lies
        // over paper alone. It gets a tolerance of 4 instead of 3.
        EXPECT_TRUE(near(image.pixelColor(140, 41 + 1), surfaceAlone, 4));
        // The hard shadow below the card's bottom edge.
        EXPECT_TRUE(near(image.pixelColor(140, 40 + 98), shadowOnPaper, 4))
            << image.pixelColor(140, 138).name().toStdString();
    }
}

// The grain is blitted from one tile: every pixel must be the one the dots
// drawn one by one give, wherever the rectangle lies and whatever part of it
// is drawn, at either pixel ratio.
TEST_F(SharedWidgets, PaperGrainFromItsTileIsTheGrainDrawnDotByDot) {
    // 2 appearances × 2 pixel ratios × 2 rectangles × 2 exposures give 16 comparisons. The second
    // rectangle starts at (13, 7), so the grain is not aligned to the canvas origin.
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        const Look look{AppPaletteTheme::woodland, appearance};
        for (const qreal ratio : {1.0, 2.0}) {
            for (const QRect rect : {QRect(0, 0, 400, 330), QRect(13, 7, 333, 170)}) {
                // An invalid QRect stands for painting the whole rectangle; the other value
                // exposes only part of it.
                for (const QRect exposed : {QRect(), QRect(100, 90, 170, 120)}) {
                    const auto canvas = [&] {
                        // The canvas is 420 x 350 logical pixels, larger than either rectangle, so
                        // the white around the painted area is compared too and anything drawn
                        // outside it counts as wrong.
                        QImage image(QSize(420, 350) * ratio, QImage::Format_ARGB32_Premultiplied);
                        image.setDevicePixelRatio(ratio);
                        image.fill(Qt::white);
                        return image;
                    };
                    QImage tiled = canvas();
                    {
                        QPainter painter(&tiled);
                        PaperBackdrop::paint(painter, rect, look, exposed);
                    }
                    QImage reference = canvas();
                    {
                        QPainter painter(&reference);
                        // The reference is clipped to the exposed part of the rectangle, or to the
                        // whole rectangle when nothing narrower is exposed, which is the area the
                        // tiled paint is expected to cover.
                        const QRectF area = exposed.isValid() ? QRectF(exposed & rect) : QRectF(rect);
                        painter.setClipRect(area);
                        painter.fillRect(area, look.color(PaletteColor::paper));
                        painter.setRenderHint(QPainter::Antialiasing);
                        painter.setPen(Qt::NoPen);
                        painter.setBrush(look.color(PaletteColor::ink, SharedGeometry::kGrainOpacity));
                        const double d = SharedGeometry::kGrainDotDiameter;
                        // Dot positions are relative to the rectangle, so each dot is shifted by
                        // its top-left corner. This is why the offset rectangle tests how the tile
                        // lines up.
                        for (const QPointF& dot : SharedGeometry::grainDots(rect.width(), rect.height()))
                            painter.drawEllipse(QRectF(QPointF(rect.topLeft()) + dot, QSizeF(d, d)));
                    }
                    int wrong = 0;
                    for (int y = 0; y < tiled.height(); ++y)
                        for (int x = 0; x < tiled.width(); ++x)
                            if (!near(tiled.pixelColor(x, y), reference.pixelColor(x, y), 1)) ++wrong;
                    EXPECT_EQ(wrong, 0) << ratio << "x, " << rect.x() << "," << rect.y() << " "
                                        << (exposed.isValid() ? "part" : "whole");
                }
            }
        }
    }
}

// Big cards are put together from the parts of one small card: every pixel
// must be the one a card drawn whole has at the same distance from its edges.
TEST_F(SharedWidgets, BigCardsLookLikeACardDrawnWhole) {
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        setCurrentLook(Look{AppPaletteTheme::ember, appearance});
        KobbinCard whole(18);
        // At 103 x 103 the card is one short of the smallest size that is put together from parts,
        // so it is drawn whole and serves as the reference.
        whole.resize(103, 103);  // too small to be put together from parts
        const QImage reference = grab(whole);
        for (const QSize size : {QSize(104, 104), QSize(400, 300), QSize(640, 120), QSize(130, 900)}) {
            KobbinCard card(18);
            card.resize(size);
            const QImage image = grab(card);
            // Maps a coordinate of the big card onto the 103-pixel reference. The first 48 pixels
            // map to themselves, the last 48 keep their distance from the far edge, and everything
            // in between maps to the reference's middle at 51. For example, with width 400, x =
            // 390 maps to 390 − 297 = 93, which is 10 from the right edge in both.
            const auto fold = [](int at, int length) { return at < 48 ? at : at >= length - 48 ? at - (length - 103) : 51; };
            int wrong = 0;
            for (int y = 0; y < size.height(); ++y)
                for (int x = 0; x < size.width(); ++x) {
                    const QColor got = image.pixelColor(x, y);
                    const QColor want = reference.pixelColor(fold(x, size.width()), fold(y, size.height()));
                    // Alpha is compared here as well, within 2, because near the edges the card's
                    // pixels are not fully opaque.
                    if (!near(got, want, 2) || std::abs(got.alpha() - want.alpha()) > 2) ++wrong;
                }
            EXPECT_EQ(wrong, 0) << size.width() << "x" << size.height();
        }
    }
}

TEST_F(SharedWidgets, CardPadsItsContent) {
    KobbinCard card(18);
    auto* label = new QLabel(QStringLiteral("content"));
    card.contentLayout()->addWidget(label);
    card.resize(200, 120);
    card.show();
    QCoreApplication::processEvents();
    // The 18 passed to the constructor is padding on every side, so the content starts at (18,
    // 18). On the right the content must also stay 3 further in than the padding.
    EXPECT_EQ(label->geometry().topLeft(), QPoint(18, 18));
    EXPECT_LE(label->geometry().right(), 200 - 18 - 3);
}

TEST_F(SharedWidgets, PressLookShowsFromPressToReleaseAndTheClickStillArrives) {
    QLabel tappable(QStringLiteral("tap me"));
    tappable.resize(120, 30);
    // Attaching twice must hand back the same TactilePress rather than add a second one.
    TactilePress* press = TactilePress::attach(&tappable);
    EXPECT_EQ(TactilePress::attach(&tappable), press) << "attached once";
    int clicks = 0;
    struct ClickCounter : QObject {
        int* count;
        explicit ClickCounter(int* c) : count(c) {}
        // Returning false lets the release carry on to the label, so counting it here shows that
        // the press look does not swallow the event.
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::MouseButtonRelease) ++*count;
            return false;
        }
    } counter(&clicks);
    tappable.installEventFilter(&counter);
    tappable.show();

    EXPECT_EQ(press->animator()->progress(), 0);
    QTest::mousePress(&tappable, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_TRUE(press->animator()->isPressed());
    // With animations off, the progress jumps straight to 1 on press and back to 0 on release,
    // with no steps in between.
    EXPECT_EQ(press->animator()->progress(), 1);
    QTest::mouseRelease(&tappable, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_FALSE(press->animator()->isPressed());
    EXPECT_EQ(press->animator()->progress(), 0);
    EXPECT_EQ(clicks, 1);
}

TEST_F(SharedWidgets, ButtonPressLookFollowsTheKeyboardToo) {
    KobbinButton button(QStringLiteral("Patrol now"), KobbinButton::Kind::primary);
    button.show();
    QSignalSpy clicked(&button, &QAbstractButton::clicked);
    // The space key drives the same press progress as the mouse, and the release of the key
    // produces exactly one click.
    QTest::keyPress(&button, Qt::Key_Space);
    EXPECT_EQ(button.pressProgress(), 1);
    QTest::keyRelease(&button, Qt::Key_Space);
    EXPECT_EQ(button.pressProgress(), 0);
    EXPECT_EQ(clicked.count(), 1);
}

TEST_F(SharedWidgets, PrimaryButtonIsFilledWithTheAccent) {
    // For every palette theme in dark appearance, a pixel 4 in from the left at mid-height lies
    // inside the fill and clear of the title.
    for (const AppPaletteTheme theme : AppPaletteTheme::allCases()) {
        const Look look{theme, Appearance::dark};
        setCurrentLook(look);
        KobbinButton button(QStringLiteral("Go"), KobbinButton::Kind::primary);
        button.resize(button.sizeHint());
        const QImage image = grab(button);
        EXPECT_TRUE(near(image.pixelColor(4, button.height() / 2), look.color(PaletteColor::fernDark)))
            << theme.rawValue();
    }
}

TEST_F(SharedWidgets, ButtonTitlesArePlainText) {
    KobbinButton button(QStringLiteral("Tom & Jerry <b>x</b>"), KobbinButton::Kind::bordered);
    // The ampersand stays a literal character rather than marking a mnemonic, and the markup is
    // kept as text.
    EXPECT_TRUE(button.shortcut().isEmpty()) << "an ampersand makes no shortcut";
    EXPECT_EQ(button.text(), QStringLiteral("Tom & Jerry <b>x</b>"));
}

TEST_F(SharedWidgets, ElidedLabelKeepsBothEndsOfAPath) {
    const QString path = QStringLiteral("/home/someone/projects/very/deep/folder/structure/final-report.pdf");
    ElidedLabel label(path);
    label.setFont(TextStyle::body());
    // At 160 pixels wide the path cannot fit, so it is shortened in the middle with an ellipsis,
    // keeping "/home" and ".pdf". The full path moves to the tooltip, and plain text format stops
    // the label from reading markup.
    label.resize(160, 20);
    label.show();
    QCoreApplication::processEvents();
    const QString shown = label.text();
    EXPECT_NE(shown, path);
    EXPECT_TRUE(shown.contains(QChar(0x2026)));
    EXPECT_TRUE(shown.startsWith(QStringLiteral("/home")));
    EXPECT_TRUE(shown.endsWith(QStringLiteral(".pdf")));
    EXPECT_EQ(label.toolTip(), path);
    EXPECT_EQ(label.textFormat(), Qt::PlainText);
}

// A wrapped label remembers the heights it gave; a new text or font, its own
// or its parent's, must give fresh ones.
TEST_F(SharedWidgets, WrappedLabelHeightsFollowTextAndFont) {
    const QString shortText = QStringLiteral("Two words");
    const QString longText = QStringLiteral("Every realm you grant is patrolled and mapped, names and sizes only");
    QWidget parent;
    parent.setFont(TextStyle::body());
    WrappedLabel label(shortText, &parent);
    const int width = 150;
    const int oneLine = label.heightForWidth(width);
    const QSize natural = label.sizeHint();
    struct Case {
        const char* change;
        std::function<void()> apply;
        bool taller;
        bool wider;
    };
    // The cases run in order, and each one starts from the state the previous one left. The
    // one-line height and natural width of the short text at 150 pixels are the baseline for all
    // of them.
    const Case cases[] = {
        {"longer text", [&] { label.setText(longText); }, true, true},
        {"back to the short text", [&] { label.setText(shortText); }, false, false},
        {"bigger own font", [&] { label.setFont(TextStyle::largeTitle()); }, true, true},
        {"own font dropped, the parent's again", [&] { label.setFont(QFont()); label.setAttribute(Qt::WA_SetFont, false); parent.setFont(TextStyle::body()); }, false, false},
        {"bigger parent font", [&] { parent.setFont(AppFonts::font(30)); }, true, true},
    };
    for (const Case& c : cases) {
        c.apply();
        SCOPED_TRACE(c.change);
        const int height = label.heightForWidth(width);
        EXPECT_EQ(height > oneLine, c.taller) << height << " against " << oneLine;
        EXPECT_EQ(label.sizeHint().width() > natural.width(), c.wider);
        // Asked twice, the same answer.
        EXPECT_EQ(label.heightForWidth(width), height);
    }
}

// Margins given to a wrapped label are room around its text: the text wraps
// and is drawn inside them, and the sizes it asks for include them.
TEST_F(SharedWidgets, WrappedLabelKeepsItsTextInsideItsMargins) {
    const QString text = QStringLiteral("Every realm you grant is patrolled and mapped, names and sizes only");
    WrappedLabel plain(text);
    plain.setFont(TextStyle::body());
    WrappedLabel label(text);
    label.setFont(TextStyle::body());
    const QMargins margins(14, 6, 10, 8);
    label.setContentsMargins(margins);
    const int inner = 150;
    // The margins add 14 + 10 = 24 across and 6 + 8 = 14 down. So a label 24 wider wraps its text
    // exactly as the plain one does at 150 and is 14 taller.
    EXPECT_EQ(label.heightForWidth(inner + 24), plain.heightForWidth(inner) + 14);
    EXPECT_EQ(label.sizeHint().width(), plain.sizeHint().width() + 24);
    EXPECT_EQ(label.minimumSizeHint().height(), plain.minimumSizeHint().height() + 14);

    label.setColor(Qt::black);
    label.resize(inner + 24, label.heightForWidth(inner + 24));
    const QImage image = grab(label);
    QRect ink;
    // The ink box is the bounding box of every visible pixel darker than mid-grey, which here
    // means the black text.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0 && qGray(image.pixel(x, y)) < 128) ink |= QRect(x, y, 1, 1);
    ASSERT_FALSE(ink.isEmpty()) << "no text drawn";
    EXPECT_GE(ink.left(), margins.left());
    EXPECT_GE(ink.top(), margins.top());
    // The right and bottom checks are strict, because right() and bottom() are the last pixel
    // inside, not the edge beyond it.
    EXPECT_LT(ink.right(), image.width() - margins.right());
    EXPECT_LT(ink.bottom(), image.height() - margins.bottom());
}

TEST_F(SharedWidgets, ShrinkLabelShrinksToAtMostSeventyPercent) {
    ShrinkLabel label(QStringLiteral("12,345,678 paths"));
    label.setFont(TextStyle::title2());
    const int natural = label.sizeHint().width();
    // 10 pixels wider than its natural width the label keeps its scale of 1. At 80% it shrinks to
    // about 0.8. A quarter of the width would need 0.25, so it stops at 0.7.
    label.resize(natural + 10, 24);
    EXPECT_DOUBLE_EQ(label.scale(), 1);
    label.resize(natural * 8 / 10, 24);
    EXPECT_NEAR(label.scale(), 0.8, 0.02);
    label.resize(natural / 4, 24);
    EXPECT_DOUBLE_EQ(label.scale(), 0.7);
}

TEST(AppFonts, RoundedFaceFallsBackToDejaVuSans) {
    // The first rounded family in the list is taken when it is present. Otherwise, even for an
    // empty list, the choice is DejaVu Sans.
    EXPECT_EQ(AppFonts::roundedFamilyAmong({QStringLiteral("Comfortaa"), QStringLiteral("DejaVu Sans")}),
              QStringLiteral("Comfortaa"));
    EXPECT_EQ(AppFonts::roundedFamilyAmong({QStringLiteral("DejaVu Sans")}), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(AppFonts::roundedFamilyAmong({}), QStringLiteral("DejaVu Sans"));
}

TEST(AppFonts, SizesArePixelsAndRoundedHeavyWeightsAreBold) {
    EXPECT_EQ(TextStyle::title2().pixelSize(), 17);
    EXPECT_EQ(TextStyle::title3().pixelSize(), 15);
    EXPECT_EQ(TextStyle::body().pixelSize(), 13);
    EXPECT_EQ(TextStyle::callout().pixelSize(), 12);
    EXPECT_EQ(TextStyle::caption().pixelSize(), 10);
    EXPECT_EQ(TextStyle::headline().pixelSize(), 13);
    EXPECT_EQ(TextStyle::headline().weight(), QFont::DemiBold);
    // A Black weight is checked as Bold only when the rounded family is Comfortaa, so the check is
    // skipped where that face is not installed.
    const QFont black = AppFonts::font(13, QFont::Black, AppFonts::Design::rounded);
    EXPECT_EQ(black.families().value(0), AppFonts::roundedFamily());
    if (AppFonts::roundedFamily() == QStringLiteral("Comfortaa")) {
        EXPECT_EQ(black.weight(), QFont::Bold);
    }
    EXPECT_EQ(AppFonts::font(10, QFont::Normal, AppFonts::Design::monospacedDigits).families().value(0),
              QStringLiteral("DejaVu Sans"));
}

namespace {

// A page over the paper as the windows show one: a see-through scroll area on
// a window's backdrop.
struct PaperPage {
    // The backdrop is 320 x 260, and the scroll area sits at (17, 23) inside it, so the content's
    // paper does not share the backdrop's origin. The grain must still line up with it.
    PaperBackdrop backdrop;
    QScrollArea* area;
    PaperContent* content;

    PaperPage() : area(new QScrollArea(&backdrop)), content(new PaperContent) {
        backdrop.resize(320, 260);
        area->setGeometry(17, 23, 280, 220);
        area->setFrameShape(QFrame::NoFrame);
        // Moved by its scroll bar's value; the bar itself would cover the paper.
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Neither the viewport nor the area paints a background, so whatever shows inside the area
        // is painted by the content itself.
        area->viewport()->setAutoFillBackground(false);
        area->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
        // Content 1200 high in a 220-high area leaves room to scroll by 333, the largest value the
        // test uses.
        content->resize(260, 1200);
        area->setWidget(content);
        backdrop.show();
    }
};

}  // namespace

// A page's content paints the paper itself (it is opaque, so a scroll step
// moves what is drawn), grain for grain where the backdrop has it, so the
// window looks the same wherever the page is scrolled.
TEST_F(SharedWidgets, PaperContentIsThePaperBeneathWhereverItIsScrolled) {
    for (const Appearance appearance : {Appearance::light, Appearance::dark}) {
        const Look look{AppPaletteTheme::ember, appearance};
        setCurrentLook(look);
        PaperPage bare;
        // Waiting until the window is exposed makes sure the scroll area is laid out before
        // anything is grabbed or compared.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&bare.backdrop));
        QImage paper(bare.backdrop.size(), QImage::Format_ARGB32_Premultiplied);
        {
            QPainter painter(&paper);
            PaperBackdrop::paint(painter, paper.rect(), look);
        }
        for (const int scrolled : {0, 100, 333}) {
            bare.area->verticalScrollBar()->setValue(scrolled);
            // The whole backdrop is compared exactly, at scroll offsets 0, 100 and 333, with paper
            // painted straight onto an image of the same size.
            EXPECT_EQ(grab(bare.backdrop), paper.convertToFormat(QImage::Format_ARGB32)) << "scrolled by " << scrolled;
        }

    }
}

// Labels and shields keep what they drew for the next paint: whatever changes
// after a paint, the next one looks like a fresh widget's.
TEST_F(SharedWidgets, KeptPicturesOfLabelsAndShieldsFollowEveryChange) {
    setCurrentLook(Look{AppPaletteTheme::woodland, Appearance::light});
    // Builds a new widget from the factory, gives it the kept widget's size, and requires the two
    // grabs to be identical.
    const auto looksFresh = [&](QWidget& kept, const std::function<QWidget*()>& fresh, const char* change) {
        std::unique_ptr<QWidget> other(fresh());
        other->resize(kept.size());
        EXPECT_EQ(grab(kept), grab(*other)) << change;
    };

    WrappedLabel label(QStringLiteral("Suggestions, not verdicts."));
    label.setFont(TextStyle::body());
    label.resize(120, 60);
    // The first grab makes the label keep a picture, so each later change has to replace that
    // picture rather than reuse it.
    grab(label);
    // The fresh label copies the current text, font and colour, so any difference can only come
    // from a stale kept picture.
    const auto freshLabel = [&] {
        auto* other = new WrappedLabel(label.text());
        other->setFont(label.font());
        other->setColor(label.color());
        return other;
    };
    label.setText(QStringLiteral("Varneth shows its evidence and waits for you."));
    looksFresh(label, freshLabel, "new text");
    label.resize(70, 90);
    looksFresh(label, freshLabel, "narrower");
    label.setFont(TextStyle::title2());
    looksFresh(label, freshLabel, "bigger font");
    label.setColor(Qt::red);
    looksFresh(label, freshLabel, "new colour");

    const tessik::RealmIdentity first("/home/user/Pictures");
    const tessik::RealmIdentity second("/home/user/Downloads");
    RealmShieldView shield(first, currentShieldColours());
    shield.resize(36, 36);
    grab(shield);
    // The fresh shield takes the kept shield's current identity, along with whatever colours are
    // current when it is built.
    const auto freshShield = [&] { return new RealmShieldView(shield.identity(), currentShieldColours()); };
    shield.setIdentity(second);
    looksFresh(shield, freshShield, "another shield");
    shield.resize(48, 48);
    looksFresh(shield, freshShield, "bigger");
    setCurrentLook(Look{AppPaletteTheme::dusk, Appearance::dark});
    // The shield is given its colours as an argument, so after a change of look the new ones are
    // passed to it explicitly.
    shield.setColours(currentShieldColours());
    looksFresh(shield, freshShield, "other colours");
}

// Drawn band by band (so no blend hands its rows to Qt's thread pool), a
// picture is the one drawn in one go, at every pixel ratio: no row twice, none
// lost, nothing outside the area clipped away.
TEST(PaintBands, BandsDrawTheSamePixelsAsOneGo) {
    const Look look{AppPaletteTheme::tide, Appearance::light};
    // The rectangle starts at x = 3.5, so its edges land between pixels, and the offset shadow
    // reaches outside it.
    const QRectF card(3.5, 2, 180, 97);  // the shadow falls outside it
    struct Case {
        const char* what;
        std::function<void(QPainter&)> draw;
    } cases[] = {
        {"antialiased shape", [&](QPainter& painter) {
             QPainterPath shape;
             shape.addRoundedRect(card, 14, 14);
             painter.setRenderHint(QPainter::Antialiasing);
             painter.fillPath(shape.translated(2, 3), QColor(0, 0, 0, 40));
             painter.fillPath(shape, QColor(255, 255, 255, 200));
             painter.strokePath(shape, QPen(QColor(30, 30, 30, 90), 1.5));
         }},
        {"paper", [&](QPainter& painter) { PaperBackdrop::paint(painter, QRectF(0, 0, 200, 300), look, {}); }},
        {"translucent fill", [&](QPainter& painter) {
             painter.fillRect(QRectF(1, 0, 150, 290), QColor(20, 80, 160, 90));
         }},
    };
    // The fractional ratios 1.25 and 1.5 put band edges part way through device pixels, which is
    // where a row could be drawn twice or lost.
    for (const qreal ratio : {1.0, 1.25, 1.5, 2.0}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(ratio));
            const auto picture = [&](bool banded) {
                QImage image(QSize(220, 320) * ratio, QImage::Format_ARGB32_Premultiplied);
                image.setDevicePixelRatio(ratio);
                image.fill(QColor(250, 240, 230));
                QPainter painter(&image);
                // Translating by (5, 7) first means the bands are worked out under a transform
                // that is not the identity.
                painter.translate(5, 7);
                if (banded)
                    PaintBands::draw(painter, QRectF(0, 0, 200, 300), 24, [&] { c.draw(painter); });
                else
                    c.draw(painter);
                painter.end();
                return image;
            };
            const QImage whole = picture(false);
            const QImage banded = picture(true);
            // The two images must match exactly, pixel for pixel, including the background outside
            // the drawn area.
            EXPECT_EQ(banded, whole);
        }
    }
}
