/*
 * Builds the shield colours for a look by reading the palette, whose first twelve entries are the
 * tinctures in tincture order.
 */
#include "ui/shield_colours.h"

#include "ui/look.h"

namespace varneth {

// Only sand's position and the count of twelve are checked at compile time; the order of the other
// entries is assumed.
static_assert(int(PaletteColor::sand) == int(tessik::RealmIdentity::Tincture::sand) &&
                  tessik::RealmIdentity::Tincture::count == 12,
              "the palette lists the tinctures first, in their case order");

ShieldColours shieldColours(const Look& look) {
    ShieldColours colours;
    // The first twelve palette colours are the tinctures in their case order.
    for (size_t i = 0; i < colours.tinctures.size(); ++i) colours.tinctures[i] = look.color(PaletteColor(int(i)));
    colours.ink = look.color(PaletteColor::ink);
    colours.cardSurface = look.color(PaletteColor::cardSurface);
    return colours;
}

ShieldColours currentShieldColours() { return shieldColours(currentLook()); }

}  // namespace varneth
