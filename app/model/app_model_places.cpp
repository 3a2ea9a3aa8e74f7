// Places: where the Desktop is, and whether it is granted.

#include <QDir>
#include <QStandardPaths>

#include "foundation/file_url.h"
#include "model/app_model.h"
#include "model/detail/fields.h"
#include "model/realm_reachability.h"

namespace varneth {

std::optional<tessik::FileUrl> AppModel::desktopURL() {
    const QString location = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (location.isEmpty()) return std::nullopt;
    const tessik::FileUrl desktop =
        tessik::FileUrl::fromPath(QDir::cleanPath(location).toStdString(), true).standardized();
    const QString home = QDir::homePath();
    if (!home.isEmpty() && tessik::FileUrl::fromPath(home.toStdString()).standardized().samePath(desktop))
        return std::nullopt;
    return desktop;
}

std::optional<tessik::FileUrl> AppModel::grantedDesktopURL() const {
    const auto& desktop = fields_->realmReachability.desktop;
    if (!desktop || !desktop->opens) return std::nullopt;
    return desktop->url;
}

}  // namespace varneth
