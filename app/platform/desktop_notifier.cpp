/*
 * Sends notices to the notification service and routes their button presses back to the caller's
 * callbacks. notify makes an asynchronous Notify call that passes lastId_ as the id to replace.
 * When the reply comes, it files the notice's action under the id the server returned.
 * ActionInvoked takes that action out and runs it; NotificationClosed drops it unrun.
 */
#include "platform/desktop_notifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace varneth {

namespace {

const QString interfaceName = QStringLiteral("org.freedesktop.Notifications");
const QString actionKey = QStringLiteral("default-action");
const QString buttonKey = QStringLiteral("put-back");

}  // namespace

DesktopNotifier::DesktopNotifier(const QDBusConnection& bus, QObject* parent) : QObject(parent), bus_(bus) {
    if (!bus_.isConnected()) return;
    // The empty service matches these signals from any sender; ids not in actions_ are ignored
    // later.
    bus_.connect(QString(), QString::fromLatin1(path), interfaceName, QStringLiteral("ActionInvoked"), this,
                 SLOT(onActionInvoked(uint, QString)));
    bus_.connect(QString(), QString::fromLatin1(path), interfaceName, QStringLiteral("NotificationClosed"), this,
                 SLOT(onClosed(uint, uint)));
}

void DesktopNotifier::notify(Notice notice) {
    if (!bus_.isConnected()) return;
    QStringList actions;
    // A button is offered only with both a label and a callback; onActionInvoked accepts its key
    // or actionKey.
    if (!notice.actionLabel.isEmpty() && notice.onAction) actions << buttonKey << notice.actionLabel;
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("varneth"));
    QDBusMessage call = QDBusMessage::createMethodCall(QString::fromLatin1(service), QString::fromLatin1(path),
                                                       interfaceName, QStringLiteral("Notify"));
    call << QStringLiteral("Varneth") << lastId_ << QStringLiteral("varneth") << notice.summary << notice.body << actions
         << hints << int(-1);
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, watcher, action = std::move(notice.onAction)] {
                watcher->deleteLater();
                const QDBusPendingReply<uint> reply = *watcher;
                // No notification service: the window's banner is all there is.
                if (reply.isError()) return;
                // The server replaces the previous notice, so its action is dropped before the new
                // id is recorded.
                actions_.erase(lastId_);
                lastId_ = reply.value();
                if (action) actions_[lastId_] = action;
            });
}

void DesktopNotifier::onActionInvoked(uint id, const QString& key) {
    if (key != buttonKey && key != actionKey) return;
    auto found = actions_.find(id);
    if (found == actions_.end()) return;
    // One press only: the notice is done with.
    std::function<void()> action = std::move(found->second);
    actions_.erase(found);
    if (action) action();
}

// A closed notice can no longer be pressed, so its action goes unrun.
void DesktopNotifier::onClosed(uint id, uint) { actions_.erase(id); }

}  // namespace varneth
