#include "StopRequest.h"

#include <QMetaObject>
#include <QPointer>

#include <windows.h>

// The console's control handler runs on a thread of its own: it only hands
// the stop to the event loop.
namespace StopRequest {

namespace {

QPointer<QObject> target;
std::function<void()> handler;

BOOL WINAPI onControl(DWORD type)
{
    if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT && type != CTRL_CLOSE_EVENT)
        return FALSE;
    if (QObject *t = target.data())
        QMetaObject::invokeMethod(t, [] { if (handler) handler(); }, Qt::QueuedConnection);
    return TRUE;
}

} // namespace

void install(QObject *context, std::function<void()> onStop)
{
    uninstall();
    target = context;
    handler = std::move(onStop);
    SetConsoleCtrlHandler(onControl, TRUE);
}

void uninstall()
{
    if (!target && !handler)
        return;
    SetConsoleCtrlHandler(onControl, FALSE);
    target = nullptr;
    handler = nullptr;
}

namespace {

void (*directStop)(void *) = nullptr;
void *directArg = nullptr;

BOOL WINAPI onDirectControl(DWORD type)
{
    if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT && type != CTRL_CLOSE_EVENT)
        return FALSE;
    if (directStop)
        directStop(directArg);
    return TRUE;
}

} // namespace

void installDirect(void (*onStop)(void *), void *arg)
{
    uninstallDirect();
    directStop = onStop;
    directArg = arg;
    SetConsoleCtrlHandler(onDirectControl, TRUE);
}

void uninstallDirect()
{
    if (!directStop)
        return;
    SetConsoleCtrlHandler(onDirectControl, FALSE);
    directStop = nullptr;
    directArg = nullptr;
}

} // namespace StopRequest
