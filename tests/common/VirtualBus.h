#pragma once
// Qt's virtual CAN bus for the tests that send: the bus of this test
// program, and a second node on it that keeps what it hears.
#include "CanFrame.h"

#include <QCanBus>
#include <QCanBusDevice>
#include <QCanBusFrame>
#include <QHostAddress>
#include <QTcpServer>
#include <QTest>

namespace VirtualBus {

inline bool present()
{
    return QCanBus::instance()->plugins().contains(QStringLiteral("virtualcan"));
}

// A port of our own, so that no other program on the plugin's usual port
// hears the test. The plugin serves one port per process: the tests of a
// program take turns on it.
inline QString name()
{
    static const QString bus = [] {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        return QStringLiteral("tcp://127.0.0.1:%1/can0").arg(probe.serverPort());
    }();
    return bus;
}

struct Node {
    QCanBusDevice *device = nullptr;
    QVector<QCanBusFrame> heard;
    std::function<void(const QCanBusFrame &)> onFrame;
    Node()
    {
        QString error;
        device = QCanBus::instance()->createDevice(QStringLiteral("virtualcan"), name(), &error);
        if (!device)
            return;
        QObject::connect(device, &QCanBusDevice::framesReceived, [this] {
            while (device->framesAvailable())
                for (const QCanBusFrame &f : device->readAllFrames()) {
                    heard << f;
                    if (onFrame)
                        onFrame(f);
                }
        });
        device->connectDevice();
    }
    ~Node() { delete device; }
    Node(const Node &) = delete;
    Node &operator=(const Node &) = delete;
    bool connected()
    {
        return device && QTest::qWaitFor([this] { return device->state() == QCanBusDevice::ConnectedState; }, 5000);
    }
    void send(const Capture::CanFrame &f)
    {
        QCanBusFrame q(f.id, QByteArray(reinterpret_cast<const char *>(f.data), f.dlc));
        q.setExtendedFrameFormat(f.extended);
        device->writeFrame(q);
    }
    // A 29-bit frame with its data given in hexadecimal.
    void send(uint32_t id, const char *hex)
    {
        QCanBusFrame q(id, QByteArray::fromHex(hex));
        q.setExtendedFrameFormat(true);
        device->writeFrame(q);
    }
    QVector<QCanBusFrame> withId(uint32_t id) const
    {
        QVector<QCanBusFrame> out;
        for (const QCanBusFrame &f : heard)
            if (f.frameId() == id)
                out << f;
        return out;
    }
};

} // namespace VirtualBus
