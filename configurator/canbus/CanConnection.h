#pragma once
#include "CanFrame.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

class QCanBusDevice;
class QCanBusFrame;

// The one owner of a Qt SerialBus device: opens a plugin's interface at a
// bit rate, hands each frame in with its time, writes frames out and turns
// the device's errors and states into what its user needs to know. The bus
// scan, the monitor and the simulation all listen and send through it, so
// nothing above this floor deals with QCanBusDevice.
class CanConnection : public QObject
{
    Q_OBJECT
public:
    // stoppedWords end every reason of lost() ("The scan has stopped.").
    explicit CanConnection(const QString &stoppedWords, QObject *parent = nullptr);
    ~CanConnection() override;

    // The plugins and their interfaces as Qt SerialBus finds them here.
    static QStringList plugins();
    static QStringList interfaces(const QString &plugin, QString *error = nullptr);

    // Opens the interface; bitRate 0 keeps the interface's own setting.
    // False with the reason when the plugin or the interface is missing or
    // cannot be opened. Some interfaces connect later than this returns:
    // connected() tells, and opened() is signalled then.
    bool open(const QString &plugin, const QString &interfaceName, int bitRate, QString *error);
    // Our own closing: no lost() for it. Frames still waiting are dropped
    // (takeWaiting() first to keep them).
    void close();
    // Before the program ends: lets the frames written so far leave (at
    // most timeoutMs; pending tells what else still waits to go), waits
    // settleMs more for what a socket still holds, runs beforeClose, closes,
    // and waits for the interface's own closing, which runs on events.
    void drainAndClose(int timeoutMs, int settleMs, const std::function<bool()> &pending = {},
                       const std::function<void()> &beforeClose = {});
    bool isOpen() const;
    bool connected() const;
    // "plugin/interface" of the last open.
    QString name() const { return deviceName; }

    // Every frame waiting in the device, through onFrame.
    void takeWaiting();
    // Writes a frame; false with the device's reason when it was refused.
    bool write(const Capture::CanFrame &frame, QString *error = nullptr);
    qint64 framesToWrite() const;

    // Frames taken (CAN FD ones too, which onFrame does not get).
    int64_t framesReceived() const { return frameCount; }

    // Microseconds on the frames' clock: the device's time stamps where it
    // gives them, else a monotonic clock; never going back. The clock and
    // the count run on across a close and open, until restart().
    int64_t nowUs() const;
    void restart();
    // Microseconds since the last open(), on the wall clock, whether frames
    // come or not (the monitor's live clock); 0 before an open.
    int64_t sinceOpenUs() const;

    // Each classic CAN frame as it is taken, error frames too, time set.
    std::function<void(const Capture::CanFrame &)> onFrame;
    // After the frames of one read (the simulation answers then).
    std::function<void()> onBatch;

    // The frames of one read; public so that a test can hand in frames no
    // virtual bus carries (error frames).
    void takeFrames(const QVector<QCanBusFrame> &frames);
    QCanBusDevice *canDevice() const;

signals:
    // The interface is open and frames flow.
    void opened();
    // The device is closed by the bus: bus-off, a failing interface, a
    // disconnect. The reason is for the user.
    void lost(const QString &reason);
    // Told without closing (a bit rate not set, a write that failed).
    void notice(const QString &text);

private:
    void deviceError(int error);
    void deviceState(int state);
    void loseBus(const QString &reason);
    int64_t stampOf(const QCanBusFrame &qf);

    QPointer<QCanBusDevice> device;
    QString deviceName;
    QString stopped;
    int64_t frameCount = 0;
    QElapsedTimer clock;     // when the device gives no time stamps
    QElapsedTimer sinceLast; // since the last frame, to go on between stamps
    QElapsedTimer openedAt;
    enum class Clock { Unknown, Device, Monotonic } clockKind = Clock::Unknown;
    int64_t lastUs = 0;
    bool haveFrame = false;
    bool opening = false; // inside connectDevice()
};
