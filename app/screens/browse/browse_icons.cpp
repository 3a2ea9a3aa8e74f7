/*
 * Picks each browse row's icon. Folders use the theme's "folder" icon, and files use the theme
 * icon for the MIME type matched from their extension alone, with a generic icon name as a second
 * try. When the theme gives nothing, the code falls back to this program's own symbol for the
 * kind. Results are cached by key, so each extension and kind is looked up only once.
 */
#include "screens/browse/browse_icons.h"

#include <QHash>
#include <QMimeDatabase>

#include "ui/kind_symbol.h"
#include "ui/symbol_label.h"

namespace varneth::BrowseIcons {

Symbol fallbackSymbol(tessik::FileKind kind, bool isDirectory) {
    if (isDirectory) return Symbol::folderFill;
    return kindSymbol(kind);
}

QIcon icon(const tessik::FileEntry& entry) {
    // These are function-local statics shared by every call, and entries are never removed from
    // the cache.
    static QHash<QString, QIcon> cache;
    static const QMimeDatabase database;
    const QString extension =
        entry.isDirectory ? QString() : QString::fromStdString(entry.id.pathExtension()).toLower();
    // For example ".pdf:" or "/:" followed by the kind's number; the kind is part of the key
    // because the fallback symbol depends on it.
    const QString key = (entry.isDirectory ? QStringLiteral("/") : QStringLiteral(".")) + extension +
                        QLatin1Char(':') + QString::number(int(entry.kind));
    if (auto it = cache.constFind(key); it != cache.constEnd()) return *it;
    QIcon found;
    if (entry.isDirectory) {
        found = QIcon::fromTheme(QStringLiteral("folder"));
    } else if (!extension.isEmpty()) {
        // A made-up name with MatchExtension matches on the suffix alone, so no file is opened.
        const QMimeType type = database.mimeTypeForFile(QStringLiteral("x.") + extension, QMimeDatabase::MatchExtension);
        if (type.isValid() && !type.isDefault()) {
            found = QIcon::fromTheme(type.iconName());
            if (found.isNull()) found = QIcon::fromTheme(type.genericIconName());
        }
    }
    // This also covers a directory when the theme has no folder icon.
    if (found.isNull()) found = SymbolImage::icon(fallbackSymbol(entry.kind, entry.isDirectory));
    cache.insert(key, found);
    return found;
}

}  // namespace varneth::BrowseIcons
