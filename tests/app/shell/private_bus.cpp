/*
 * Starts a private dbus-daemon, reads the bus address it prints on stdout, and hands out named
 * connections to it. If the daemon is missing, fails to start or prints nothing within ten
 * seconds, the address stays empty.
 */
#include "private_bus.h"

#include <QStandardPaths>

namespace varneth::test {

PrivateBus::PrivateBus() {
    const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
    if (program.isEmpty()) return;
    daemon_.start(program, {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!daemon_.waitForStarted(10000)) return;
    // The daemon prints its address once it listens.
    while (!daemon_.canReadLine()) {
        if (!daemon_.waitForReadyRead(10000)) return;
    }
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
}

PrivateBus::~PrivateBus() {
    // Connections are dropped before the daemon stops.
    for (const QString& name : names_) QDBusConnection::disconnectFromBus(name);
    if (daemon_.state() != QProcess::NotRunning) {
        daemon_.terminate();
        // Kill only if SIGTERM gets no exit within five seconds; the next wait collects the killed
        // process.
        if (!daemon_.waitForFinished(5000)) daemon_.kill();
        daemon_.waitForFinished(5000);
    }
}

QDBusConnection PrivateBus::connect(const QString& name) {
    // Recorded so the destructor can disconnect each name.
    names_ << name;
    return QDBusConnection::connectToBus(address_, name);
}

}  // namespace varneth::test
