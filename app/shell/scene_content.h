#pragma once

#include "screens/common/scene_context.h"

class QWidget;

namespace varneth {

// The root views of the two windows. The window frames (title, size, menu,
// backdrop) belong to the shell; the screens put their root views here.
QWidget* makeMainWindowContent(const SceneContext& context, QWidget* parent);
QWidget* makeSettingsContent(const SceneContext& context, QWidget* parent);

}  // namespace varneth
