/*
 * Tracks whether a tray host exists: it counts as available when the StatusNotifierWatcher name is
 * registered on the bus or when the probe says yes. Bus signals update watcherPresent_, and an
 * optional timer reruns the probe. recheck() emits availableChanged only when the combined answer
 * flips.
 */
#include "platform/tray_presence.h"

#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QDBusServiceWatcher>
#include <QSystemTrayIcon>
#include <QTimer>

namespace varneth {

TrayPresence::TrayPresence(const QDBusConnection& bus, std::function<bool()> probe, int pollMilliseconds,
                           QObject* parent)
    : QObject(parent), bus_(bus), probe_(std::move(probe)) {
    // An empty probe falls back to Qt's own tray check.
    if (!probe_) probe_ = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    const QString service = QString::fromLatin1(watcherService);
    // On a disconnected bus no watcher is made and watcherPresent_ stays false, so the probe alone
    // decides.
    if (bus_.isConnected()) {
        watcher_ = new QDBusServiceWatcher(service, bus_,
                                           QDBusServiceWatcher::WatchForRegistration |
                                               QDBusServiceWatcher::WatchForUnregistration,
                                           this);
        connect(watcher_, &QDBusServiceWatcher::serviceRegistered, this, [this] {
            watcherPresent_ = true;
            recheck();
        });
        connect(watcher_, &QDBusServiceWatcher::serviceUnregistered, this, [this] {
            watcherPresent_ = false;
            recheck();
        });
        // The watcher reports only changes, so the current registration is asked for once here.
        watcherPresent_ = watcherRegistered();
    }
    if (pollMilliseconds > 0) {
        poll_ = new QTimer(this);
        poll_->setInterval(pollMilliseconds);
        connect(poll_, &QTimer::timeout, this, &TrayPresence::recheck);
        poll_->start();
    }
    // Set directly without emitting, since nothing can be connected yet.
    available_ = watcherPresent_ || probe_();
}

bool TrayPresence::watcherRegistered() const {
    const QDBusConnectionInterface* names = bus_.interface();
    if (!names) return false;
    const QDBusReply<bool> reply = names->isServiceRegistered(QString::fromLatin1(watcherService));
    // An invalid reply, with no answer from the bus, counts as not registered.
    return reply.isValid() && reply.value();
}

void TrayPresence::recheck() {
    const bool now = watcherPresent_ || probe_();
    if (now == available_) return;
    available_ = now;
    Q_EMIT availableChanged(now);
}

}  // namespace varneth
