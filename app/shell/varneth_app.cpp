#include "shell/varneth_app.h"

#include <QApplication>
#include <QDir>
#include <QFuture>
#include <QIcon>
#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QtConcurrent/QtConcurrentRun>

#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdio>
#include <exception>

#include "actions/stash_operation.h"
#include "model/app_model.h"
#include "model/executor.h"
#include "model/file_actions.h"
#include "model/services.h"
#include "platform/appearance_portal.h"
#include "platform/desktop_notifier.h"
#include "platform/freedesktop_trash.h"
#include "platform/json_preferences_store.h"
#include "platform/qt_dialog_presenter.h"
#include "platform/quit_deadline.h"
#include "platform/single_instance.h"
#include "platform/syslog_system_log.h"
#include "platform/tray_presence.h"
#include "platform/xdg_autostart_login_item.h"
#include "shell/outcome_notice.h"
#include "shell/scene_content.h"
#include "shell/tray_icon.h"
#include "shell/widget_map.h"
#include "shell/window_placement.h"
#include "shell/windows.h"
#include "ui/app_fonts.h"
#include "ui/keyboard_context_menu.h"
#include "ui/keyboard_focus.h"
#include "ui/theme_controller.h"

namespace varneth {

VarnethApp::VarnethApp(QApplication& application, std::shared_ptr<PreferencesStore> preferences, AppModel& model,
                       PortalAppearance* appearance)
    : VarnethApp(application, std::move(preferences), model, appearance, Options{}) {}

VarnethApp::VarnethApp(QApplication& application, std::shared_ptr<PreferencesStore> preferences, AppModel& model,
                       PortalAppearance* system, Options options)
    : application_(application), preferences_(std::move(preferences)), model_(model) {
    theme_ = std::make_unique<ThemeController>(
        preferences_, [system] { return system ? system->current() : Appearance::light; });
    if (system) connect(system, &PortalAppearance::changed, theme_.get(), &ThemeController::systemAppearanceChanged);
    theme_->install(application_);
    application_.installEventFilter(new KeyboardContextMenu(this));
    application_.installEventFilter(new KeyboardFocus(this));
    dialogs_ = std::make_unique<QtDialogPresenter>();
    context_ = std::make_unique<SceneContext>(SceneContext{model_, *this, *theme_, *dialogs_});

    notifier_ = options.notifier;
    if (!notifier_) {
        ownNotifier_ = std::make_unique<DesktopNotifier>();
        notifier_ = ownNotifier_.get();
    }
    connect(&model_, &AppModel::fieldChanged, this, [this](AppModel::Field field) {
        using F = AppModel::Field;
        if (!awaitingOutcome_ || outcomeQueued_) return;
        if (field != F::lastActionMessage && field != F::errorMessage && field != F::lastStashOperation) return;
        // The model writes an outcome's fields one after the other: the
        // notice is made once they are all written.
        outcomeQueued_ = true;
        QMetaObject::invokeMethod(this, &VarnethApp::reportOutcome, Qt::QueuedConnection);
    });

    if (options.useTray) {
        trayPresence_ = options.trayPresence;
        if (!trayPresence_) {
            ownTrayPresence_ = std::make_unique<TrayPresence>();
            trayPresence_ = ownTrayPresence_.get();
        }
        connect(trayPresence_, &TrayPresence::availableChanged, this, &VarnethApp::trayAvailabilityChanged);
        trayAvailabilityChanged(trayPresence_->available());
    } else {
        application_.setQuitOnLastWindowClosed(true);
    }
}

void VarnethApp::trayAvailabilityChanged(bool available) {
    if (available && !tray_) {
        tray_ = std::make_unique<TrayIcon>(model_, *this, *theme_);
        tray_->show();
    } else if (!available && tray_) {
        tray_.reset();
    }
    // Without a tray there would be no way back to a closed window.
    application_.setQuitOnLastWindowClosed(!tray_);
    // Nothing would be left on screen to reach Varneth by: its window comes back.
    if (!tray_ && started_ && !anyWindowShown()) openMainWindow();
    if (settingsWindow_) settingsWindow_->refresh();
}

bool VarnethApp::anyWindowShown() const {
    auto shown = [](const QWidget* window) { return window && window->isVisible() && !window->isMinimized(); };
    return shown(mainWindow_.data()) || shown(settingsWindow_.data());
}

void VarnethApp::outcomeAwaited() { awaitingOutcome_ = true; }

namespace {

bool sameStash(const std::optional<tessik::StashOperation>& a, const std::optional<tessik::StashOperation>& b) {
    if (!a || !b) return !a && !b;
    return a->hoardFolder == b->hoardFolder && a->moved == b->moved;
}

}  // namespace

void VarnethApp::reportOutcome() {
    outcomeQueued_ = false;
    if (!awaitingOutcome_) return;
    // A window is there: its banner shows the outcome.
    if (anyWindowShown()) {
        awaitingOutcome_ = false;
        return;
    }
    const std::optional<OutcomeNotice> notice = OutcomeNotices::present(model_);
    // Work that has only cleared the old messages so far: its outcome is still to come.
    if (!notice) return;
    awaitingOutcome_ = false;
    DesktopNotifier::Notice sent{notice->summary, notice->body, {}, {}};
    if (notice->action == PatrolPresenter::BannerAction::undoStash) {
        sent.actionLabel = notice->actionLabel;
        QPointer<VarnethApp> self(this);
        sent.onAction = [self, record = model_.lastStashOperation()] {
            if (!self) return;
            // Only the tidy this notice told of is put back, and only while
            // its record is the one kept.
            if (!sameStash(self->model_.lastStashOperation(), record)) {
                self->notifier_->notify({QStringLiteral("Varneth"), OutcomeNotices::putBackGone(), {}, {}});
                return;
            }
            self->awaitingOutcome_ = true;
            self->model_.fileActions().undoLastStash();
        };
    }
    notifier_->notify(std::move(sent));
}

void VarnethApp::showAtStart(bool atLogin) {
    if (atLogin && tray_) {
        // Nothing is shown; the tray keeps watch. Started at login, that is
        // what the user asked for.
        started_ = true;
        return;
    }
    openMainWindow();
}

VarnethApp::~VarnethApp() {
    delete settingsWindow_.data();
    delete mainWindow_.data();
    tray_.reset();
}

MainWindow* VarnethApp::mainWindow() const { return mainWindow_.data(); }
SettingsWindow* VarnethApp::settingsWindow() const { return settingsWindow_.data(); }

void VarnethApp::openMainWindow() {
    started_ = true;
    if (!mainWindow_) {
        // Made afresh after it was closed: its content starts anew, the model lives on.
        mainWindow_ = new MainWindow(*context_);
        mainWindow_->setAttribute(Qt::WA_DeleteOnClose);
        // Sized for the screen it opens on: a small screen gets a window
        // that fits its free area, panels and docks left clear, with its
        // frame (title bar and borders) inside as well.
        const QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
        if (!screen) screen = QGuiApplication::primaryScreen();
        if (screen) {
            const QRect available = WindowPlacement::contentArea(screen->availableGeometry());
            mainWindow_->setMinimumSize(WindowPlacement::minimumWithin(MainWindow::kMinimumSize, available));
            mainWindow_->setGeometry(
                WindowPlacement::fitted(MainWindow::kDefaultSize, MainWindow::kMinimumSize, available));
        }
    }
    if (mainWindow_->isMinimized())
        mainWindow_->showNormal();
    else
        mainWindow_->show();
    mainWindow_->raise();
    mainWindow_->activateWindow();
}

void VarnethApp::openSettings() {
    if (!settingsWindow_) {
        settingsWindow_ = new SettingsWindow(*context_);
        settingsWindow_->setAttribute(Qt::WA_DeleteOnClose);
        // Over the main window it was opened from, not where the window
        // manager would drop a window of its own.
        if (mainWindow_ && mainWindow_->isVisible()) {
            const QScreen* screen = mainWindow_->screen();
            const QRect available = screen ? screen->availableGeometry() : QRect();
            const QRect frame = WindowPlacement::centredOver(
                settingsWindow_->size() + (mainWindow_->frameGeometry().size() - mainWindow_->size()),
                mainWindow_->frameGeometry(), available);
            settingsWindow_->move(frame.topLeft());
        }
    }
    settingsWindow_->show();
    settingsWindow_->raise();
    settingsWindow_->activateWindow();
}

void VarnethApp::quit() { QCoreApplication::quit(); }

namespace {

// The data folder, made private (0700) when it is missing, so the instance
// lock can live in it.
QString preparedDataFolder() {
    const QString folder = QString::fromStdString(AppModel::supportDirectory().path());
    if (!QDir().mkpath(folder)) return folder;
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    return folder;
}

}  // namespace

int runVarneth(QApplication& application) {
    // Listing the installed fonts is the slowest step of making the first
    // window: a worker does it while the rest is put together. The family is
    // kept in a static, whose first use on this thread waits for the worker.
    struct FontsInBackground {
        QFuture<void> listed = QtConcurrent::run([] { AppFonts::roundedFamily(); });
        ~FontsInBackground() { listed.waitForFinished(); }
    } fonts;
    QCoreApplication::setApplicationName(QStringLiteral("Varneth"));
    QGuiApplication::setDesktopFileName(QStringLiteral("varneth"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/varneth/icons/varneth.svg")));
    // "Tessik: " lines go to the journal under this name (journalctl -t Varneth).
    ::openlog("Varneth", LOG_PID, LOG_USER);

    SingleInstance instance(SingleInstance::pathsFor(preparedDataFolder()));
    switch (instance.start()) {
        case SingleInstance::Role::primary: break;
        case SingleInstance::Role::handedOver: return 0;
        case SingleInstance::Role::failed:
            std::fprintf(stderr, "Varneth is already running but did not answer; try again in a moment.\n");
            return 1;
    }
    // SIGTERM (logout, systemd), SIGINT and SIGHUP leave through the event
    // loop, so windows close and the model asks its work to stop; whatever
    // does not end in time is left behind.
    QuitDeadline::install(application);
    writeWidgetMapIfAsked(application);

    // Before the application palette is ours: the fallback reads the platform's.
    auto appearance = std::make_unique<PortalAppearance>();
    JsonPreferencesStore::Options preferencesOptions;
    preferencesOptions.log = std::make_shared<SyslogSystemLog>();
    auto preferences =
        std::make_shared<JsonPreferencesStore>(JsonPreferencesStore::defaultPath(), std::move(preferencesOptions));
    // The one model, before any window.
    // (Declared before the windows, so it outlives them; on the way out it
    // stops its work and waits for it before its services go.)
    AppModel model(Services{}, preferences, Platform::system());
    // Records a Trash action killed midway left without their item go (only
    // those), on the model's executor, which the model waits for at quit.
    model.platform().executor->post([] {
        try {
            tessik::platform::FreedesktopTrash::finishInterruptedActions(
                tessik::platform::FreedesktopTrash::homeTrashPath());
        } catch (const std::exception&) {
            // Every Trash action clears them for the Trash it uses as well.
        }
    });

    VarnethApp app(application, preferences, model, appearance.get());
    QObject::connect(&instance, &SingleInstance::showRequested, &app, &VarnethApp::openMainWindow);
    app.showAtStart(QCoreApplication::arguments().contains(QString::fromLatin1(XdgAutostartLoginItem::atLoginArgument)));
    return QApplication::exec();
}

}  // namespace varneth
