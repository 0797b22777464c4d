#pragma once
#include "BusAnalysis.h"
#include "ScanRows.h"

#include <QObject>
#include <QString>
#include <QVector>
#include <functional>

class CanConnection;
class QCanBusDevice;
class QCanBusFrame;

// A live J1939 bus, fed into the bus scan's analysis. It only listens: the
// one frame it ever writes is a request the user asks for. Frames are taken
// on the window's thread as the device signals them, all that are waiting
// each time; the window reads the results on a timer.
class LiveScan : public QObject
{
    Q_OBJECT
public:
    explicit LiveScan(QObject *parent = nullptr);
    ~LiveScan() override;

    // The plugins and their interfaces as Qt SerialBus finds them here.
    static QStringList plugins();
    static QStringList interfaces(const QString &plugin, QString *error = nullptr);

    // Opens the interface and starts listening; bitRate 0 keeps the
    // interface's own setting. False with the reason when the plugin or the
    // interface is missing or cannot be opened. The analysis goes on from
    // where an earlier scan stopped (clear() forgets it).
    bool start(const QString &plugin, const QString &interfaceName, int bitRate, QString *error);
    // Stops listening (the user's "Stop"); frames still waiting are taken first.
    void stop();
    bool running() const;
    bool connected() const;

    void clear();
    int64_t framesReceived() const;
    // The analysis' rows, after letting sessions that went silent time out.
    QVector<Capture::ScanRow> results();
    // The same for the groups changed since the last call only (the
    // window's refresh).
    QVector<Capture::ScanRow> changedResults();
    const Capture::BusAnalysis &analysis() const { return bus; }

    // Writes the request; false with the reason when it could not be sent.
    bool sendRequest(const BusScan::Request &request, QString *error);

    // The frames of one read; public so that a test can hand it frames no
    // virtual bus carries (error frames).
    void takeFrames(const QVector<QCanBusFrame> &frames);
    QCanBusDevice *canDevice() const;
    CanConnection *connection() const { return can; }
    // Every frame taken, after the analysis has it (the Network tab listens here).
    std::function<void(const Capture::CanFrame &)> onFrame;

signals:
    // The interface is open and frames flow.
    void listening();
    // The scan ended by itself: bus-off, an error of the interface, a
    // disconnect. The reason is for the user.
    void stoppedByBus(const QString &reason);
    // Something to tell without stopping (a bit rate that could not be set).
    void notice(const QString &text);

private:
    CanConnection *can;
    Capture::BusAnalysis bus;
    bool haveFrame = false;
};
