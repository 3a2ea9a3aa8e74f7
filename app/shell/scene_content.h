#pragma once

class QWidget;

namespace varneth {

class AppModel;
class DialogPresenter;
class ShellActions;
class ThemeController;

// What every window's content is made with: the one model, the shell's
// commands, the look and the dialogs.
struct SceneContext {
    AppModel& model;
    ShellActions& shell;
    ThemeController& theme;
    DialogPresenter& dialogs;
};

// The root views of the two windows. The window frames (title, size, menu,
// backdrop) belong to the shell; the screens put their root views here.
QWidget* makeMainWindowContent(const SceneContext& context, QWidget* parent);
QWidget* makeSettingsContent(const SceneContext& context, QWidget* parent);

}  // namespace varneth
