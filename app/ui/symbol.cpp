/*
 * Maps each Symbol to its drawing name through a table indexed by the enum's value. A compile-time
 * check ties every row to its enumerator, so lookup is a direct index with no search. allSymbols
 * builds the full list of enumerators once and hands the same array to every caller.
 */
#include "ui/symbol.h"

#include <string_view>

namespace varneth {

namespace {

struct Named {
    Symbol symbol;
    std::string_view name;
};

// Row i must hold Symbol(i). A new enumerator needs its row at the same position, or the
// static_assert below stops the build.
constexpr Named kNames[] = {
    {Symbol::app, "app"},
    {Symbol::arrowDownCircle, "arrow.down.circle"},
    {Symbol::arrowDownCircleFill, "arrow.down.circle.fill"},
    {Symbol::arrowRight, "arrow.right"},
    {Symbol::arrowTriangle2CirclepathCircleFill, "arrow.triangle.2.circlepath.circle.fill"},
    {Symbol::arrowUpCircleFill, "arrow.up.circle.fill"},
    {Symbol::chartLineUptrendXyaxisCircleFill, "chart.line.uptrend.xyaxis.circle.fill"},
    {Symbol::checkmarkCircleFill, "checkmark.circle.fill"},
    {Symbol::checkmarkShieldFill, "checkmark.shield.fill"},
    {Symbol::chevronDown, "chevron.down"},
    {Symbol::chevronRight, "chevron.right"},
    {Symbol::clockArrowCirclepath, "clock.arrow.circlepath"},
    {Symbol::doc, "doc"},
    {Symbol::docOnDocFill, "doc.on.doc.fill"},
    {Symbol::docRichtext, "doc.richtext"},
    {Symbol::docText, "doc.text"},
    {Symbol::docZipper, "doc.zipper"},
    {Symbol::exclamationmarkShieldFill, "exclamationmark.shield.fill"},
    {Symbol::exclamationmarkTriangleFill, "exclamationmark.triangle.fill"},
    {Symbol::eyeTrianglebadgeExclamationmark, "eye.trianglebadge.exclamationmark"},
    {Symbol::figureHiking, "figure.hiking"},
    {Symbol::film, "film"},
    {Symbol::flagFill, "flag.fill"},
    {Symbol::folderBadgePlus, "folder.badge.plus"},
    {Symbol::folderFill, "folder.fill"},
    {Symbol::gearshape, "gearshape"},
    {Symbol::house, "house"},
    {Symbol::infoCircle, "info.circle"},
    {Symbol::line3HorizontalDecreaseCircle, "line.3.horizontal.decrease.circle"},
    {Symbol::lockFill, "lock.fill"},
    {Symbol::lockShieldFill, "lock.shield.fill"},
    {Symbol::mapFill, "map.fill"},
    {Symbol::menubarDockRectangle, "menubar.dock.rectangle"},
    {Symbol::minusCircleFill, "minus.circle.fill"},
    {Symbol::pencil, "pencil"},
    {Symbol::photo, "photo"},
    {Symbol::plusCircleFill, "plus.circle.fill"},
    {Symbol::questionmarkCircle, "questionmark.circle"},
    {Symbol::scrollFill, "scroll.fill"},
    {Symbol::shieldLefthalfFilled, "shield.lefthalf.filled"},
    {Symbol::shippingbox, "shippingbox"},
    {Symbol::shippingboxFill, "shippingbox.fill"},
    {Symbol::sparkles, "sparkles"},
    {Symbol::squareGrid2x2, "square.grid.2x2"},
    {Symbol::sterlingsignCircleFill, "sterlingsign.circle.fill"},
    {Symbol::trash, "trash"},
    {Symbol::tray2Fill, "tray.2.fill"},
    {Symbol::trayAndArrowDownFill, "tray.and.arrow.down.fill"},
    {Symbol::waveform, "waveform"},
};

// Compares each row with Symbol(i), then requires the row count to equal kSymbolCount, so a
// misplaced row fails and so does a missing one. For example, dropping the film row moves flagFill
// to index 21, where Symbol(21) is film, and the check fails.
constexpr bool inDeclarationOrder() {
    for (std::size_t i = 0; i < std::size(kNames); ++i)
        if (kNames[i].symbol != Symbol(i)) return false;
    return std::size(kNames) == kSymbolCount;
}
static_assert(inDeclarationOrder(), "every symbol has its name, in declaration order");

}  // namespace

// A direct index is valid because of the static_assert above. The names are ASCII, so Latin-1
// conversion keeps them as written.
QString symbolName(Symbol symbol) {
    const std::string_view name = kNames[std::size_t(symbol)].name;
    return QString::fromLatin1(name.data(), qsizetype(name.size()));
}

const std::array<Symbol, kSymbolCount>& allSymbols() {
    // Built on the first call from the values 0 to kSymbolCount - 1. Every later call returns the
    // same array.
    static const std::array<Symbol, kSymbolCount> all = [] {
        std::array<Symbol, kSymbolCount> symbols{};
        for (std::size_t i = 0; i < kSymbolCount; ++i) symbols[i] = Symbol(i);
        return symbols;
    }();
    return all;
}

}  // namespace varneth
