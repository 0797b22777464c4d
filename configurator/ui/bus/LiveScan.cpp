/*
 * Listens on one CAN interface through Qt's CAN device and feeds every classic frame, in time
 * order, to the bus analysis. start() opens the device and ties its signals to readFrames(),
 * deviceError() and deviceState(); frames then go through takeFrames(), which gives each a time,
 * into bus and on to onFrame. An end that comes from the bus runs through endByBus(), which stops
 * the scan first and then tells why. The device pointer is the shared state: non-null from start()
 * until closeDevice(), and nearly every method checks it first.
 */
#include "LiveScan.h"
#include "CanDevice.h"

#include <QCanBus>
#include <QVariant>
#include <cstring>

LiveScan::LiveScan(QObject *parent) : QObject(parent)
{
    clock.start();
}

LiveScan::~LiveScan()
{
    // Only closes: frames still waiting are not read and no end of the scan is signalled, unlike
    // stop() and endByBus().
    closeDevice();
}

QStringList LiveScan::plugins()
{
    return CanDevice::plugins();
}

QStringList LiveScan::interfaces(const QString &plugin, QString *error)
{
    return CanDevice::interfaces(plugin, error);
}

bool LiveScan::connected() const
{
    return device && device->state() == QCanBusDevice::ConnectedState;
}

bool LiveScan::start(const QString &plugin, const QString &interfaceName, int bitRate, QString *error)
{
    // With a device already there the call succeeds and changes nothing, so another interface or
    // bit rate needs a stop() first.
    if (device)
        return true;
    QCanBusDevice *d = CanDevice::create(plugin, interfaceName, bitRate, this, error);
    if (!d)
        return false;
    device = d;
    deviceName = plugin + QLatin1Char('/') + interfaceName;
    connect(d, &QCanBusDevice::framesReceived, this, &LiveScan::readFrames);
    connect(d, &QCanBusDevice::errorOccurred, this, &LiveScan::deviceError);
    connect(d, &QCanBusDevice::stateChanged, this, &LiveScan::deviceState);
    // A failure while opening is told by the return value, not as the end
    // of a scan (the device signals it too, as an error and a disconnect).
    opening = true;
    const bool opened = d->connectDevice();
    opening = false;
    if (!opened || d->state() == QCanBusDevice::UnconnectedState) {
        const QString reason = d->errorString();
        closeDevice();
        *error = CanDevice::openFailure(plugin, interfaceName, reason);
        return false;
    }
    // deviceState() kept quiet while opening was set, so a device connected at once is announced
    // here; one still connecting is announced by deviceState() later.
    if (device && device->state() == QCanBusDevice::ConnectedState)
        emit listening();
    return true;
}

void LiveScan::stop()
{
    if (!device)
        return;
    // The waiting frames must be read before the device goes, and bus.finish() has to come after
    // the last of them.
    readFrames();
    closeDevice();
    // Transfers cut off by the stop are incomplete; a later start goes on.
    bus.finish();
}

void LiveScan::closeDevice()
{
    if (!device)
        return;
    QCanBusDevice *d = device;
    // Cleared before the disconnect, so that a call coming back in here finds nothing left to
    // close.
    device = nullptr;
    // Our own closing is no disconnect to report.
    disconnect(d, nullptr, this, nullptr);
    if (d->state() != QCanBusDevice::UnconnectedState)
        d->disconnectDevice();
    // Deleted later, not at once, because the closing may run inside a signal of this very device.
    d->deleteLater();
}

void LiveScan::clear()
{
    bus.clear();
    frameCount = 0;
    haveFrame = false;
    // The next classic frame chooses the clock anew. The device stays open, so a running scan goes
    // on from empty.
    clockKind = Clock::Unknown;
    lastUs = 0;
}

