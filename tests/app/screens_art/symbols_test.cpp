#include "ui/art_view.h"
#include "ui/symbol_label.h"
#include "ui/symbol_label_view.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDirIterator>
#include <QFile>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QTextStream>

#include <set>
#include <string>

namespace varneth {
namespace {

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
            if (px.alpha() > 64 && (std::abs(px.red() - tint.red()) > 2 || std::abs(px.green() - tint.green()) > 2 ||
                                    std::abs(px.blue() - tint.blue()) > 2))
                c.allInTint = false;
        }
    }
    return c;
}

// Every symbol the screens and the tray name.
const char* const kScreenSymbols[] = {
    "app", "arrow.down.circle", "arrow.down.circle.fill", "arrow.right", "arrow.triangle.2.circlepath.circle.fill",
    "arrow.up.circle.fill", "chart.line.uptrend.xyaxis.circle.fill", "checkmark.circle.fill", "checkmark.shield.fill",
    "chevron.right", "clock.arrow.circlepath", "doc", "doc.on.doc.fill", "doc.richtext", "doc.text", "doc.zipper",
    "exclamationmark.shield.fill", "exclamationmark.triangle.fill", "eye.trianglebadge.exclamationmark",
    "figure.hiking", "film", "flag.fill", "folder.badge.plus", "folder.fill", "gearshape", "house", "info.circle",
    "line.3.horizontal.decrease.circle", "lock.fill", "lock.shield.fill", "map.fill", "menubar.dock.rectangle",
    "minus.circle.fill", "pencil", "photo", "plus.circle.fill", "questionmark.circle", "scroll.fill",
    "shield.lefthalf.filled", "shippingbox", "shippingbox.fill", "sparkles", "square.grid.2x2",
    "sterlingsign.circle.fill", "tray.2.fill", "tray.and.arrow.down.fill", "trash", "waveform",
};

TEST(Symbols, EveryScreenSymbolIsDrawnAndRendersAsAShapeInItsTint) {
    const QColor tint(200, 40, 120);
    for (const char* name : kScreenSymbols) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(SymbolImage::exists(name));
        for (int side : {16, 64}) {
            const QPixmap pixmap = SymbolImage::pixmap(name, QSize(side, side), tint);
            ASSERT_EQ(pixmap.size(), QSize(side, side));
            const Coverage c = coverageOf(pixmap.toImage(), tint);
            // A shape: something painted, yet not a filled square.
            EXPECT_GT(c.painted, c.total / 12);
            EXPECT_LT(c.painted, c.total * 95 / 100);
            EXPECT_TRUE(c.allInTint);
        }
    }
}

TEST(Symbols, EveryCompiledInSymbolIsAValidSvg) {
    const QStringList names = SymbolImage::availableNames();
    EXPECT_GE(names.size(), qsizetype(std::size(kScreenSymbols)));
    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        QSvgRenderer renderer(SymbolImage::resourcePath(name));
        EXPECT_TRUE(renderer.isValid());
        EXPECT_FALSE(SymbolImage::pixmap(name, QSize(24, 24), Qt::black).isNull());
    }
}

// Every string that looks like a symbol name where the source speaks of
// symbols must be one we draw: on a line that says "symbol" or "systemImage",
// and anywhere in the braces such a line opens (a symbolName function's
// switch, a table of kind symbols).
TEST(Symbols, EverySymbolNamedInTheApplicationSourcesIsDrawn) {
    const QString root = QStringLiteral(VARNETH_SOURCE_DIR);
    ASSERT_TRUE(QFile::exists(root + QStringLiteral("/app/CMakeLists.txt"))) << root.toStdString();
    const QRegularExpression literal(QStringLiteral(R"re("([a-z][a-z0-9]*(?:\.[a-z0-9]+)*)")re"));
    const QRegularExpression speaksOfSymbols(QStringLiteral("ymbol|systemImage"));
    std::set<std::string> missing;
    QDirIterator it(root + QStringLiteral("/app"), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The symbol machinery itself names no symbol.
        if (path.contains(QStringLiteral("/ui/symbol_label"))) continue;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QTextStream in(&file);
        int depth = 0;
        int scopeEndsAt = -1;  // depth at which the current symbol scope closes
        int armed = 0;         // lines left in which an opening brace starts a symbol scope
        while (!in.atEnd()) {
            const QString line = in.readLine();
            if (line.trimmed().startsWith(QLatin1Char('#')) || line.contains(QStringLiteral("bjectName"))) continue;
            const bool speaks = line.contains(speaksOfSymbols);
            if (speaks && scopeEndsAt < 0) armed = 2;
            if (speaks || scopeEndsAt >= 0) {
                for (const auto& match : literal.globalMatch(line)) {
                    if (!SymbolImage::exists(match.captured(1)))
                        missing.insert(match.captured(1).toStdString() + " in " + path.toStdString());
                }
            }
            for (QChar c : line) {
                if (c == QLatin1Char('{')) {
                    if (armed > 0 && scopeEndsAt < 0) scopeEndsAt = depth;
                    ++depth;
                } else if (c == QLatin1Char('}')) {
                    --depth;
                    if (depth == scopeEndsAt) scopeEndsAt = -1;
                } else if (c == QLatin1Char(';') && scopeEndsAt < 0) {
                    armed = 0;
                }
            }
            if (armed > 0) --armed;
        }
    }
    std::string report;
    for (const std::string& entry : missing) report += entry + "\n";
    EXPECT_TRUE(missing.empty()) << report;
}

