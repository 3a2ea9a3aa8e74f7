#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>

namespace varneth::test {

// A session bus of our own (a dbus-daemon child process) for the life of the
// object, so tests can put fake desktop services on it.
class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    bool isRunning() const { return !address_.isEmpty(); }
    // A new connection to the bus under a name unique in this process.
    QDBusConnection connect(const QString& name);

private:
    QProcess daemon_;
    QString address_;
    QStringList names_;
};

}  // namespace varneth::test
