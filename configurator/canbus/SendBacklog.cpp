#include "SendBacklog.h"

#include <QAbstractSocket>
#include <QCanBusDevice>
#include <algorithm>

void SendBacklog::attach(QCanBusDevice *d)
{
    detach();
    device = d;
    if (!d)
        return;
    socket = d->findChild<QAbstractSocket *>();
    connect(d, &QCanBusDevice::framesWritten, this, &SendBacklog::onFramesWritten);
    if (socket)
        connect(socket, &QAbstractSocket::bytesWritten, this, &SendBacklog::onBytesWritten);
}

void SendBacklog::detach()
{
    if (device)
        disconnect(device, nullptr, this, nullptr);
    if (socket)
        disconnect(socket, nullptr, this, nullptr);
    device = nullptr;
    socket = nullptr;
    frameEnds.clear();
}

void SendBacklog::reset()
{
    handed = accepted = 0;
    frameEnds.clear();
    bytesHanded = bytesLeft = 0;
}

int64_t SendBacklog::beforeWrite() const
{
    return socket ? socket->bytesToWrite() : 0;
}

void SendBacklog::written(int64_t before)
{
    ++handed;
    if (!socket)
        return;
    const int64_t added = std::max<int64_t>(0, socket->bytesToWrite() - before);
    if (added == 0) {
        // Written through at once: taken.
        ++accepted;
        return;
    }
    bytesHanded += added;
    frameEnds.push_back(bytesHanded);
}

void SendBacklog::onFramesWritten(qint64 n)
{
    if (socket || n <= 0)
        return;
    accepted = std::min<int64_t>(handed, accepted + int64_t(n));
    emit progressed();
}

void SendBacklog::onBytesWritten(qint64 n)
{
    if (n <= 0)
        return;
    bytesLeft += n;
    int64_t taken = 0;
    while (!frameEnds.empty() && frameEnds.front() <= bytesLeft) {
        frameEnds.pop_front();
        ++taken;
    }
    if (taken == 0)
        return;
    accepted = std::min(handed, accepted + taken);
    emit progressed();
}
