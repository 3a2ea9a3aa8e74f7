/*
 * Maps each file kind to the app's symbol; screenshots share the image symbol, and other falls
 * back to the plain document symbol.
 */
#include "ui/kind_symbol.h"

namespace varneth {

Symbol kindSymbol(tessik::FileKind kind) {
    switch (kind) {
    case tessik::FileKind::screenshot:
    case tessik::FileKind::image: return Symbol::photo;
    case tessik::FileKind::video: return Symbol::film;
    case tessik::FileKind::audio: return Symbol::waveform;
    case tessik::FileKind::pdf: return Symbol::docRichtext;
    case tessik::FileKind::archive: return Symbol::docZipper;
    case tessik::FileKind::installer: return Symbol::shippingbox;
    case tessik::FileKind::document: return Symbol::docText;
    case tessik::FileKind::application: return Symbol::app;
    case tessik::FileKind::folder: return Symbol::folderFill;
    // other breaks out of the switch so it shares the fallback with any value no case names.
    case tessik::FileKind::other: break;
    }
    return Symbol::doc;
}

}  // namespace varneth
