/*
 * Builds the desktop Platform. system() caps the core's parallel work at the processor count
 * clamped to 1 through 8, then completes an empty platform. completed() fills each service left
 * empty with its Linux implementation and keeps any service already set. The inotify watchers use
 * the platform's system log and main queue, so those two are filled first.
 */
#include <QThread>

#include <algorithm>

#include "foundation/parallel_work.h"
#include "model/app_model.h"
#include "model/main_thread.h"
#include "model/platform.h"
#include "platform/dbus_revealer.h"
#include "platform/inotify_realm_watcher_factory.h"
#include "platform/portal_folder_picker.h"
#include "platform/qt_repeating_timer.h"
#include "platform/silent_haptics.h"
#include "platform/syslog_system_log.h"
#include "platform/system_clock.h"
#include "platform/thread_pool_executor.h"
#include "platform/user_dirs.h"
#include "platform/xdg_autostart_login_item.h"

namespace varneth {

namespace {

// Folders whose changes are our own doing or not the realm's: our data
// folder and the home Trash.
std::vector<std::string> watcherIgnoredPrefixes() {
    std::vector<std::string> prefixes{AppModel::supportDirectory().path()};
    // With no known data home, only the support folder is ignored.
    if (std::string data = tessik::UserDirs::dataHome(); !data.empty())
        prefixes.push_back(tessik::PathText::join(data, "Trash"));
    return prefixes;
}

}  // namespace

Platform Platform::system() {
    // The core's parallel work (walks, listings, parses) shares the machine with the executor's pool.
    tessik::ParallelWork::setLimit(unsigned(std::clamp(QThread::idealThreadCount(), 1, 8)));
    return Platform{}.completed();
}

Platform Platform::completed() const {
    Platform platform = *this;
    if (!platform.executor) {
        platform.executor = std::make_shared<ThreadPoolExecutor>();
        // Without an executor, looks get their own pool of lookThreads threads, where every
        // running job counts against the budget and the pool never grows past stalled jobs.
        if (!platform.looks) platform.looks = std::make_shared<ThreadPoolExecutor>(ThreadPoolExecutor::lookThreads,
                                                                 ThreadPoolExecutor::Stalled::count);
    }
    // A platform given an executor but no looks runs its looks on that executor.
    if (!platform.looks) platform.looks = platform.executor;
    if (!platform.mainQueue) platform.mainQueue = std::make_shared<MainThreadQueue>();
    if (!platform.clock) platform.clock = std::make_shared<SystemClock>();
    if (!platform.timers) platform.timers = std::make_shared<QtRepeatingTimerFactory>();
    if (!platform.haptics) platform.haptics = std::make_shared<SilentHaptics>();
    if (!platform.systemLog) platform.systemLog = std::make_shared<SyslogSystemLog>();
    if (!platform.folderPicker) platform.folderPicker = makeDesktopFolderPicker();
    if (!platform.loginItems)
        platform.loginItems = std::make_shared<XdgAutostartLoginItem>(XdgAutostartLoginItem::defaultEntryPath(),
                                                                      XdgAutostartLoginItem::currentProgram());
    // Placed after systemLog and mainQueue because it takes both.
    if (!platform.watchers)
        platform.watchers = std::make_shared<InotifyRealmWatcherFactory>(watcherIgnoredPrefixes(), platform.systemLog,
                                                                          platform.mainQueue);
    if (!platform.revealer) platform.revealer = std::make_shared<DBusRevealer>();
    return platform;
}

}  // namespace varneth
