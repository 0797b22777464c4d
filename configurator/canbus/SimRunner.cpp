#include "SimRunner.h"
#include "CanDevice.h"
#include "TimerPeriod.h"

#include <QCanBus>
#include <QCoreApplication>
#include <QCanBusFrame>
#include <QVariant>
#include <algorithm>
#include <cstring>

SimRunner::SimRunner(QObject *parent) : QObject(parent)
{
    clock.start();
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    connect(&timer, &QTimer::timeout, this, &SimRunner::tick);
    finishing.setSingleShot(true);
    finishing.setInterval(kSettleMs);
    stallWatch.setInterval(500);
    connect(&stallWatch, &QTimer::timeout, this, &SimRunner::watchStall);
    connect(&backlog, &SendBacklog::progressed, this, &SimRunner::tookFrames);
    connect(&finishing, &QTimer::timeout, this, [this] {
        const QString error = play ? play->errorText() : QString();
        stop();
        emit playbackFinished(error);
    });
}

SimRunner::~SimRunner()
{
    stop();
}

QStringList SimRunner::plugins()
{
    return CanDevice::plugins();
}

QStringList SimRunner::interfaces(const QString &plugin, QString *error)
{
    return CanDevice::interfaces(plugin, error);
}

bool SimRunner::open(const QString &plugin, const QString &interfaceName, int bitRate, QString *error)
{
    if (device)
        return true;
    QCanBusDevice *d = CanDevice::create(plugin, interfaceName, bitRate, this, error);
    if (!d)
        return false;
    device = d;
    deviceName = plugin + QLatin1Char('/') + interfaceName;
    connect(d, &QCanBusDevice::framesReceived, this, &SimRunner::readFrames);
    connect(d, &QCanBusDevice::errorOccurred, this, &SimRunner::deviceError);
    connect(d, &QCanBusDevice::stateChanged, this, &SimRunner::deviceState);
    opening = true;
    const bool opened = d->connectDevice();
    opening = false;
    if (!opened || d->state() == QCanBusDevice::UnconnectedState) {
        const QString reason = d->errorString();
        closeDevice();
        *error = CanDevice::openFailure(plugin, interfaceName, reason);
        return false;
    }
    TimerPeriod::begin();
    finePeriod = true;
    backlog.attach(d);
    return true;
}

void SimRunner::runEngine(const Sim::Setup &setup)
{
    timer.stop();
    play.reset();
    sim = std::make_unique<Sim::Engine>(setup);
    sentCount = writeFailures = 0;
    backlog.reset();
    lastTakenMs = nowUs() / 1000;
    stallTold = false;
    stallWatch.start();
    // Starts once connected; the virtual bus connects later than it returns.
    if (device && device->state() == QCanBusDevice::ConnectedState) {
        sim->start(nowUs());
        tick();
    }
}

bool SimRunner::runPlayback(const QString &path, const Sim::Playback::Options &options, QString *error)
{
    timer.stop();
    sim.reset();
    play = std::make_unique<Sim::Playback>(path, options);
    sentCount = writeFailures = 0;
    backlog.reset();
    lastTakenMs = nowUs() / 1000;
    stallTold = false;
    if (!play->start(nowUs(), error)) {
        play.reset();
        return false;
    }
    stallWatch.start();
    if (device && device->state() == QCanBusDevice::ConnectedState)
        tick();
    return true;
}

void SimRunner::pausePlayback(bool pause)
{
    if (!play)
        return;
    if (pause) {
        play->pause(nowUs());
        timer.stop();
    } else {
        play->resume(nowUs());
        tick();
    }
}

void SimRunner::stop()
{
    timer.stop();
    finishing.stop();
    stallWatch.stop();
    waitingForRoom = false;
    if (play) {
        play->stop();
        lastPasses = play->pass();
        lastStats = play->stats();
    }
    play.reset();
    sim.reset();
    closeDevice();
}

