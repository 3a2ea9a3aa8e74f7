#include "platform/quit_deadline.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace varneth {

namespace {

int gSignalPipe[2] = {-1, -1};
unsigned gGraceSeconds = 3;

// alarm() and _exit() are safe in a signal handler, and the alarm fires even
// when the GUI thread itself is the one that is stuck.
// Armed once: a later signal or the loop's end keeps the time already running.
void arm() {
    const unsigned left = ::alarm(0);
    ::alarm(left != 0 ? left : gGraceSeconds);
}

void onTerminationSignal(int) {
    const int saved = errno;
    arm();
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(gSignalPipe[1], &byte, 1);
    errno = saved;
}

void onDeadline(int) {
    static const char line[] = "Varneth: quit without waiting for work that did not end in time\n";
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line, sizeof line - 1);
    ::_exit(0);
}

}  // namespace

void QuitDeadline::install(QCoreApplication& application, unsigned graceSeconds) {
    gGraceSeconds = graceSeconds;
    struct sigaction deadline {};
    deadline.sa_handler = onDeadline;
    sigemptyset(&deadline.sa_mask);
    ::sigaction(SIGALRM, &deadline, nullptr);

    QObject::connect(&application, &QCoreApplication::aboutToQuit, &application, [] { arm(); });

    if (::pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier = new QSocketNotifier(gSignalPipe[0], QSocketNotifier::Read, &application);
    QObject::connect(notifier, &QSocketNotifier::activated, &application, [] {
        char buffer[16];
        while (::read(gSignalPipe[0], buffer, sizeof buffer) > 0) {
        }
        QCoreApplication::quit();
    });
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

}  // namespace varneth
