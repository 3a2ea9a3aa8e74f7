#pragma once

#include <QDBusConnection>

#include <memory>

#include "model/folder_picker.h"

namespace varneth {

// The desktop's own folder chooser, through the XDG desktop portal's
// org.freedesktop.portal.FileChooser. Where no portal answers the call, the
// request goes to `fallback` (and every later one too: a missing portal does
// not come back while Varneth runs).
class PortalFolderPicker final : public FolderPicker {
public:
    static constexpr const char* service = "org.freedesktop.portal.Desktop";
    static constexpr const char* path = "/org/freedesktop/portal/desktop";
    static constexpr const char* interface = "org.freedesktop.portal.FileChooser";

    PortalFolderPicker(const QDBusConnection& bus, std::shared_ptr<FolderPicker> fallback);
    void pickFolder(const FolderPickerRequest& request, Completion done) override;

private:
    QDBusConnection bus_;
    std::shared_ptr<FolderPicker> fallback_;
    std::shared_ptr<bool> portalMissing_ = std::make_shared<bool>(false);
};

// The picker Varneth uses: the portal's chooser, else Qt's native dialog; Qt's
// own widget dialog when VARNETH_FOLDER_PICKER=widget asks for it (scripted
// journeys drive that one).
std::shared_ptr<FolderPicker> makeDesktopFolderPicker();

}  // namespace varneth
