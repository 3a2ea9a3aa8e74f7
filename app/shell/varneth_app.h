#pragma once

#include <QObject>
#include <QPointer>

#include <memory>

#include "model/shell_actions.h"

class QApplication;

namespace varneth {

struct SceneContext;

class AppModel;
class DesktopNotifier;
class DialogPresenter;
class MainWindow;
class PortalAppearance;
class PreferencesStore;
class SettingsWindow;
class ThemeController;
class TrayIcon;
class TrayPresence;

// The running application: the one model (made before any window), the look,
// the main window, the settings window and the tray, all over that model.
// Without a system tray, closing the last window quits; with one, Varneth
// stays in the tray.
class VarnethApp : public QObject, public ShellActions {
    Q_OBJECT
public:
    struct Options {
        // Make the tray icon when the desktop has a tray (off for tools that
        // render windows on their own).
        bool useTray = true;
        // Tells whether a tray host is there now and when that changes; none:
        // one watching the session bus is made.
        TrayPresence* trayPresence = nullptr;
        // Where outcomes go when no window shows them; none: the session bus's
        // notification service.
        DesktopNotifier* notifier = nullptr;
    };

    // The model and the system appearance (none: light) must outlive this
    // object; the windows and the tray it makes are gone when it is.
    VarnethApp(QApplication& application, std::shared_ptr<PreferencesStore> preferences, AppModel& model,
               PortalAppearance* appearance, Options options);
    VarnethApp(QApplication& application, std::shared_ptr<PreferencesStore> preferences, AppModel& model,
               PortalAppearance* appearance);
    ~VarnethApp() override;

    AppModel& model() const { return model_; }
    ThemeController& theme() const { return *theme_; }
    TrayIcon* tray() const { return tray_.get(); }
    MainWindow* mainWindow() const;
    SettingsWindow* settingsWindow() const;

    void openMainWindow() override;
    void openSettings() override;
    void quit() override;
    bool hasTray() const override { return tray_ != nullptr; }
    void outcomeAwaited() override;

    // The first window at start-up: none when the start at login finds a tray
    // to keep watch from, else the main window.
    void showAtStart(bool atLogin);

private:
    // The tray host came or went: the icon follows it, and so does whether
    // closing the last window quits.
    void trayAvailabilityChanged(bool available);
    bool anyWindowShown() const;
    // The awaited outcome has arrived: a window shows it in its banner, else
    // a notification says it.
    void reportOutcome();

    QApplication& application_;
    std::shared_ptr<PreferencesStore> preferences_;
    AppModel& model_;
    std::unique_ptr<ThemeController> theme_;
    std::unique_ptr<DialogPresenter> dialogs_;
    std::unique_ptr<SceneContext> context_;
    std::unique_ptr<TrayPresence> ownTrayPresence_;
    TrayPresence* trayPresence_ = nullptr;
    std::unique_ptr<TrayIcon> tray_;
    QPointer<MainWindow> mainWindow_;
    QPointer<SettingsWindow> settingsWindow_;
    bool started_ = false;  // the first window (or the tray alone) was shown
    std::unique_ptr<DesktopNotifier> ownNotifier_;
    DesktopNotifier* notifier_ = nullptr;
    bool awaitingOutcome_ = false;
    bool outcomeQueued_ = false;
};

// The whole start of the program after the QApplication exists: the one
// instance check (a second start hands over and returns 0), the system log's
// name, preferences, model, look, windows and tray; then the event loop.
// Returns the exit code.
int runVarneth(QApplication& application);

}  // namespace varneth
