#include "StopRequest.h"

#include <QPointer>
#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

// A signal handler may do next to nothing: it writes a byte into a pipe,
// and the event loop reads it.
namespace StopRequest {

namespace {

int pipeFds[2] = {-1, -1};
QPointer<QSocketNotifier> notifier;
std::function<void()> handler;
struct sigaction oldInt, oldTerm;

void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(pipeFds[1], &c, 1);
}

} // namespace

void install(QObject *context, std::function<void()> onStop)
{
    uninstall();
    if (::pipe(pipeFds) != 0)
        return;
    for (int fd : pipeFds)
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    handler = std::move(onStop);
    notifier = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, context);
    QObject::connect(notifier, &QSocketNotifier::activated, context, [] {
        char buf[16];
        while (::read(pipeFds[0], buf, sizeof buf) > 0) {
        }
        if (handler)
            handler();
    });
    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &sa, &oldInt);
    ::sigaction(SIGTERM, &sa, &oldTerm);
}

void uninstall()
{
    if (pipeFds[0] < 0)
        return;
    ::sigaction(SIGINT, &oldInt, nullptr);
    ::sigaction(SIGTERM, &oldTerm, nullptr);
    delete notifier;
    handler = nullptr;
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    pipeFds[0] = pipeFds[1] = -1;
}

namespace {

void (*directStop)(void *) = nullptr;
void *directArg = nullptr;
bool directInstalled = false;
struct sigaction directOldInt, directOldTerm;

void onDirectSignal(int)
{
    if (directStop)
        directStop(directArg);
}

} // namespace

void installDirect(void (*onStop)(void *), void *arg)
{
    uninstallDirect();
    directStop = onStop;
    directArg = arg;
    struct sigaction sa = {};
    sa.sa_handler = onDirectSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &sa, &directOldInt);
    ::sigaction(SIGTERM, &sa, &directOldTerm);
    directInstalled = true;
}

void uninstallDirect()
{
    if (!directInstalled)
        return;
    ::sigaction(SIGINT, &directOldInt, nullptr);
    ::sigaction(SIGTERM, &directOldTerm, nullptr);
    directStop = nullptr;
    directArg = nullptr;
    directInstalled = false;
}

} // namespace StopRequest
