/*
 * Checks the symbol images and the labels built from them by rendering to pixmaps and counting
 * which pixels are painted, and in what colour. A symbol is found by name, rendered at a size,
 * tint and device pixel ratio, and wrapped as an icon that either keeps a fixed tint or follows
 * the application palette. Symbol labels carry a title and a symbol into buttons, actions and a
 * standalone view. The last test listens to the message log while views are given no symbol or
 * picture.
 */
#include "ui/art_view.h"
#include "ui/symbol_label.h"
#include "ui/symbol_label_view.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QSvgRenderer>


namespace varneth {
namespace {

// painted counts pixels with any alpha, out of total. allInTint turns false at the first clearly
// visible pixel that is off the tint.
struct Coverage {
    int painted = 0;
    int total = 0;
    bool allInTint = true;
};

Coverage coverageOf(const QImage& source, const QColor& tint) {
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    Coverage c;
    c.total = image.width() * image.height();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor px = image.pixelColor(x, y);
            if (px.alpha() == 0) continue;
            ++c.painted;
            // Only pixels above alpha 64 are held to the tint, within 2 per channel, so faint
            // anti-aliased edges do not fail the check.
            if (px.alpha() > 64 && (std::abs(px.red() - tint.red()) > 2 || std::abs(px.green() - tint.green()) > 2 ||
                                    std::abs(px.blue() - tint.blue()) > 2))
                c.allInTint = false;
        }
    }
    return c;
}

TEST(Symbols, EverySymbolIsDrawnAndRendersAsAShapeInItsTint) {
    const QColor tint(200, 40, 120);
    for (const Symbol symbol : allSymbols()) {
        const QString name = symbolName(symbol);
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(SymbolImage::exists(name));
        for (int side : {16, 64}) {
            const QPixmap pixmap = SymbolImage::pixmap(symbol, QSize(side, side), tint);
            ASSERT_EQ(pixmap.size(), QSize(side, side));
            const Coverage c = coverageOf(pixmap.toImage(), tint);
            // A shape: something painted, yet not a filled square.
            EXPECT_GT(c.painted, c.total / 12);
            EXPECT_LT(c.painted, c.total * 95 / 100);
            EXPECT_TRUE(c.allInTint);
        }
    }
}

// The drawings compiled in are exactly the symbols: none is missing (the
// enumeration names it, the screens use it) and none lies unused.
TEST(Symbols, TheCompiledInDrawingsAreExactlyTheSymbolsAndValid) {
    QStringList named;
    for (const Symbol symbol : allSymbols()) named.append(symbolName(symbol));
    named.sort();
    // removeDuplicates returns how many entries it dropped, so zero means every symbol has its own
    // name. The sorted list must then equal availableNames exactly.
    EXPECT_EQ(named.removeDuplicates(), 0);
    EXPECT_EQ(SymbolImage::availableNames(), named);
    for (const QString& name : SymbolImage::availableNames()) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(QSvgRenderer(SymbolImage::resourcePath(name)).isValid());
    }
    EXPECT_EQ(symbolName(Symbol::folderBadgePlus), QStringLiteral("folder.badge.plus"));
    EXPECT_EQ(symbolName(Symbol::squareGrid2x2), QStringLiteral("square.grid.2x2"));
}

TEST(Symbols, PixmapsAreSharpAtTheDevicePixelRatio) {
    const QPixmap pixmap = SymbolImage::pixmap(Symbol::trash, QSize(16, 16), Qt::black, 2.0);
    // The requested size is logical: at ratio 2.0, a 16 by 16 request gives 32 by 32 device
    // pixels.
    EXPECT_EQ(pixmap.size(), QSize(32, 32));
    EXPECT_EQ(pixmap.devicePixelRatio(), 2.0);
    // The same symbol asked again in another tint is not the cached one.
    const QImage red = SymbolImage::pixmap(Symbol::trash, QSize(16, 16), Qt::red, 2.0).toImage();
    // The tint is part of what identifies a rendered pixmap, otherwise the black one would come
    // back here.
    EXPECT_TRUE(coverageOf(red, Qt::red).allInTint);
}

TEST(Symbols, UnknownAndPathLikeNamesAreNoDrawing) {
    // Unknown names, the empty name and names with slashes or parent steps all report no drawing.
    for (const char* name : {"no.such.symbol", "", "../icons/varneth", "symbols/trash"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(SymbolImage::exists(QString::fromLatin1(name)));
    }
}

TEST(Symbols, IconWithoutTintFollowsThePaletteOfItsMode) {
    const QPalette saved = QApplication::palette();
    QPalette palette = saved;
    palette.setColor(QPalette::Active, QPalette::ButtonText, QColor(10, 160, 30));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(150, 150, 150));
    QApplication::setPalette(palette);
    const QIcon icon = SymbolImage::icon(Symbol::lockFill);
    // Without a tint, the icon takes ButtonText from the palette group of the mode asked for:
    // green when active, grey when disabled.
    EXPECT_TRUE(coverageOf(icon.pixmap(QSize(32, 32)).toImage(), QColor(10, 160, 30)).allInTint);
    EXPECT_TRUE(coverageOf(icon.pixmap(QSize(32, 32), QIcon::Disabled).toImage(), QColor(150, 150, 150)).allInTint);
    // A later palette (a theme change) recolours the same icon.
    palette.setColor(QPalette::Active, QPalette::ButtonText, QColor(200, 20, 20));
    QApplication::setPalette(palette);
    // The colour is read when a pixmap is requested, not when the icon is made.
    EXPECT_TRUE(coverageOf(icon.pixmap(QSize(32, 32)).toImage(), QColor(200, 20, 20)).allInTint);
    // Restoring the global palette keeps later tests on the original colours.
    QApplication::setPalette(saved);

    const QIcon tinted = SymbolImage::icon(Symbol::lockFill, QColor(0, 0, 255));
    EXPECT_TRUE(coverageOf(tinted.pixmap(QSize(32, 32)).toImage(), QColor(0, 0, 255)).allInTint);
    EXPECT_FALSE(tinted.isNull());
}

