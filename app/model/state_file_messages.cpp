/*
 * Builds the sentences that tell the user about the application's own state files. unread() writes
 * one sentence per unreadable file, with reasonFor() turning a POSIX code into plain words and any
 * other error into its own description, then adds one closing sentence, singular or plural.
 */
#include "model/state_file_messages.h"

#include <cerrno>
#include <cstring>

#include <QStringList>

namespace varneth {

namespace {

// EINVAL, EISDIR, ENOLINK and EBADMSG get a meaning of their own here rather than the system's
// wording; any other POSIX code falls back to strerror in the local encoding.
QString reasonFor(const tessik::FsError& error) {
    if (error.domain() == tessik::FsError::posixDomain) {
        switch (error.code()) {
            case EINVAL: return QStringLiteral("it is not a regular file");
            case EISDIR: return QStringLiteral("it is a folder");
            case ENOLINK: return QStringLiteral("it is a link to nothing");
            case EBADMSG: return QStringLiteral("it is a link to a file Varneth cannot read as its own");
            case EACCES:
            case EPERM: return QStringLiteral("permission denied");
            case EFBIG: return QStringLiteral("it is too large");
            default: return QString::fromLocal8Bit(std::strerror(error.code()));
        }
    }
    return QString::fromStdString(error.description());
}

}  // namespace

std::optional<QString> StateFileMessages::unread(const std::vector<tessik::FsError>& problems) {
    if (problems.empty()) return std::nullopt;
    QStringList sentences;
    for (const tessik::FsError& problem : problems)
        sentences << QStringLiteral("Varneth could not read %1 (%2).")
                         .arg(QString::fromStdString(problem.path()), reasonFor(problem));
    // With two problems this gives two "could not read" sentences, then the plural closing, all
    // joined by single spaces.
    sentences << (problems.size() == 1
                      ? QStringLiteral("It was left as it is, and nothing is saved over it until Varneth starts again.")
                      : QStringLiteral("They were left as they are, and nothing is saved over them until Varneth starts again."));
    return sentences.join(QLatin1Char(' '));
}

QString StateFileMessages::settingNotSaved(const QString& reason) {
    return QStringLiteral("Varneth could not save that setting (%1). Nothing was changed.").arg(reason);
}

}  // namespace varneth
