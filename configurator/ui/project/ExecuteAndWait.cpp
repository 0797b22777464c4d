#include "ExecuteAndWait.h"
#include "Messages.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

namespace {

// Swallows what the user does while the updater runs, so nothing is queued
// up to fire once the wait ends; paint, timers and the process's own
// notifications go through, so the windows stay painted.
class InputBlocker : public QObject
{
public:
    InputBlocker() { qApp->installEventFilter(this); }
    ~InputBlocker() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *, QEvent *e) override
    {
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::NonClientAreaMouseButtonRelease:
        case QEvent::NonClientAreaMouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::InputMethod:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            return true;
        case QEvent::Close:
            // The window manager's close box; the program's own closes pass.
            return e->spontaneous();
        default:
            return false;
        }
    }
};

} // namespace

bool ExecuteAndWait(QWidget *parent, const UpdaterLaunch::Command &command, int timeoutMs, int *exitCode,
                    QString *errorText)
{
    if (exitCode)
        *exitCode = -1;
    if (errorText)
        errorText->clear();
    // Owned here until it ends; one still running at the timeout is left to
    // run on (stopping an updater mid-transfer could leave the device
    // without firmware) and frees itself when it ends.
    auto *process = new QProcess;
    process->setProgram(command.program);
#ifdef Q_OS_WIN
    process->setNativeArguments(command.parameterString);
#else
    process->setArguments(command.arguments);
#endif
    process->setProcessChannelMode(errorText ? QProcess::ForwardedOutputChannel : QProcess::ForwardedChannels);
    process->setInputChannelMode(QProcess::ForwardedInputChannel);
    process->start();
    if (!process->waitForStarted(-1)) {
        const QString reason = process->errorString();
        delete process;
        Messages::error(parent, QStringLiteral("Error!! Cannot start the updater \"%1\".\n%2")
                                    .arg(command.program, reason));
        return false;
    }

    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    QObject::connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(process, &QProcess::finished, &loop, &QEventLoop::quit);
    {
        InputBlocker blocker;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        if (process->state() != QProcess::NotRunning) {
            timeout.start(timeoutMs);
            loop.exec();
        }
        QApplication::restoreOverrideCursor();
    }
    if (process->state() == QProcess::NotRunning) {
        if (exitCode && process->exitStatus() == QProcess::NormalExit)
            *exitCode = process->exitCode();
        if (errorText)
            *errorText = QString::fromLocal8Bit(process->readAllStandardError()).trimmed();
        delete process;
    } else {
        QObject::disconnect(process, nullptr, &loop, nullptr);
        QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    }
    return true;
}
