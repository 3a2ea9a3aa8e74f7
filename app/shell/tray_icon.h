#pragma once

#include <QObject>
#include <QPointer>

class QMenu;
class QSystemTrayIcon;

namespace varneth {

class AppModel;
class ShellActions;
class ThemeController;
class TrayPanel;
class TrayCommands;

// The icon in the system tray (StatusNotifierItem on current desktops, the
// XEmbed tray elsewhere). A click opens the tray panel under the icon; its
// context menu offers the same commands as the panel.
class TrayIcon : public QObject {
    Q_OBJECT
public:
    TrayIcon(AppModel& model, ShellActions& shell, ThemeController& theme, QObject* parent = nullptr);
    ~TrayIcon() override;

    // Whether the desktop shows tray icons at all.
    static bool isAvailable();

    void show();
    TrayPanel* panel() const { return panel_; }
    QMenu* menu() const { return menu_; }
    // Shows or hides the panel as a click on the icon does.
    void togglePanel();
    // Fills the context menu from the model, as it is about to show.
    void rebuildMenu();

private:
    AppModel& model_;
    QSystemTrayIcon* icon_;
    QMenu* menu_;
    TrayPanel* panel_;
    TrayCommands* commands_;
};

}  // namespace varneth
