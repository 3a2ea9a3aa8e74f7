#pragma once

#include <QRect>
#include <QWidget>

#include <optional>

#include "ui/symbol.h"

class QLabel;
class QVBoxLayout;

namespace varneth {

class AppModel;
class KobbinButton;
class ShellActions;
class WrappedLabel;
struct TrayPanelState;

// Where the panel opens: centred under the anchor (the tray icon, or the
// point clicked when the tray does not say where its icon is), above it when
// there is no room below, always inside the available screen area.
QPoint trayPanelPosition(const QRect& anchor, const QSize& panel, const QRect& available);

// What the tray panel's and the tray menu's commands do.
class TrayCommands {
public:
    TrayCommands(AppModel& model, ShellActions& shell) : model_(model), shell_(shell) {}
    void patrolAll();
    void patrolNow();
    // Stops the patrol and a run of "Patrol all realms" as the patrol page's
    // Stop does, without its haptic.
    void stopPatrol();
    // A granted Desktop is stashed at once (no confirmation, whatever Review
    // Only says); otherwise the main window comes forward and asks for it.
    void tidyDesktop();
    void openVarneth();
    void openSettings();
    void quit();

private:
    AppModel& model_;
    ShellActions& shell_;
};

// The panel the tray icon opens: a 280-wide frameless window on paper with
// the mascot and the active realm's status, the patrol commands and
// progress, the Desktop tidy, and the commands to open the window, open the
// settings and quit. It shows the one model and follows it live.
class TrayPanel : public QWidget {
    Q_OBJECT
public:
    // The frame and the shadow stand out more than a card's on a page: the
    // panel lies over other applications' windows, not over our paper.
    static constexpr double kFrameOpacity = 0.42;
    static constexpr double kShadowOpacity = 0.28;
    static constexpr int kWidth = 280;

    TrayPanel(AppModel& model, ShellActions& shell, QWidget* parent = nullptr);

    // Re-reads the model (texts, which items show, which are enabled).
    void refresh();
    // Re-colours everything for the current look.
    void applyLook();
    // Shows the panel at trayPanelPosition(anchor, ...) and brings it forward.
    void popUp(const QRect& anchor);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    KobbinButton* addButton(const QString& objectName, const QString& title, std::optional<Symbol> symbol);

    AppModel& model_;
    TrayCommands commands_;
    QVBoxLayout* layout_;
    QLabel* title_;
    QLabel* status_;
    KobbinButton* patrolAll_;
    KobbinButton* patrolNow_;
    WrappedLabel* progress_;
    KobbinButton* stop_;
    KobbinButton* tidy_;
    KobbinButton* open_;
    KobbinButton* settings_;
    QWidget* divider_;
    KobbinButton* quit_;
};

}  // namespace varneth
