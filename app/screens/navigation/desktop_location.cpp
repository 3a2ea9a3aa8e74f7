/*
 * Finds the desktop folder from the platform's writable Desktop location, cleaned and
 * standardized. It gives nullopt when that location is empty, or when it is the same path as the
 * home folder.
 */
#include "screens/navigation/desktop_location.h"

#include <QDir>
#include <QStandardPaths>

namespace varneth {

std::optional<tessik::FileUrl> modelDesktopURL() {
    const QString location = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (location.isEmpty()) return std::nullopt;
    const tessik::FileUrl desktop =
        tessik::FileUrl::fromPath(QDir::cleanPath(location).toStdString(), true).standardized();
    const QString home = QDir::homePath();
    if (!home.isEmpty() && tessik::FileUrl::fromPath(home.toStdString()).standardized().samePath(desktop))
        return std::nullopt;
    return desktop;
}

}  // namespace varneth
