#pragma once

#include <memory>

namespace tessik {
class OwnerQueue;
}

namespace varneth {

class Clock;
class Executor;
class FolderPicker;
class Haptics;
class LoginItemService;
class RealmWatcherFactory;
class RepeatingTimerFactory;
class Revealer;
class SystemLog;

// Every seam of the system the model reaches through. Production passes
// system(); tests pass fakes, with completed() for the members they leave
// empty. The model refuses a platform with an empty member.
struct Platform {
    std::shared_ptr<Executor> executor;
    // Where the looks at whether granted folders open run: each on a thread
    // of its own in production, so a share that stopped answering holds up
    // its own look and no other work. The executor itself when empty.
    std::shared_ptr<Executor> looks;
    // Runs jobs on the GUI thread in posting order (the browse session's results).
    std::shared_ptr<tessik::OwnerQueue> mainQueue;
    std::shared_ptr<Clock> clock;
    std::shared_ptr<RepeatingTimerFactory> timers;
    std::shared_ptr<Haptics> haptics;
    std::shared_ptr<SystemLog> systemLog;
    std::shared_ptr<FolderPicker> folderPicker;
    std::shared_ptr<LoginItemService> loginItems;
    std::shared_ptr<RealmWatcherFactory> watchers;
    // Shows an item in the file manager (the screens' "Reveal").
    std::shared_ptr<Revealer> revealer;

    // The Linux implementations: a thread pool, the Qt event loop, the wall
    // clock, QTimer, no haptics, syslog, QFileDialog, the login item, inotify,
    // the file manager over D-Bus.
    // Call on the GUI thread, with a QCoreApplication.
    static Platform system();
    // Fills every empty member with the system's own (defined with the Linux
    // implementations, which the model itself does not link).
    Platform completed() const;
};

}  // namespace varneth
