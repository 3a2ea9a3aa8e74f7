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
    // Whether the desktop shows Varneth's tray icon now, so closing the main
    // window leaves it keeping watch; without one, closing the window quits.
    virtual bool hasTray() const { return true; }
    // A command from the tray started work whose outcome the user is to hear
    // of where they are, a notification when no window shows it.
    virtual void outcomeAwaited() {}
};

}  // namespace varneth
