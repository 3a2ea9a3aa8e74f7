#pragma once

class QCoreApplication;

namespace varneth {

// Quitting never waits forever. SIGTERM, SIGINT and SIGHUP end the event
// loop like any other quit; and from the moment a quit begins (a signal, or
// the event loop ending for any reason: the last window closed, Quit in the
// tray, Ctrl+Q) the process has `graceSeconds` to finish its teardown. Work
// stuck where no stop request reaches it (a hung network mount, a named pipe,
// a dying disk) is then left behind: the process exits with status 0. Every
// file is written atomically, so nothing is left half-written.
namespace QuitDeadline {

// Call once, on the GUI thread, before the event loop starts.
void install(QCoreApplication& application, unsigned graceSeconds = 3);

}  // namespace QuitDeadline

}  // namespace varneth
