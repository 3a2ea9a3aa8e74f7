#pragma once

namespace varneth {

// What the tray panel and the menus ask of the application shell.
class ShellActions {
public:
    virtual ~ShellActions() = default;
    // Shows the main window (made again when it was closed) and brings it to the front.
    virtual void openMainWindow() = 0;
    // Shows the one settings window.
    virtual void openSettings() = 0;
    virtual void quit() = 0;
};

}  // namespace varneth
