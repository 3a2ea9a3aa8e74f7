#include "platform/dbus_revealer.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QUrl>

namespace varneth {

namespace {

void openParentFolder(const QString& path) {
    QUrl item = QUrl::fromLocalFile(path);
    QDesktopServices::openUrl(item.adjusted(QUrl::RemoveFilename | QUrl::StripTrailingSlash));
}

}  // namespace

void DBusRevealer::reveal(const tessik::FileUrl& item) {
    // A folder URL ends in "/"; the file manager selects the folder itself.
    QString path = QString::fromStdString(item.path());
    while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openParentFolder(path);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
    // Asynchronous: a file manager being started must not hold the window.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), QCoreApplication::instance());
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, path] {
        if (QDBusPendingReply<>(*watcher).isError()) openParentFolder(path);
        watcher->deleteLater();
    });
}

}  // namespace varneth
