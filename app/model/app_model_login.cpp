// Launch at login: the login-item service is the only record of it.

#include "model/app_model.h"
#include "model/login_item_service.h"
#include "model/system_log.h"

namespace varneth {

void AppModel::setLaunchAtLogin(bool enabled) {
    assertGuiThread();
    auto failure = enabled ? platform_.loginItems->registerLoginItem() : platform_.loginItems->unregisterLoginItem();
    if (failure) {
        // Only the log hears of it. The field is written back unchanged so a
        // switch the user flipped reads it again and springs back.
        platform_.systemLog->write(std::string("Tessik: failed to ") + (enabled ? "register" : "unregister") +
                                   " launch-at-login: " + *failure);
        setLaunchAtLoginField(launchAtLogin_);
        return;
    }
    setLaunchAtLoginField(enabled);
}

}  // namespace varneth
