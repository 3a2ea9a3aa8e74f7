/*
 * Connects a system tray icon to the tray panel and to a context menu. Both read the model through
 * TrayPanelPresenter and act through TrayCommands. A click toggles the panel. The menu is cleared
 * and refilled from the model each time it is about to show, so its texts and enabled states match
 * the moment it opens. The QSystemTrayIcon is a child of this object; the menu, panel and commands
 * have no parent and are deleted by the destructor.
 */
#include "shell/tray_icon.h"

#include <QCursor>
#include <QFile>
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

#include "model/app_model.h"
#include "shell/tray_panel.h"
#include "shell/tray_panel_presenter.h"
#include "ui/symbol_label.h"
#include "ui/theme_controller.h"

namespace varneth {

namespace {

QIcon trayIconImage() {
    // The application icon: the shield with one half filled.
    const QString path = QStringLiteral(":/varneth/icons/varneth.svg");
    // The bundled resource comes first; the theme's "varneth" icon is used only when the resource
    // is absent.
    if (QFile::exists(path)) return QIcon(path);
    return QIcon::fromTheme(QStringLiteral("varneth"));
}

// Qt reads "&" in action texts as a shortcut marker.
QString actionText(QString text) { return text.replace(QLatin1Char('&'), QStringLiteral("&&")); }

}  // namespace

// The menu and the panel are created without a parent, so the panel is its own top-level window.
// All three objects made with new here are freed in the destructor.
TrayIcon::TrayIcon(AppModel& model, ShellActions& shell, ThemeController& theme, QObject* parent)
    : QObject(parent),
      model_(model),
      icon_(new QSystemTrayIcon(trayIconImage(), this)),
      menu_(new QMenu),
      panel_(new TrayPanel(model, shell)),
      commands_(new TrayCommands(model, shell)) {
    icon_->setToolTip(QStringLiteral("Varneth"));
    menu_->setObjectName(QStringLiteral("tray.menu"));
    icon_->setContextMenu(menu_);
    connect(menu_, &QMenu::aboutToShow, this, &TrayIcon::rebuildMenu);
    connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Other activation reasons, such as a context click, do nothing here; the context menu
        // covers that case.
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) togglePanel();
    });
    // The menu is not recoloured here; only the panel repaints itself for a new look.
    connect(&theme, &ThemeController::changed, panel_, &TrayPanel::applyLook);
    // Filled once now, so the menu has items before its first aboutToShow.
    rebuildMenu();
}

TrayIcon::~TrayIcon() {
    // Hidden first, while the menu it points at still exists.
    icon_->hide();
    delete panel_;
    delete menu_;
    delete commands_;
}

bool TrayIcon::isAvailable() { return QSystemTrayIcon::isSystemTrayAvailable(); }

void TrayIcon::show() { icon_->show(); }

void TrayIcon::togglePanel() {
    if (panel_->isVisible()) {
        panel_->hide();
        return;
    }
    // The tray host may give an empty or invalid geometry for the icon.
    QRect anchor = icon_->geometry();
    // A StatusNotifierItem host does not say where the icon is; the click does.
    if (!anchor.isValid() || anchor.isEmpty()) anchor = QRect(QCursor::pos(), QSize(1, 1));
    panel_->popUp(anchor);
}

void TrayIcon::rebuildMenu() {
    // Clearing drops the previous actions together with their connections to the commands, so
    // nothing is connected twice.
    menu_->clear();
    const TrayPanelState state = TrayPanelPresenter::present(model_);
    // Each item escapes its title and returns the action, so the caller can still set whether it
    // is enabled.
    auto add = [this](const QString& title, std::optional<Symbol> symbol, auto slot) {
        QAction* action = menu_->addAction(actionText(title));
        // Untinted: the symbol follows the menu's text colour, disabled included.
        if (symbol) action->setIcon(SymbolImage::icon(*symbol));
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    // The status line is a disabled action: it reads as text, not as a command.
    QAction* status = menu_->addAction(actionText(state.statusLine));
    status->setEnabled(false);
    menu_->addSeparator();
    // The menu shows the same items as the panel under the same presenter flags. The progress line
    // is another disabled text item.
    if (state.showsPatrolAll) {
        const SymbolLabel label = makeSymbolLabel(TrayTexts::patrolAll, TrayTexts::hikingSymbol);
        add(label.title, label.symbol, [this] { commands_->patrolAll(); })->setEnabled(state.patrolAllEnabled);
    }
    if (state.showsPatrolGroup) {
        add(state.patrolButtonTitle, TrayTexts::hikingSymbol, [this] { commands_->patrolNow(); })
            ->setEnabled(state.patrolButtonEnabled);
        if (state.progressText) menu_->addAction(actionText(*state.progressText))->setEnabled(false);
        if (state.showsStop) add(TrayTexts::stopPatrol, std::nullopt, [this] { commands_->stopPatrol(); });
    }
    const SymbolLabel tidy = makeSymbolLabel(TrayTexts::tidyDesktop, TrayTexts::tidySymbol);
    // Tidy, open, settings and quit are in every menu, whatever the model's state.
    add(tidy.title, tidy.symbol, [this] { commands_->tidyDesktop(); });
    add(TrayTexts::openVarneth, std::nullopt, [this] { commands_->openVarneth(); });
    add(TrayTexts::settings, std::nullopt, [this] { commands_->openSettings(); });
    menu_->addSeparator();
    add(TrayTexts::quit, std::nullopt, [this] { commands_->quit(); });
}

}  // namespace varneth
