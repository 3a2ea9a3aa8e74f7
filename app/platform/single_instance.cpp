#include "platform/single_instance.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace varneth {

namespace {

// The whole protocol is one request line from a new start and one reply line from the primary; any
// other line gets no reply, and the connection is closed.
const QByteArray kShowRequest = "show\n";
const QByteArray kShowReply = "ok\n";
// sun_path holds 108 bytes with its terminating zero.
constexpr int kMaxSocketPath = 100;

}  // namespace

// Hashes the lock file's path into a 16-hex-digit tag, so the socket name follows the data folder;
// the first candidate whose local 8-bit path fits kMaxSocketPath is chosen.
SingleInstance::Paths SingleInstance::pathsFor(const QString& dataFolder) {
    Paths paths;
    paths.lockFile = QDir(dataFolder).filePath(QStringLiteral("instance.lock"));
    const QString tag = QString::fromLatin1(
        QCryptographicHash::hash(paths.lockFile.toUtf8(), QCryptographicHash::Sha256).toHex().left(16));
    const QString name = QStringLiteral("varneth-%1.socket").arg(tag);
    QStringList candidates;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // $XDG_RUNTIME_DIR is used only when it names a writable folder; otherwise the candidates
    // start beside the lock.
    if (!runtime.isEmpty() && QFileInfo(runtime).isDir() && QFileInfo(runtime).isWritable())
        candidates << QDir(runtime).filePath(name);
    candidates << QDir(dataFolder).filePath(QStringLiteral("instance.socket"));
    // The uid keeps different users' sockets apart in the shared temporary folder, and the tag
    // keeps two data folders of one user apart.
    candidates << QDir(QDir::tempPath()).filePath(QStringLiteral("varneth-%1-%2.socket").arg(::getuid()).arg(tag));
    for (const QString& candidate : candidates) {
        // Example: a 120-byte runtime path is skipped in favour of the next candidate.
        if (candidate.toLocal8Bit().size() <= kMaxSocketPath) {
            paths.serverName = candidate;
            break;
        }
    }
    // When no candidate fits, the temporary-folder one is used regardless of its length.
    if (paths.serverName.isEmpty()) paths.serverName = candidates.last();
    return paths;
}

SingleInstance::SingleInstance(Paths paths, QObject* parent) : QObject(parent), paths_(std::move(paths)) {}

SingleInstance::~SingleInstance() {
    if (server_) server_->close();
    if (lockFd_ >= 0) ::close(lockFd_);  // releases the flock
}

// Opens the lock file once and keeps the descriptor across retries, so later calls only repeat the
// flock. It returns true when the lock is taken. It returns false with *unusable set when the file
// cannot be opened, is not a regular file of this user, or flock fails for a reason other than
// contention. It returns false with *unusable clear when another process holds the lock or the
// call was interrupted, so the caller can ask that process or retry.
bool SingleInstance::tryLock(const QString& lockFile, bool* unusable) {
    *unusable = false;
    const QByteArray path = QFile::encodeName(lockFile);
    if (lockFd_ < 0) {
        // Close-on-exec: a program we start must never inherit (and keep) the
        // lock. Never waiting on what stands there, and taking only a file of ours.
        lockFd_ = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
        if (lockFd_ < 0) {
            std::fprintf(stderr, "Varneth: cannot open the instance lock %s: %s\n", path.constData(),
                         std::strerror(errno));
            *unusable = true;
            return false;
        }
        struct stat st {};
        // O_NOFOLLOW refuses a link, but a folder or another user's file would still open; fstat
        // on the descriptor checks what was actually opened.
        if (::fstat(lockFd_, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
            std::fprintf(stderr, "Varneth: the instance lock %s is not a file of this user\n", path.constData());
            releaseLock();
            *unusable = true;
            return false;
        }
    }
    // With LOCK_NB, a held lock returns at once with EWOULDBLOCK instead of blocking past
    // start()'s deadline.
    if (::flock(lockFd_, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) {
        std::fprintf(stderr, "Varneth: cannot lock %s: %s\n", path.constData(), std::strerror(errno));
        releaseLock();
        *unusable = true;
    }
    return false;
}

void SingleInstance::releaseLock() {
    if (lockFd_ >= 0) ::close(lockFd_);
    lockFd_ = -1;
}

// Makes a fresh server on each call; on failure it is deleted and server_ returns to null, so a
// later call starts clean. UserAccessOption limits the socket to this user.
bool SingleInstance::listen(bool replaceLeftover, bool* taken) {
    if (taken) *taken = false;
    server_ = new QLocalServer(this);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // Under the lock, a socket file at our name was left by a dead instance.
    if (replaceLeftover) QLocalServer::removeServer(paths_.serverName);
    if (!server_->listen(paths_.serverName)) {
        if (taken) *taken = server_->serverError() == QAbstractSocket::AddressInUseError;
        // The error is printed unless the caller asked about address-in-use and that is what
        // happened.
        if (!taken || !*taken)
            std::fprintf(stderr, "Varneth: cannot listen on %s: %s\n", QFile::encodeName(paths_.serverName).constData(),
                         server_->errorString().toLocal8Bit().constData());
        delete server_;
        server_ = nullptr;
        return false;
    }
    // Each connection is served on this object's thread. Only an exact "show\n" line gets "ok\n"
    // and the signal; every client is then disconnected and deleted once disconnected.
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* client = server_->nextPendingConnection()) {
            connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
            connect(client, &QLocalSocket::readyRead, this, [this, client] {
                if (!client->canReadLine()) {
                    // A peer that never sends a line is dropped rather than kept forever.
                    if (client->bytesAvailable() > 64) client->abort();
                    return;
                }
                const QByteArray line = client->readLine(64);
                if (line == kShowRequest) {
                    client->write(kShowReply);
                    client->flush();
                    Q_EMIT showRequested();
                }
                client->disconnectFromServer();
            });
        }
    });
    return true;
}

