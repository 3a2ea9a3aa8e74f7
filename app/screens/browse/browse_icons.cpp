#include "screens/browse/browse_icons.h"

#include <QHash>
#include <QMimeDatabase>

#include "screens/patrol/symbol_label.h"

namespace varneth::BrowseIcons {

QString fallbackSymbol(tessik::FileKind kind, bool isDirectory) {
    if (isDirectory) return QStringLiteral("folder.fill");  // symbol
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

QIcon icon(const tessik::FileEntry& entry) {
    static QHash<QString, QIcon> cache;
    static const QMimeDatabase database;
    const QString extension =
        entry.isDirectory ? QString() : QString::fromStdString(entry.id.pathExtension()).toLower();
    const QString key = (entry.isDirectory ? QStringLiteral("/") : QStringLiteral(".")) + extension +
                        QLatin1Char(':') + QString::number(int(entry.kind));
    if (auto it = cache.constFind(key); it != cache.constEnd()) return *it;
    QIcon found;
    if (entry.isDirectory) {
        found = QIcon::fromTheme(QStringLiteral("folder"));
    } else if (!extension.isEmpty()) {
        const QMimeType type = database.mimeTypeForFile(QStringLiteral("x.") + extension, QMimeDatabase::MatchExtension);
        if (type.isValid() && !type.isDefault()) {
            found = QIcon::fromTheme(type.iconName());
            if (found.isNull()) found = QIcon::fromTheme(type.genericIconName());
        }
    }
    if (found.isNull()) found = SymbolImage::icon(fallbackSymbol(entry.kind, entry.isDirectory));
    cache.insert(key, found);
    return found;
}

}  // namespace varneth::BrowseIcons
