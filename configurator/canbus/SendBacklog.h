#pragma once
#include <QObject>
#include <QPointer>
#include <cstdint>
#include <deque>

class QAbstractSocket;
class QCanBusDevice;

// The frames handed to an interface that it has not yet taken. A frame
// counts as sent once the interface reports it written (framesWritten);
// an interface that writes into a socket (Qt's virtual bus) reports that at
// once, so there a frame counts once its bytes have left for the system.
// The sender hands on no more while the backlog is full, so a bus that
// stops taking frames holds memory flat instead of filling a queue.
class SendBacklog : public QObject
{
    Q_OBJECT
public:
    explicit SendBacklog(QObject *parent = nullptr) : QObject(parent) {}

    void attach(QCanBusDevice *device);
    void detach();

    // Around each writeFrame() that succeeded.
    int64_t beforeWrite() const;
    void written(int64_t before);

    int64_t pending() const { return handed - accepted; }
    int64_t acceptedFrames() const { return accepted; }
    void reset();

signals:
    // The interface took frames.
    void progressed();

private:
    void onFramesWritten(qint64 n);
    void onBytesWritten(qint64 n);

    QPointer<QCanBusDevice> device;
    QPointer<QAbstractSocket> socket;
    int64_t handed = 0, accepted = 0;
    // Over a socket: where each pending frame's bytes end in the stream.
    std::deque<int64_t> frameEnds;
    int64_t bytesHanded = 0, bytesLeft = 0;
};