void SimRunner::stopAndDrain(int timeoutMs)
{
    timer.stop();
    finishing.stop();
    stallWatch.stop();
    waitingForRoom = false;
    if (play) {
        play->stop();
        lastPasses = play->pass();
        lastStats = play->stats();
    }
    play.reset();
    sim.reset();
    QElapsedTimer waited;
    waited.start();
    while (device && (device->framesToWrite() > 0 || backlog.pending() > 0) && waited.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    // A frame the driver took may still sit in a socket (the virtual bus)
    // that only writes from the event loop; closing at once would drop it.
    QElapsedTimer settle;
    settle.start();
    while (device && settle.elapsed() < std::min(kSettleMs, timeoutMs))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    QPointer<QCanBusDevice> d = device.data();
    closeDevice();
    // The interface's own closing (a socket, a driver queue) runs on events.
    while (d && waited.elapsed() < timeoutMs) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
}

void SimRunner::closeDevice()
{
    if (finePeriod) {
        TimerPeriod::end();
        finePeriod = false;
    }
    if (!device)
        return;
    backlog.detach();
    QCanBusDevice *d = device;
    device = nullptr;
    disconnect(d, nullptr, this, nullptr);
    if (d->state() != QCanBusDevice::UnconnectedState)
        d->disconnectDevice();
    d->deleteLater();
}

void SimRunner::kick()
{
    if (running())
        tick();
}

void SimRunner::write(const Capture::CanFrame &f)
{
    if (!device)
        return;
    QCanBusFrame frame(f.id, QByteArray(reinterpret_cast<const char *>(f.data), f.dlc));
    frame.setExtendedFrameFormat(f.extended);
    if (f.remote)
        frame.setFrameType(QCanBusFrame::RemoteRequestFrame);
    const int64_t before = backlog.beforeWrite();
    if (device->writeFrame(frame)) {
        backlog.written(before);
        sentCount = backlog.acceptedFrames();
        if (onSent)
            onSent(f, nowUs());
    } else {
        ++writeFailures;
    }
}

void SimRunner::tick()
{
    if (!device || device->state() != QCanBusDevice::ConnectedState || !running())
        return;
    const int64_t now = nowUs() + kLeadUs;
    if (sim) {
        if (!sim->started())
            sim->start(nowUs());
        for (const Capture::CanFrame &f : sim->due(now)) {
            write(f);
            if (!device)
                return;
        }
        for (const QString &n : sim->takeNotices())
            emit notice(n);
    } else if (play) {
        // Frames of one time stamp go as fast as the interface takes them,
        // no faster: what it has not taken stays in the playback's queue.
        const int room = int(kMaxBacklog - backlog.pending());
        if (room <= 0) {
            waitingForRoom = true;
            timer.stop();
            return;
        }
        for (const Capture::CanFrame &f : play->due(now, room)) {
            if (f.error)
                continue; // an error frame is the bus's, not something to send
            write(f);
            if (!device)
                return;
        }
        if (play->finished()) {
            // Closing at once could drop what the interface still holds
            // (the virtual bus writes from the event loop).
            timer.stop();
            if (!finishing.isActive())
                finishing.start();
            return;
        }
    }
    schedule();
}

void SimRunner::schedule()
{
    if (!running())
        return;
    const int64_t now = nowUs();
    const int64_t next = sim ? sim->nextDueUs() : play->nextDueUs(now);
    if (next == Sim::Engine::kNever) {
        timer.stop();
        return;
    }
    if (play && next <= now + kLeadUs && backlog.pending() >= kMaxBacklog) {
        // Woken when the interface takes frames, not by polling.
        waitingForRoom = true;
        timer.stop();
        return;
    }
    // To the nearest millisecond: with kLeadUs a frame goes at most half a
    // millisecond early or late of the timer.
    const int64_t ms = std::clamp<int64_t>((next - now + 500) / 1000, 0, 3600000);
    timer.start(int(ms));
}

void SimRunner::tookFrames()
{
    sentCount = backlog.acceptedFrames();
    lastTakenMs = nowUs() / 1000;
    if (stallTold) {
        stallTold = false;
        emit notice(QStringLiteral("The interface %1 takes frames again.").arg(deviceName));
    }
    if (waitingForRoom && backlog.pending() < kMaxBacklog) {
        waitingForRoom = false;
        tick();
    }
}

void SimRunner::watchStall()
{
    if (!device || !running())
        return;
    const int64_t nowMs = nowUs() / 1000;
    if (backlog.pending() == 0) {
        // Nothing waits: a quiet stretch of the capture, not a stall.
        lastTakenMs = nowMs;
        return;
    }
    const int64_t quietMs = nowMs - lastTakenMs;
    if (!stallTold && quietMs >= kStallNoticeMs) {
        stallTold = true;
        emit notice(QStringLiteral("The interface accepts no frames: 0 sent in the last %1 s.").arg(kStallNoticeMs / 1000));
    }
    if (stallLimitMs > 0 && quietMs >= stallLimitMs)
        endByBus(QStringLiteral("The interface accepts no frames: 0 sent in the last %1 s. Sending has stopped.")
                     .arg(QString::number(double(stallLimitMs) / 1000.0, 'g', 6)));
}

void SimRunner::readFrames()
{
    while (device && device->framesAvailable())
        takeFrames(device->readAllFrames());
}

void SimRunner::takeFrames(const QVector<QCanBusFrame> &frames)
{
    if (!device)
        return;
    for (const QCanBusFrame &qf : frames) {
        if (qf.frameType() == QCanBusFrame::ErrorFrame) {
            if (qf.error() & QCanBusFrame::BusOffError) {
                endByBus(QStringLiteral("The CAN bus went bus-off on %1: the interface took itself off the bus. "
                                        "Sending has stopped.")
                             .arg(deviceName));
                return;
            }
            continue;
        }
        if (!sim || qf.hasFlexibleDataRateFormat())
            continue;
        sim->receive(CanDevice::toFrame(qf), nowUs());
    }
    if (sim)
        tick();
}

void SimRunner::deviceError(QCanBusDevice::CanBusError error)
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
    endByBus(QStringLiteral("The CAN interface %1 failed: %2. Sending has stopped.")
                 .arg(deviceName, text.isEmpty() ? QStringLiteral("no reason given") : text));
}

void SimRunner::deviceState(QCanBusDevice::CanBusDeviceState state)
{
    if (!device || opening)
        return;
    if (state == QCanBusDevice::ConnectedState)
        tick();
    else if (state == QCanBusDevice::UnconnectedState)
        endByBus(QStringLiteral("The CAN interface %1 was disconnected. Sending has stopped.").arg(deviceName));
}

void SimRunner::endByBus(const QString &reason)
{
    if (!device)
        return;
    stop();
    emit stoppedByBus(reason);
}
