#pragma once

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

}  // namespace varneth