TEST(SymbolLabels, TitleIsShownAsGivenAndNeverAsAShortcut) {
    struct Case {
        QString title;
        QString shown;
    };
    const Case cases[] = {
        {QStringLiteral("Grant another realm\u2026"), QStringLiteral("Grant another realm\u2026")},
        {QStringLiteral("Salt & Pepper"), QStringLiteral("Salt && Pepper")},
        {QStringLiteral("&Trash"), QStringLiteral("&&Trash")},
        {QStringLiteral("<b>bold</b>"), QStringLiteral("<b>bold</b>")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.toStdString());
        const SymbolLabel label = makeSymbolLabel(c.title, Symbol::folderBadgePlus);
        EXPECT_EQ(label.title, c.title);
        EXPECT_EQ(label.symbol, Symbol::folderBadgePlus);

        QPushButton button;
        applySymbolLabel(button, label);
        EXPECT_EQ(button.text(), c.shown);
        EXPECT_TRUE(QKeySequence::mnemonic(button.text()).isEmpty());
        EXPECT_FALSE(button.icon().isNull());

        QAction action;
        applySymbolLabel(action, label);
        EXPECT_EQ(action.text(), c.shown);
        // The action must show its symbol in menus too.
        EXPECT_TRUE(action.isIconVisibleInMenu());
    }
}

TEST(SymbolLabels, StandaloneLabelShowsPlainTextAndATintedSymbol) {
    SymbolLabelView view(QStringLiteral("<b>Local</b> & metadata"), Symbol::lockFill);
    view.setSymbolTint(QColor(30, 90, 60));
    // Plain text keeps the title's markup and ampersand visible exactly as written.
    EXPECT_EQ(view.textLabel()->textFormat(), Qt::PlainText);
    EXPECT_EQ(view.textLabel()->text(), QStringLiteral("<b>Local</b> & metadata"));
    const QPixmap symbol = view.symbolLabel()->pixmap();
    ASSERT_FALSE(symbol.isNull());
    const Coverage c = coverageOf(symbol.toImage(), QColor(30, 90, 60));
    EXPECT_GT(c.painted, 0);
    EXPECT_TRUE(c.allInTint);
}

QStringList gWarnings;
// Warnings about drawings only: the offscreen platform has its own to say.
void recordWarning(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // A message with no category compares as empty and is dropped.
    const QByteArray category(context.category ? context.category : "");
    if (type >= QtWarningMsg && (category == "qt.svg" || category == "varneth.symbols")) gWarnings.append(message);
}

// A view given no symbol or picture shows nothing and asks for no file.
TEST(SymbolLabels, NoSymbolOrPictureShowsNothingAndWarnsOfNothing) {
    gWarnings.clear();
    // The previous handler is put back only after the block ends, so warnings raised while the
    // views are destroyed are still recorded.
    const QtMessageHandler previous = qInstallMessageHandler(recordWarning);
    {
        SymbolLabelView label(QStringLiteral("Review Only is on"), std::nullopt);
        label.show();
        // With no symbol, the image label is hidden and holds no pixmap. Setting a symbol shows
        // it, and clearing it hides it again.
        EXPECT_TRUE(label.symbolLabel()->isHidden());
        EXPECT_TRUE(label.symbolLabel()->pixmap().isNull());
        label.setSymbol(Symbol::lockShieldFill);
        EXPECT_FALSE(label.symbolLabel()->isHidden());
        EXPECT_FALSE(label.symbolLabel()->pixmap().isNull());
        label.setSymbol(std::nullopt);
        EXPECT_TRUE(label.symbolLabel()->isHidden());

        ArtView art{QString()};
        EXPECT_FALSE(art.sizeHint().isValid());
        art.setAssetName(QStringLiteral("KobbinHero"));
        EXPECT_TRUE(art.sizeHint().isValid());
        // Clearing the name after a valid one returns to no size hint. The later grab then paints
        // nothing and must raise no warning.
        art.setAssetName(QString());
        EXPECT_FALSE(art.sizeHint().isValid());
        art.resize(40, 40);
        art.grab();
    }
    qInstallMessageHandler(previous);
    EXPECT_TRUE(gWarnings.isEmpty()) << gWarnings.join(QLatin1Char('\n')).toStdString();
}

}  // namespace
}  // namespace varneth
