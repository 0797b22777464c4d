#pragma once
#include <QObject>
#include <functional>

// Ctrl+C (and on POSIX systems SIGTERM) asks a command-line mode to stop:
// onStop then runs on context's thread, from its event loop, so that the
// mode can end cleanly and print its summary. One at a time; uninstall()
// gives the signals back to the system.
namespace StopRequest {

void install(QObject *context, std::function<void()> onStop);
void uninstall();

// For a mode that works on without an event loop (a replay): onStop(arg)
// runs from the signal itself, so it may only set an atomic flag (as
// CaptureReader::stop does). Given back by uninstallDirect().
void installDirect(void (*onStop)(void *), void *arg);
void uninstallDirect();

} // namespace StopRequest
