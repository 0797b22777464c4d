#pragma once
#include "Engine.h"
#include "Playback.h"
#include "SendBacklog.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>

class CanConnection;
class QCanBusDevice;
class QCanBusFrame;

// Sends a simulated engine or a capture's playback onto a CAN interface
// (through a CanConnection). A single-shot precise timer wakes it when the next frame is
// due (no busy waiting); frames heard on the bus go to the engine, which
// may answer them at once. Bus-off, a failing interface and a disconnect
// stop the sending and are told by stoppedByBus(). Used by the window and
// the command line alike.
class SimRunner : public QObject
{
    Q_OBJECT
public:
    explicit SimRunner(QObject *parent = nullptr);
    ~SimRunner() override;

    static QStringList plugins();
    static QStringList interfaces(const QString &plugin, QString *error = nullptr);

    // Opens the interface; bitRate 0 keeps the interface's own setting.
    // False with the reason when the plugin or interface is missing or
    // cannot be opened.
    bool open(const QString &plugin, const QString &interfaceName, int bitRate, QString *error);
    bool isOpen() const;
    QString busName() const;

    // Starts sending; the interface must be open. Either one at a time.
    void runEngine(const Sim::Setup &setup);
    bool runPlayback(const QString &path, const Sim::Playback::Options &options, QString *error);
    // Stops sending and closes the interface (the user's "Stop").
    void stop();
    // Before a program ends: lets the frames written so far leave (at most
    // timeoutMs), then stops and lets the interface close.
    void stopAndDrain(int timeoutMs = 1000);
    bool running() const { return sim || play; }

    Sim::Engine *engine() const { return sim.get(); }
    Sim::Playback *playback() const { return play.get(); }
    void pausePlayback(bool pause);

    // Frames the interface has taken (not those still waiting in it).
    int64_t framesSent() const { return sentCount; }
    int64_t framesWaiting() const { return backlog.pending(); }
    // How long the interface may take no frame while frames wait before
    // sending ends by itself (stoppedByBus); 0: never.
    void setStallLimitMs(int64_t ms) { stallLimitMs = ms; }
    // Of the last playback, kept after it ended: passes begun and the
    // reading's figures.
    int passesPlayed() const { return play ? play->pass() : lastPasses; }
    Capture::ReadStats playedStats() const { return play ? play->stats() : lastStats; }
    int64_t writeErrors() const { return writeFailures; }
    // Microseconds on the runner's clock (monotonic).
    int64_t nowUs() const { return clock.nsecsElapsed() / 1000; }
    // Sends what is due now (after a change made through engine()).
    void kick();

    // Called for every frame written, with the time it was written.
    std::function<void(const Capture::CanFrame &frame, int64_t sentUs)> onSent;

    // The frames of one read; public so that a test can hand in frames no
    // virtual bus carries (error frames).
    void takeFrames(const QVector<QCanBusFrame> &frames);
    QCanBusDevice *canDevice() const;
    CanConnection *connection() const { return can; }

    // Frames earlier than due are sent when they fall due within this much.
    static constexpr int64_t kLeadUs = 500;
    // How long the interface is left open after the last frame.
    static constexpr int kSettleMs = 100;
    // Frames handed to the interface and not yet taken, at most.
    static constexpr int kMaxBacklog = 64;
    // A stall is told after this long without a frame taken.
    static constexpr int64_t kStallNoticeMs = 5000;
    static constexpr int64_t kDefaultStallLimitMs = 30000;

signals:
    // Sending ended by itself: bus-off, the interface failed or went away.
    void stoppedByBus(const QString &reason);
    // Told without stopping (a bit rate not set, an address lost, a write that failed).
    void notice(const QString &text);
    // The playback sent its last frame (or could not read on); the
    // interface is closed by then, after the last frames had time to leave.
    void playbackFinished(const QString &error);

private:
    void tick();
    void schedule();
    void lost(const QString &reason);
    void closeDevice();
    void write(const Capture::CanFrame &f);
    void watchStall();
    void tookFrames();
    bool ready() const;

    CanConnection *can;
    QTimer timer;
    QTimer finishing; // after the last frame of a playback, until the interface closes
    QElapsedTimer clock;
    std::unique_ptr<Sim::Engine> sim;
    std::unique_ptr<Sim::Playback> play;
    int lastPasses = 0;
    Capture::ReadStats lastStats;
    int64_t sentCount = 0;
    SendBacklog backlog;
    bool waitingForRoom = false; // frames due, the backlog full
    QTimer stallWatch;
    int64_t stallLimitMs = kDefaultStallLimitMs;
    int64_t lastTakenMs = 0;
    bool stallTold = false;
    int64_t writeFailures = 0;
    bool finePeriod = false; // the system timer is held at 1 ms while open
};
