#include "CanConnection.h"
#include "CanDevice.h"

#include <QCanBusDevice>
#include <QCanBusFrame>
#include <QCoreApplication>
#include <algorithm>

CanConnection::CanConnection(const QString &stoppedWords, QObject *parent) : QObject(parent), stopped(stoppedWords)
{
    clock.start();
}

CanConnection::~CanConnection()
{
    close();
}

QStringList CanConnection::plugins()
{
    return CanDevice::plugins();
}

QStringList CanConnection::interfaces(const QString &plugin, QString *error)
{
    return CanDevice::interfaces(plugin, error);
}

bool CanConnection::isOpen() const
{
    return device != nullptr;
}

bool CanConnection::connected() const
{
    return device && device->state() == QCanBusDevice::ConnectedState;
}

QCanBusDevice *CanConnection::canDevice() const
{
    return device;
}

bool CanConnection::open(const QString &plugin, const QString &interfaceName, int bitRate, QString *error)
{
    if (device)
        return true;
    QCanBusDevice *d = CanDevice::create(plugin, interfaceName, bitRate, this, error);
    if (!d)
        return false;
    device = d;
    deviceName = plugin + QLatin1Char('/') + interfaceName;
    openedAt.start();
    connect(d, &QCanBusDevice::framesReceived, this, &CanConnection::takeWaiting);
    connect(d, &QCanBusDevice::errorOccurred, this, [this](QCanBusDevice::CanBusError e) { deviceError(int(e)); });
    connect(d, &QCanBusDevice::stateChanged, this,
            [this](QCanBusDevice::CanBusDeviceState s) { deviceState(int(s)); });
    // A failure while opening is told by the return value, not as a lost
    // bus (the device signals it too, as an error and a disconnect).
    opening = true;
    const bool ok = d->connectDevice();
    opening = false;
    if (!ok || d->state() == QCanBusDevice::UnconnectedState) {
        const QString reason = d->errorString();
        close();
        *error = CanDevice::openFailure(plugin, interfaceName, reason);
        return false;
    }
    if (connected())
        emit opened();
    return true;
}

void CanConnection::close()
{
    if (!device)
        return;
    QCanBusDevice *d = device;
    device = nullptr;
    // Our own closing is no disconnect to report.
    disconnect(d, nullptr, this, nullptr);
    if (d->state() != QCanBusDevice::UnconnectedState)
        d->disconnectDevice();
    d->deleteLater();
}

void CanConnection::drainAndClose(int timeoutMs, int settleMs, const std::function<bool()> &pending,
                                  const std::function<void()> &beforeClose)
{
    QElapsedTimer waited;
    waited.start();
    while (device && (device->framesToWrite() > 0 || (pending && pending())) && waited.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    // A frame the driver took may still sit in a socket (the virtual bus)
    // that only writes from the event loop; closing at once would drop it.
    QElapsedTimer settle;
    settle.start();
    while (device && settle.elapsed() < std::min(settleMs, timeoutMs))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    QPointer<QCanBusDevice> d = device.data();
    if (beforeClose)
        beforeClose();
    close();
    while (d && waited.elapsed() < timeoutMs) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
}

void CanConnection::restart()
{
    frameCount = 0;
    clock.start();
    clockKind = Clock::Unknown;
    lastUs = 0;
    haveFrame = false;
}

int64_t CanConnection::nowUs() const
{
    if (clockKind == Clock::Device)
        return lastUs + (haveFrame ? sinceLast.nsecsElapsed() / 1000 : 0);
    return clock.nsecsElapsed() / 1000;
}

int64_t CanConnection::sinceOpenUs() const
{
    return openedAt.isValid() ? openedAt.nsecsElapsed() / 1000 : 0;
}

int64_t CanConnection::stampOf(const QCanBusFrame &qf)
{
    const QCanBusFrame::TimeStamp ts = qf.timeStamp();
    const bool stamped = ts.seconds() != 0 || ts.microSeconds() != 0;
    if (clockKind == Clock::Unknown)
        clockKind = stamped ? Clock::Device : Clock::Monotonic;
    int64_t us;
    if (clockKind == Clock::Device)
        us = stamped ? ts.seconds() * 1000000 + ts.microSeconds() : lastUs;
    else
        us = clock.nsecsElapsed() / 1000;
    // The analysis needs time order; a stamp that goes back counts as now.
    if (haveFrame && us < lastUs)
        us = lastUs;
    lastUs = us;
    haveFrame = true;
    sinceLast.start();
    return us;
}

void CanConnection::takeWaiting()
{
    // Everything waiting, so nothing piles up in the device's queue.
    while (device && device->framesAvailable())
        takeFrames(device->readAllFrames());
}

void CanConnection::takeFrames(const QVector<QCanBusFrame> &frames)
{
    // A bus-off among the frames closes the device; what follows it is not taken.
    const bool wasOpen = device != nullptr;
    for (const QCanBusFrame &qf : frames) {
        ++frameCount;
        if (qf.hasFlexibleDataRateFormat())
            continue; // the users of a J1939 bus take classic CAN
        Capture::CanFrame f = CanDevice::toFrame(qf);
        f.timestampUs = stampOf(qf);
        if (onFrame)
            onFrame(f);
        if (wasOpen && f.error && (qf.error() & QCanBusFrame::BusOffError)) {
            loseBus(QStringLiteral("The CAN bus went bus-off on %1: the interface took itself off the bus. %2")
                        .arg(deviceName, stopped));
            return;
        }
        if (wasOpen && !device)
            return;
    }
    if (onBatch)
        onBatch();
}

bool CanConnection::write(const Capture::CanFrame &f, QString *error)
{
    if (!device) {
        if (error)
            *error = QStringLiteral("The CAN interface is not open.");
        return false;
    }
    QCanBusFrame frame(f.id, QByteArray(reinterpret_cast<const char *>(f.data), f.dlc));
    frame.setExtendedFrameFormat(f.extended);
    if (f.remote)
        frame.setFrameType(QCanBusFrame::RemoteRequestFrame);
    if (device->writeFrame(frame))
        return true;
    if (error)
        *error = device ? device->errorString() : QString();
    return false;
}

qint64 CanConnection::framesToWrite() const
{
    return device ? device->framesToWrite() : 0;
}

void CanConnection::deviceError(int error)
{
    if (!device)
        return;
    const QString text = device->errorString();
    switch (CanDevice::errorKind(QCanBusDevice::CanBusError(error))) {
    case CanDevice::ErrorKind::None:
        return;
    case CanDevice::ErrorKind::Notice:
        emit notice(QStringLiteral("%1: %2").arg(deviceName, text));
        return;
    case CanDevice::ErrorKind::Ends:
        break;
    }
    if (opening)
        return;
    loseBus(QStringLiteral("The CAN interface %1 failed: %2. %3")
                .arg(deviceName, text.isEmpty() ? QStringLiteral("no reason given") : text, stopped));
}

void CanConnection::deviceState(int state)
{
    if (!device || opening)
        return;
    if (state == QCanBusDevice::ConnectedState)
        emit opened();
    else if (state == QCanBusDevice::UnconnectedState)
        loseBus(QStringLiteral("The CAN interface %1 was disconnected. %2").arg(deviceName, stopped));
}

void CanConnection::loseBus(const QString &reason)
{
    if (!device)
        return;
    close();
    emit lost(reason);
}