// A name already in use is probed with a connect of up to 200 ms. A connection, or any error other
// than ConnectionRefused, returns false. A refused connect means a dead socket file, which
// listen(true) removes and replaces. Any listen failure other than address-in-use returns true,
// with no server.
bool SingleInstance::listenUnlessAnswered() {
    bool taken = false;
    if (listen(false, &taken) || !taken) return true;
    // Someone listens there, or a dead instance left its socket file.
    QLocalSocket probe;
    probe.connectToServer(paths_.serverName);
    if (probe.waitForConnected(200) || probe.error() != QLocalSocket::ConnectionRefusedError) return false;
    listen(true, nullptr);
    return true;
}

SingleInstance::Role SingleInstance::start(int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    // remaining() never drops below 1 ms, so even after the deadline an ask gets one short try
    // instead of a zero wait.
    auto remaining = [&] { return static_cast<int>(std::max<qint64>(deadline.remainingTime(), 1)); };
    // The lock in the data folder, else one beside the socket.
    const QString lockFiles[] = {paths_.lockFile, paths_.serverName + QStringLiteral(".lock")};
    for (const QString& lockFile : lockFiles) {
        // Compares addresses, so standIn is true only on the second pass.
        const bool standIn = &lockFile != &lockFiles[0];
        for (;;) {
            bool unusable = false;
            if (tryLock(lockFile, &unusable)) {
                // Under the data folder's lock, a socket file at our name was
                // left by a dead instance; under the stand-in, an instance that
                // holds the other lock may still be listening there.
                if (!standIn) {
                    listen(true, nullptr);
                    return Role::primary;
                }
                if (listenUnlessAnswered()) return Role::primary;
                releaseLock();
            } else if (unusable) {
                break;
            }
            if (askRunningInstanceToShow(paths_.serverName, remaining())) return Role::handedOver;
            if (deadline.hasExpired()) return Role::failed;
            QThread::msleep(50);
        }
    }
    // No lock can be used: only the socket can tell that Varneth already runs.
    for (;;) {
        // Each ask is capped at one second, so a socket that accepts but never replies still
        // leaves time for the listen check and later tries.
        if (askRunningInstanceToShow(paths_.serverName, std::min(remaining(), 1000))) return Role::handedOver;
        if (listenUnlessAnswered()) {
            std::fprintf(stderr, "Varneth: starting without an instance lock; the socket alone keeps a second start out\n");
            unguarded_ = true;
            return Role::primary;
        }
        if (deadline.hasExpired()) return Role::failed;
        QThread::msleep(50);
    }
}

// All waits share one deadline, so connect, write and reply together take at most timeoutMs. The
// reply is gathered until a newline. A timeout, more than 64 bytes without a newline, or any line
// other than "ok\n" means no hand-over.
bool askRunningInstanceToShow(const QString& serverName, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(static_cast<int>(deadline.remainingTime()))) return false;
    socket.write(kShowRequest);
    if (!socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime()))) return false;
    QByteArray reply;
    while (!reply.contains('\n')) {
        if (!socket.waitForReadyRead(static_cast<int>(std::max<qint64>(deadline.remainingTime(), 0)))) return false;
        reply += socket.readAll();
        if (reply.size() > 64) return false;
    }
    return reply == kShowReply;
}

}  // namespace varneth
