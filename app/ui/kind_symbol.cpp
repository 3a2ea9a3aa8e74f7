#include "ui/kind_symbol.h"

namespace varneth {

QString kindSymbol(tessik::FileKind kind) {
    switch (kind) {
    case tessik::FileKind::screenshot:
    case tessik::FileKind::image: return QStringLiteral("photo");  // symbol
    case tessik::FileKind::video: return QStringLiteral("film");  // symbol
    case tessik::FileKind::audio: return QStringLiteral("waveform");  // symbol
    case tessik::FileKind::pdf: return QStringLiteral("doc.richtext");  // symbol
    case tessik::FileKind::archive: return QStringLiteral("doc.zipper");  // symbol
    case tessik::FileKind::installer: return QStringLiteral("shippingbox");  // symbol
    case tessik::FileKind::document: return QStringLiteral("doc.text");  // symbol
    case tessik::FileKind::application: return QStringLiteral("app");  // symbol
    case tessik::FileKind::folder: return QStringLiteral("folder.fill");  // symbol
    case tessik::FileKind::other: break;
    }
    return QStringLiteral("doc");  // symbol
}

}  // namespace varneth
