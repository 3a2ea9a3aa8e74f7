#include "platform/dbus_revealer.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QStringList>
#include <QUrl>

namespace varneth {

namespace {

void openParentFolder(const QString& path) {
    QUrl item = QUrl::fromLocalFile(path);
    QDesktopServices::openUrl(item.adjusted(QUrl::RemoveFilename | QUrl::StripTrailingSlash));
}

}  // namespace

void DBusRevealer::reveal(const std::vector<tessik::FileUrl>& items) {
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
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openParentFolder(first);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << uris << QString();
    // Asynchronous: a file manager being started must not hold the window.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, first] {
        if (QDBusPendingReply<>(*watcher).isError()) openParentFolder(first);
        watcher->deleteLater();
    });
}

}  // namespace varneth