TEST(Symbols, PixmapsAreSharpAtTheDevicePixelRatio) {
    const QPixmap pixmap = SymbolImage::pixmap(QStringLiteral("trash"), QSize(16, 16), Qt::black, 2.0);
    EXPECT_EQ(pixmap.size(), QSize(32, 32));
    EXPECT_EQ(pixmap.devicePixelRatio(), 2.0);
    // The same symbol asked again in another tint is not the cached one.
    const QImage red = SymbolImage::pixmap(QStringLiteral("trash"), QSize(16, 16), Qt::red, 2.0).toImage();
    EXPECT_TRUE(coverageOf(red, Qt::red).allInTint);
}

TEST(Symbols, UnknownAndPathLikeNamesGiveNothing) {
    for (const char* name : {"no.such.symbol", "", "../icons/varneth", "symbols/trash"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(SymbolImage::exists(name));
        // The offscreen platform has no icon theme, so nothing falls back either.
        if (!QIcon::hasThemeIcon(name)) {
            EXPECT_TRUE(SymbolImage::pixmap(name, QSize(16, 16), Qt::black).isNull());
        }
    }
}

TEST(Symbols, IconWithoutTintFollowsThePaletteOfItsMode) {
    const QPalette saved = QApplication::palette();
    QPalette palette = saved;
    palette.setColor(QPalette::Active, QPalette::ButtonText, QColor(10, 160, 30));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(150, 150, 150));
    QApplication::setPalette(palette);
    const QIcon icon = SymbolImage::icon(QStringLiteral("lock.fill"));
    EXPECT_TRUE(coverageOf(icon.pixmap(QSize(32, 32)).toImage(), QColor(10, 160, 30)).allInTint);
    EXPECT_TRUE(coverageOf(icon.pixmap(QSize(32, 32), QIcon::Disabled).toImage(), QColor(150, 150, 150)).allInTint);
    // A later palette (a theme change) recolours the same icon.
    palette.setColor(QPalette::Active, QPalette::ButtonText, QColor(200, 20, 20));
    QApplication::setPalette(palette);
    EXPECT_TRUE(coverageOf(icon.pixmap(QSize(32, 32)).toImage(), QColor(200, 20, 20)).allInTint);
    QApplication::setPalette(saved);

    const QIcon tinted = SymbolImage::icon(QStringLiteral("lock.fill"), QColor(0, 0, 255));
    EXPECT_TRUE(coverageOf(tinted.pixmap(QSize(32, 32)).toImage(), QColor(0, 0, 255)).allInTint);
    EXPECT_FALSE(tinted.isNull());
    EXPECT_TRUE(SymbolImage::icon(QStringLiteral("no.such.symbol")).isNull());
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
        const SymbolLabel label = makeSymbolLabel(c.title, QStringLiteral("folder.badge.plus"));
        EXPECT_EQ(label.title, c.title);
        EXPECT_EQ(label.symbol, QStringLiteral("folder.badge.plus"));

        QPushButton button;
        applySymbolLabel(button, label);
        EXPECT_EQ(button.text(), c.shown);
        EXPECT_TRUE(QKeySequence::mnemonic(button.text()).isEmpty());
        EXPECT_FALSE(button.icon().isNull());

        QAction action;
        applySymbolLabel(action, label);
        EXPECT_EQ(action.text(), c.shown);
        EXPECT_TRUE(action.isIconVisibleInMenu());
    }
}

TEST(SymbolLabels, StandaloneLabelShowsPlainTextAndATintedSymbol) {
    SymbolLabelView view(QStringLiteral("<b>Local</b> & metadata"), QStringLiteral("lock.fill"));
    view.setSymbolTint(QColor(30, 90, 60));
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
    const QByteArray category(context.category ? context.category : "");
    if (type >= QtWarningMsg && (category == "qt.svg" || category == "varneth.symbols")) gWarnings.append(message);
}

// A view given no symbol or picture shows nothing and asks for no file.
TEST(SymbolLabels, NoSymbolOrPictureShowsNothingAndWarnsOfNothing) {
    gWarnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(recordWarning);
    {
        SymbolLabelView label(QStringLiteral("Review Only is on"), QString());
        label.show();
        EXPECT_TRUE(label.symbolLabel()->isHidden());
        EXPECT_TRUE(label.symbolLabel()->pixmap().isNull());
        label.setSymbol(QStringLiteral("lock.shield.fill"));
        EXPECT_FALSE(label.symbolLabel()->isHidden());
        EXPECT_FALSE(label.symbolLabel()->pixmap().isNull());
        label.setSymbol(QString());
        EXPECT_TRUE(label.symbolLabel()->isHidden());

        ArtView art{QString()};
        EXPECT_FALSE(art.sizeHint().isValid());
        art.setAssetName(QStringLiteral("KobbinHero"));
        EXPECT_TRUE(art.sizeHint().isValid());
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
