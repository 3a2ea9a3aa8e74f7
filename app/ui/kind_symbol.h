#pragma once

#include "scan/file_kind.h"
#include "ui/symbol.h"

namespace varneth {

// Our own symbol for a kind of file, the same wherever a kind is shown
// (heavy items, the organise sheet, browse rows without a theme icon).
Symbol kindSymbol(tessik::FileKind kind);

}  // namespace varneth
