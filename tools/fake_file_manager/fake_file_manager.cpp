// fake_file_manager LOG: owns org.freedesktop.FileManager1 on the session bus
// and appends one line per ShowItems call to LOG: the item URIs, separated by
// tabs. Nothing is shown.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QFile>
#include <QObject>
#include <QStringList>

#include <cstdio>

// Each public slot becomes a method of the interface named above once main registers the object
// with ExportAllSlots. All three log their URIs the same way and ignore the second string, so a
// log line does not tell which method was called.
class FileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    explicit FileManager(QString log) : log_(std::move(log)) {}

public Q_SLOTS:
    void ShowItems(const QStringList& uris, const QString&) { record(uris); }
    void ShowFolders(const QStringList& uris, const QString&) { record(uris); }
    void ShowItemProperties(const QStringList& uris, const QString&) { record(uris); }

private:
    // The log is opened afresh in append mode on each call, so lines accumulate across calls. If
    // it cannot be opened, the call is dropped silently and the caller still gets its reply. URIs
    // a and b give the line "a<TAB>b".
    void record(const QStringList& uris) {
        QFile file(log_);
        if (file.open(QIODevice::Append | QIODevice::Text)) file.write((uris.join(QLatin1Char('\t')) + QLatin1Char('\n')).toUtf8());
    }

    QString log_;
};

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: fake_file_manager LOG\n");
        return 2;
    }
    FileManager service(QString::fromLocal8Bit(argv[1]));
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The object is exported before the name is claimed. Either failure exits with 1, which is
    // kept apart from the usage error's 2.
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &service,
                            QDBusConnection::ExportAllSlots) ||
        !bus.registerService(QStringLiteral("org.freedesktop.FileManager1"))) {
        std::fprintf(stderr, "fake_file_manager: the name is taken or there is no session bus\n");
        return 1;
    }
    return application.exec();
}

#include "fake_file_manager.moc"
