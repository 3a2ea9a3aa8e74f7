/*
 * Builds each window's root view: the sweep view with the standard pages, or the settings view.
 */
#include "shell/scene_content.h"

#include "screens/settings/settings_view.h"
#include "shell/sweep_view.h"

namespace varneth {

QWidget* makeMainWindowContent(const SceneContext& context, QWidget* parent) {
    return new SweepView(context, PageFactories::standard(), parent);
}

QWidget* makeSettingsContent(const SceneContext& context, QWidget* parent) {
    return new SettingsView(context, parent);
}

}  // namespace varneth
