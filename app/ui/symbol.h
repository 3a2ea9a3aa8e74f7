#pragma once

#include <array>
#include <cstddef>

#include <QString>

namespace varneth {

// Every symbol the application draws: one of our own SVGs each, compiled in as
// ":/varneth/symbols/<name>.svg". Screens name symbols only through this, so
// the compiler checks that each one exists.
enum class Symbol {
    app,
    arrowDownCircle,
    arrowDownCircleFill,
    arrowRight,
    arrowTriangle2CirclepathCircleFill,
    arrowUpCircleFill,
    chartLineUptrendXyaxisCircleFill,
    checkmarkCircleFill,
    checkmarkShieldFill,
    chevronDown,
    chevronRight,
    clockArrowCirclepath,
    doc,
    docOnDocFill,
    docRichtext,
    docText,
    docZipper,
    exclamationmarkShieldFill,
    exclamationmarkTriangleFill,
    eyeTrianglebadgeExclamationmark,
    figureHiking,
    film,
    flagFill,
    folderBadgePlus,
    folderFill,
    gearshape,
    house,
    infoCircle,
    line3HorizontalDecreaseCircle,
    lockFill,
    lockShieldFill,
    mapFill,
    menubarDockRectangle,
    minusCircleFill,
    pencil,
    photo,
    plusCircleFill,
    questionmarkCircle,
    scrollFill,
    shieldLefthalfFilled,
    shippingbox,
    shippingboxFill,
    sparkles,
    squareGrid2x2,
    sterlingsignCircleFill,
    trash,
    tray2Fill,
    trayAndArrowDownFill,
    waveform,
};

inline constexpr std::size_t kSymbolCount = std::size_t(Symbol::waveform) + 1;

// The drawing's name: "folder.badge.plus" for Symbol::folderBadgePlus.
QString symbolName(Symbol symbol);

// Every symbol, in declaration order.
const std::array<Symbol, kSymbolCount>& allSymbols();

}  // namespace varneth
