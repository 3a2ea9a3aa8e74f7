#pragma once

#include "model/shell_actions.h"

namespace varneth::test {

// Counts what the screens ask of the shell.
class RecordingShellActions final : public varneth::ShellActions {
public:
    void openMainWindow() override { ++mainWindowOpened; }
    void openSettings() override { ++settingsOpened; }
    void quit() override { ++quitRequested; }

    int mainWindowOpened = 0;
    int settingsOpened = 0;
    int quitRequested = 0;
};

}  // namespace varneth::test
