#pragma once

#include "ui/shield_drawing.h"

namespace varneth {

struct Look;

// The palette's tinctures, ink and card surface for a look.
ShieldColours shieldColours(const Look& look);
// The same for the look the windows are drawn in now.
ShieldColours currentShieldColours();

}  // namespace varneth
