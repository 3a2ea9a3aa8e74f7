// Launch at login. STUB: not built yet.

#include "model/app_model.h"

namespace varneth {

void AppModel::setLaunchAtLogin(bool) {}  // STUB

}  // namespace varneth
