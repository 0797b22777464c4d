#include "SimRunner.h"
#include "CanConnection.h"
#include "TimerPeriod.h"

#include <QCanBusDevice>
#include <QCoreApplication>
#include <QPointer>
#include <algorithm>

SimRunner::SimRunner(QObject *parent)
    : QObject(parent), can(new CanConnection(QStringLiteral("Sending has stopped."), this))
{
    // Frames heard go to the engine, which may answer them at once.
    can->onFrame = [this](const Capture::CanFrame &f) {
        if (sim && !f.error)
            sim->receive(f, nowUs());
    };
    can->onBatch = [this] {
        if (sim)
            tick();
    };
    connect(can, &CanConnection::opened, this, &SimRunner::tick);
    connect(can, &CanConnection::notice, this, &SimRunner::notice);
    connect(can, &CanConnection::lost, this, &SimRunner::lost);
    clock.start();
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    connect(&timer, &QTimer::timeout, this, &SimRunner::tick);
    stallWatch.setInterval(500);
    connect(&stallWatch, &QTimer::timeout, this, &SimRunner::watchStall);
    connect(&backlog, &SendBacklog::progressed, this, &SimRunner::tookFrames);
    finishing.setSingleShot(true);
    finishing.setInterval(kSettleMs);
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
    return CanConnection::plugins();
}

QStringList SimRunner::interfaces(const QString &plugin, QString *error)
{
    return CanConnection::interfaces(plugin, error);
}

bool SimRunner::isOpen() const
{
    return can->isOpen();
}

QString SimRunner::busName() const
{
    return can->name();
}

QCanBusDevice *SimRunner::canDevice() const
{
    return can->canDevice();
}

bool SimRunner::ready() const
{
    return can->connected();
}

bool SimRunner::open(const QString &plugin, const QString &interfaceName, int bitRate, QString *error)
{
    if (can->isOpen())
        return true;
    if (!can->open(plugin, interfaceName, bitRate, error))
        return false;
    backlog.attach(can->canDevice());
    TimerPeriod::begin();
    finePeriod = true;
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
    if (ready()) {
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
    if (ready())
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
    can->drainAndClose(timeoutMs, kSettleMs, [this] { return backlog.pending() > 0; }, [this] { closeDevice(); });
}

void SimRunner::closeDevice()
{
    if (finePeriod) {
        TimerPeriod::end();
        finePeriod = false;
    }
    backlog.detach();
    can->close();
}

void SimRunner::kick()
{
    if (running())
        tick();
}

void SimRunner::write(const Capture::CanFrame &f)
{
    if (!can->isOpen())
        return;
    const int64_t before = backlog.beforeWrite();
    if (can->write(f)) {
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
    if (!ready() || !running())
        return;
    const int64_t now = nowUs() + kLeadUs;
    if (sim) {
        if (!sim->started())
            sim->start(nowUs());
        for (const Capture::CanFrame &f : sim->due(now)) {
            write(f);
            if (!can->isOpen())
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
            if (!can->isOpen())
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
        emit notice(QStringLiteral("The interface %1 takes frames again.").arg(can->name()));
    }
    if (waitingForRoom && backlog.pending() < kMaxBacklog) {
        waitingForRoom = false;
        tick();
    }
}

void SimRunner::watchStall()
{
    if (!can->isOpen() || !running())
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
        lost(QStringLiteral("The interface accepts no frames: 0 sent in the last %1 s. Sending has stopped.")
                 .arg(QString::number(double(stallLimitMs) / 1000.0, 'g', 6)));
}

void SimRunner::takeFrames(const QVector<QCanBusFrame> &frames)
{
    if (can->isOpen())
        can->takeFrames(frames);
}

void SimRunner::lost(const QString &reason)
{
    stop();
    emit stoppedByBus(reason);
}
