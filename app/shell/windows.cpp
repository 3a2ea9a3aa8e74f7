#include "shell/windows.h"

#include <QAction>
#include <QEvent>
#include <QMenuBar>
#include <QPainter>
#include <QShortcut>
#include <QVBoxLayout>

#include "model/app_model.h"
#include "model/grant_flow.h"
#include "model/shell_actions.h"
#include "screens/patrol/status_banners.h"
#include "screens/settings/settings_view.h"
#include "shell/scene_content.h"
#include "ui/focus_order.h"
#include "ui/look.h"
#include "ui/paper_backdrop.h"
#include "ui/theme_controller.h"

namespace varneth {

namespace {

// One quit key for every window.
QKeySequence quitKeys() { return QKeySequence(Qt::CTRL | Qt::Key_Q); }

}  // namespace

MainWindow::MainWindow(const SceneContext& context, QWidget* parent) : QMainWindow(parent), model_(context.model) {
    setObjectName(QStringLiteral("main"));
    setWindowTitle(QStringLiteral("Varneth"));
    setMinimumSize(kMinimumSize);
    resize(kDefaultSize);

    QMenu* menu = menuBar()->addMenu(QStringLiteral("&Varneth"));
    QAction* settings = menu->addAction(QStringLiteral("Settings\u2026"));
    settings->setObjectName(QStringLiteral("main.settingsAction"));
    settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    settings->setMenuRole(QAction::PreferencesRole);
    ShellActions* shell = &context.shell;
    connect(settings, &QAction::triggered, this, [shell] { shell->openSettings(); });
    menu->addSeparator();
    // Closes the window as its title bar's button does; the tray keeps watch.
    QAction* close = menu->addAction(QStringLiteral("Close Window"));
    close->setObjectName(QStringLiteral("main.closeAction"));
    // Ctrl+W everywhere, and whatever else the desktop calls closing a window.
    QList<QKeySequence> closeKeys{QKeySequence(Qt::CTRL | Qt::Key_W)};
    for (const QKeySequence& keys : QKeySequence::keyBindings(QKeySequence::Close))
        if (!closeKeys.contains(keys)) closeKeys.append(keys);
    close->setShortcuts(closeKeys);
    connect(close, &QAction::triggered, this, &QWidget::close);
    QAction* quit = menu->addAction(QStringLiteral("Quit Varneth"));
    quit->setObjectName(QStringLiteral("main.quitAction"));
    quit->setShortcut(quitKeys());
    quit->setMenuRole(QAction::QuitRole);
    connect(quit, &QAction::triggered, this, [shell] { shell->quit(); });
    // Ctrl+Z presses the shown banner's put-back from wherever the keyboard
    // is: an action taken far down a page is undone without going back up to
    // the banner (a text field keeps Ctrl+Z for its own text).
    auto* undo = new QAction(QStringLiteral("Undo"), this);
    undo->setObjectName(QStringLiteral("main.undoAction"));
    undo->setShortcut(QKeySequence::Undo);
    addAction(undo);
    connect(undo, &QAction::triggered, this, [this] {
        for (StatusBanners* banners : findChildren<StatusBanners*>())
            if (banners->isVisible() && banners->putBack()) return;
    });

    auto* backdrop = new PaperBackdrop(this);
    backdrop->setObjectName(QStringLiteral("main.backdrop"));
    auto* layout = new QVBoxLayout(backdrop);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(makeMainWindowContent(context, backdrop));
    setCentralWidget(backdrop);
    connect(&context.theme, &ThemeController::changed, backdrop, qOverload<>(&QWidget::update));
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // A folder may have gone or come back (a drive ejected or plugged in, a
    // folder moved or restored) while the user was in another window; what
    // the screens say of the realms follows once the model has looked.
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) model_.grantFlow().lookAtFolders();
}

SettingsWindow::SettingsWindow(const SceneContext& context, QWidget* parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("settings"));
    setWindowTitle(QStringLiteral("Varneth Settings"));
    setFixedSize(kSize);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(makeSettingsContent(context, this));
    for (const QKeySequence& keys : {QKeySequence(QKeySequence::Close), QKeySequence(Qt::Key_Escape)}) {
        auto* shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, this, &QWidget::close);
    }
    // Quits from here as from the main window, without closing this first.
    auto* quit = new QShortcut(quitKeys(), this);
    ShellActions* shell = &context.shell;
    connect(quit, &QShortcut::activated, this, [shell] { shell->quit(); });
    connect(&context.theme, &ThemeController::changed, this, qOverload<>(&QWidget::update));
}

bool SettingsWindow::focusNextPrevChild(bool next) {
    return FocusOrder::move(this, next) || QWidget::focusNextPrevChild(next);
}

void SettingsWindow::refresh() {
    if (auto* view = findChild<SettingsView*>()) view->refresh();
}

void SettingsWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), currentLook().color(PaletteColor::paper));
}

}  // namespace varneth