int64_t LiveScan::nowUs() const
{
    // Device stamps have a zero point of their own, so now is the last stamp plus the time since
    // it was taken in: a stamp of 5000000 taken in 250 ms ago gives 5250000.
    if (clockKind == Clock::Device)
        return lastUs + (haveFrame ? sinceLast.nsecsElapsed() / 1000 : 0);
    return clock.nsecsElapsed() / 1000;
}

QVector<Capture::ScanRow> LiveScan::results()
{
    if (running() && haveFrame)
        bus.expire(nowUs());
    return bus.results();
}

QVector<Capture::ScanRow> LiveScan::changedResults()
{
    if (running() && haveFrame)
        bus.expire(nowUs());
    return bus.takeChanged();
}

void LiveScan::readFrames()
{
    if (!device)
        return;
    // Everything waiting, so nothing piles up in the device's queue.
    while (device && device->framesAvailable())
        takeFrames(device->readAllFrames());
}

void LiveScan::takeFrames(const QVector<QCanBusFrame> &frames)
{
    // A bus-off among the frames ends the scan; what follows it is not taken.
    const bool wasRunning = device != nullptr;
    for (const QCanBusFrame &qf : frames) {
        ++frameCount;
        if (qf.hasFlexibleDataRateFormat())
            continue; // the analysis is of classic CAN
        Capture::CanFrame f = CanDevice::toFrame(qf);
        const QCanBusFrame::TimeStamp ts = qf.timeStamp();
        const bool stamped = ts.seconds() != 0 || ts.microSeconds() != 0;
        // The first classic frame settles the clock until clear(), since stamps and the monotonic
        // clock cannot be mixed in one time line. A later frame without a stamp takes the time of
        // the one before; a stamp of 12 s and 345678 us becomes 12345678.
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
        f.timestampUs = us;
        bus.addFrame(f);
        if (onFrame)
            onFrame(f);
        if (wasRunning && f.error && (qf.error() & QCanBusFrame::BusOffError)) {
            endByBus(QStringLiteral("The CAN bus went bus-off on %1: the interface took itself off the bus. "
                                    "The scan has stopped.")
                         .arg(deviceName));
            return;
        }
        // onFrame may have stopped the scan; the rest of the list is then dropped.
        if (wasRunning && !device)
            return;
    }
}

void LiveScan::deviceError(QCanBusDevice::CanBusError error)
{
    if (!device)
        return;
    const QString text = device->errorString();
    switch (CanDevice::errorKind(error)) {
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
    // A failure often comes as an error and a disconnect. The first to get here closes the device
    // and its signals, so the end is told once.
    endByBus(QStringLiteral("The CAN interface %1 failed: %2. The scan has stopped.")
                 .arg(deviceName, text.isEmpty() ? QStringLiteral("no reason given") : text));
}

void LiveScan::deviceState(QCanBusDevice::CanBusDeviceState state)
{
    if (!device || opening)
        return;
    if (state == QCanBusDevice::ConnectedState)
        emit listening();
    else if (state == QCanBusDevice::UnconnectedState)
        endByBus(QStringLiteral("The CAN interface %1 was disconnected. The scan has stopped.").arg(deviceName));
}

void LiveScan::endByBus(const QString &reason)
{
    if (!device)
        return;
    // Stopped before the signal goes out, so a receiver finds the device closed and the results
    // finished, and may start again.
    stop();
    emit stoppedByBus(reason);
}

bool LiveScan::sendRequest(const BusScan::Request &request, QString *error)
{
    if (!connected()) {
        *error = QStringLiteral("A request can only be sent while the scan is listening on a bus.");
        return false;
    }
    QCanBusFrame frame(request.id, request.data);
    // Qt sets the extended format by itself only for identifiers above 0x7FF; a smaller one would
    // go out with 11 bits.
    frame.setExtendedFrameFormat(true);
    if (!device->writeFrame(frame)) {
        *error = QStringLiteral("The request could not be sent on %1: %2").arg(deviceName, device->errorString());
        return false;
    }
    return true;
}
