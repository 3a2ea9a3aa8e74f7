// fake_notifications LOG: owns org.freedesktop.Notifications on the session
// bus and appends one line per notification to LOG: the id, the summary, the
// body and the actions, separated by tabs (newlines in the body as "\n").
// A journey presses a button by sending the ActionInvoked signal itself.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QFile>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

#include <cstdio>

class Notifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    explicit Notifications(QString log) : log_(std::move(log)) {}

public Q_SLOTS:
    uint Notify(const QString&, uint replacesId, const QString&, const QString& summary, const QString& body,
                const QStringList& actions, const QVariantMap&, int) {
        const uint id = replacesId != 0 ? replacesId : ++lastId_;
        QFile file(log_);
        if (file.open(QIODevice::Append | QIODevice::Text)) {
            QString flatBody = body;
            flatBody.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
            file.write((QString::number(id) + QLatin1Char('\t') + summary + QLatin1Char('\t') + flatBody +
                        QLatin1Char('\t') + actions.join(QLatin1Char(',')) + QLatin1Char('\n'))
                           .toUtf8());
        }
        return id;
    }
    void CloseNotification(uint) {}
    QStringList GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body")}; }

private:
    QString log_;
    uint lastId_ = 0;
};

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: fake_notifications LOG\n");
        return 2;
    }
    Notifications service(QString::fromLocal8Bit(argv[1]));
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service,
                            QDBusConnection::ExportAllSlots) ||
        !bus.registerService(QStringLiteral("org.freedesktop.Notifications"))) {
        std::fprintf(stderr, "fake_notifications: the name is taken or there is no session bus\n");
        return 1;
    }
    return application.exec();
}

#include "fake_notifications.moc"
