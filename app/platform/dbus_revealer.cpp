#include "platform/dbus_revealer.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QStringList>
#include <QUrl>

namespace varneth {

DBusRevealer::DBusRevealer(QDBusConnection bus, OpenFolder openFolder)
    : bus_(std::move(bus)), openFolder_(std::move(openFolder)) {
    if (!openFolder_) openFolder_ = [](const QUrl& folder) { return QDesktopServices::openUrl(folder); };
}

void DBusRevealer::reveal(const std::vector<tessik::FileUrl>& items, Failed failed) {
    if (items.empty()) return;
    // A folder URL ends in "/"; the file manager selects the folder itself.
    QStringList uris;
    QString first;
    for (const tessik::FileUrl& item : items) {
        QString path = QString::fromStdString(item.path());
        while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
        if (first.isEmpty()) first = path;
        uris << QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
    }
    // The folder holding the first item, in whatever opens folders; a handler
    // that could not even be started shows nothing, and the caller is told.
    auto openParentFolder = [openFolder = openFolder_, first, failed = std::move(failed)] {
        const QUrl folder = QUrl::fromLocalFile(first).adjusted(QUrl::RemoveFilename | QUrl::StripTrailingSlash);
        if (!openFolder(folder) && failed) failed();
    };
    if (!bus_.isConnected()) {
        openParentFolder();
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << uris << QString();
    // Asynchronous: a file manager being started must not hold the window.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [watcher, openParentFolder = std::move(openParentFolder)] {
                         if (QDBusPendingReply<>(*watcher).isError()) openParentFolder();
                         watcher->deleteLater();
                     });
}

}  // namespace varneth
