#pragma once

class QWidget;

namespace varneth {

class AppModel;
class ShellActions;
class ThemeController;

// What every window's content is made with: the one model, the shell's
// commands and the look.
struct SceneContext {
    AppModel& model;
    ShellActions& shell;
    ThemeController& theme;
};

// The root views of the two windows. The window frames (title, size, menu,
// backdrop) belong to the shell; the screens put their root views here.
QWidget* makeMainWindowContent(const SceneContext& context, QWidget* parent);
QWidget* makeSettingsContent(const SceneContext& context, QWidget* parent);

}  // namespace varneth
