// Places: where the Desktop is, whether it is granted, and showing items in
// the file manager.

#include <QDir>
#include <QPointer>
#include <QStandardPaths>

#include "foundation/file_url.h"
#include "model/app_model.h"
#include "model/counted_text.h"
#include "model/detail/fields.h"
#include "model/realm_reachability.h"
#include "model/revealer.h"

namespace varneth {

// Gives nothing when the platform reports no Desktop location, or when that location is the home
// folder itself; otherwise the cleaned, standardized directory URL.
std::optional<tessik::FileUrl> AppModel::desktopURL() {
    const QString location = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (location.isEmpty()) return std::nullopt;
    const tessik::FileUrl desktop =
        tessik::FileUrl::fromPath(QDir::cleanPath(location).toStdString(), true).standardized();
    const QString home = QDir::homePath();
    // Both sides are standardized before samePath compares them, so a Desktop setting that points
    // at the home folder counts as having no Desktop.
    if (!home.isEmpty() && tessik::FileUrl::fromPath(home.toStdString()).standardized().samePath(desktop))
        return std::nullopt;
    return desktop;
}

std::optional<tessik::FileUrl> AppModel::grantedDesktopURL() const {
    const auto& desktop = fields_->realmReachability.desktop;
    // A Desktop that reachability knows of but that does not open gives nothing, just like an
    // unknown one.
    if (!desktop || !desktop->opens) return std::nullopt;
    return desktop->url;
}

void AppModel::reveal(const std::vector<tessik::FileUrl>& items) {
    assertGuiThread();
    if (items.empty() || !platform_.revealer) return;
    // One item is named by its last path component; several are only counted, as countedText(3,
    // "item", "items") does for three.
    const QString what = items.size() == 1
                             ? QString::fromStdString(items.front().standardized().lastPathComponent())
                             : countedText(int64_t(items.size()), QStringLiteral("item"), QStringLiteral("items"));
    // The desktop may answer after the model is gone.
    platform_.revealer->reveal(items, [model = QPointer<AppModel>(this), what] {
        // QPointer reads null once the model is destroyed, so a late failure is dropped instead of
        // touching a dead model.
        if (model)
            model->setErrorMessage(QStringLiteral("Varneth could not show %1 in a file manager.").arg(what));
    });
}

}  // namespace varneth
