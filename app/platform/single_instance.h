#pragma once

#include <QObject>
#include <QString>

class QLocalServer;

namespace varneth {

// One Varneth per user data folder. The first process holds an exclusive
// flock on a lock file in the data folder and listens on a local socket; a
// later start asks it over that socket to show its window and then exits.
// The kernel drops the flock when its holder dies, so a crashed instance
// never blocks the next start; a socket file it left behind is replaced.
// When that lock file cannot be used (a folder or a link in its place, no
// data folder), a lock beside the socket stands in; when neither can be used,
// the socket alone decides: a start that finds an instance answering hands
// over, and only a start that finds nobody listening runs, unguarded.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    struct Paths {
        QString lockFile;    // held for the life of the primary instance
        QString serverName;  // full path of the local socket
    };
    // The lock in the data folder; the socket in $XDG_RUNTIME_DIR, else beside
    // the lock, else in the temporary folder, named after the lock's path so
    // that two data folders (two HOMEs) never share one.
    static Paths pathsFor(const QString& dataFolder);

    enum class Role {
        primary,     // this process runs Varneth
        handedOver,  // a running instance was asked to show its window
        failed,      // another instance holds the lock but did not answer
    };

    explicit SingleInstance(Paths paths, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Takes the lock (and starts listening), or hands over to the holder.
    // Tries again until `timeoutMs` passes, so an instance that is still
    // starting or just quitting is waited for.
    Role start(int timeoutMs = 5000);
    // Whether this primary runs without any lock (the socket alone guards it).
    bool unguarded() const { return unguarded_; }

    // Whether a show request arrived over the socket: emitted on this
    // object's thread.
Q_SIGNALS:
    void showRequested();

private:
    bool tryLock(const QString& lockFile, bool* unusable);
    void releaseLock();
    // False when it cannot; `taken` (when given) tells whether another socket holds the name.
    bool listen(bool replaceLeftover, bool* taken);
    // Listens unless an instance is listening already; a socket file nobody
    // listens on is replaced. False while another instance listens.
    bool listenUnlessAnswered();

    Paths paths_;
    int lockFd_ = -1;
    bool unguarded_ = false;
    QLocalServer* server_ = nullptr;
};

// Asks the instance listening at `serverName` to show its window; true once
// it confirmed. Blocking; usable from any thread.
bool askRunningInstanceToShow(const QString& serverName, int timeoutMs);

}  // namespace varneth
