#pragma once

#include <QIcon>
#include <QString>

#include "scan/file_entry.h"
#include "ui/symbol.h"

namespace varneth {

// The small icon beside an item's name: the desktop icon theme's icon for the
// item's MIME type (by its name, never by reading it), else one of our own
// symbols for its kind. Kept per type, so a long folder asks the theme once
// per extension.
namespace BrowseIcons {
QIcon icon(const tessik::FileEntry& entry);
// Our own symbol for a kind, used when the icon theme has nothing.
Symbol fallbackSymbol(tessik::FileKind kind, bool isDirectory);
}  // namespace BrowseIcons

}  // namespace varneth
