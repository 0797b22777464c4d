#include "LiveScan.h"
#include "CanConnection.h"

#include <algorithm>

LiveScan::LiveScan(QObject *parent)
    : QObject(parent), can(new CanConnection(QStringLiteral("The scan has stopped."), this))
{
    can->onFrame = [this](const Capture::CanFrame &f) {
        haveFrame = true;
        bus.addFrame(f);
        if (onFrame)
            onFrame(f);
    };
    connect(can, &CanConnection::opened, this, &LiveScan::listening);
    connect(can, &CanConnection::notice, this, &LiveScan::notice);
    connect(can, &CanConnection::lost, this, [this](const QString &reason) {
        // Transfers cut off by the end are incomplete.
        bus.finish();
        emit stoppedByBus(reason);
    });
}

LiveScan::~LiveScan()
{
    can->close();
}

QStringList LiveScan::plugins()
{
    return CanConnection::plugins();
}

QStringList LiveScan::interfaces(const QString &plugin, QString *error)
{
    return CanConnection::interfaces(plugin, error);
}

bool LiveScan::running() const
{
    return can->isOpen();
}

bool LiveScan::connected() const
{
    return can->connected();
}

int64_t LiveScan::framesReceived() const
{
    return can->framesReceived();
}

QCanBusDevice *LiveScan::canDevice() const
{
    return can->canDevice();
}

bool LiveScan::start(const QString &plugin, const QString &interfaceName, int bitRate, QString *error)
{
    return can->open(plugin, interfaceName, bitRate, error);
}

void LiveScan::stop()
{
    if (!can->isOpen())
        return;
    can->takeWaiting();
    can->close();
    // Transfers cut off by the stop are incomplete; a later start goes on.
    bus.finish();
}

void LiveScan::clear()
{
    bus.clear();
    haveFrame = false;
    can->restart();
}

QVector<Capture::ScanRow> LiveScan::results()
{
    if (running() && haveFrame)
        bus.expire(can->nowUs());
    return bus.results();
}

QVector<Capture::ScanRow> LiveScan::changedResults()
{
    if (running() && haveFrame)
        bus.expire(can->nowUs());
    return bus.takeChanged();
}

void LiveScan::takeFrames(const QVector<QCanBusFrame> &frames)
{
    can->takeFrames(frames);
}

bool LiveScan::sendRequest(const BusScan::Request &request, QString *error)
{
    if (!connected()) {
        *error = QStringLiteral("A request can only be sent while the scan is listening on a bus.");
        return false;
    }
    Capture::CanFrame f;
    f.id = request.id;
    f.extended = true;
    f.dlc = uint8_t(std::min<qsizetype>(request.data.size(), 8));
    std::copy_n(request.data.constData(), f.dlc, reinterpret_cast<char *>(f.data));
    QString why;
    if (!can->write(f, &why)) {
        *error = QStringLiteral("The request could not be sent on %1: %2").arg(can->name(), why);
        return false;
    }
    return true;
}
