#pragma once

#include <QString>

#include "scan/file_kind.h"

namespace varneth {

// Our own symbol for a kind of file, the same wherever a kind is shown
// (heavy items, the organise sheet, browse rows without a theme icon).
QString kindSymbol(tessik::FileKind kind);

}  // namespace varneth
