#pragma once
// An in-memory serial line for tests: what the link writes is logged and
// handed to a responder, whose answer becomes the bytes waiting to be read.
#include "SerialPort.h"

#include <QList>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

struct MemoryLine {
    // Called on the link's thread for every write; returns the device's reply.
    std::function<QByteArray(const QByteArray &frame)> responder;
    bool openSucceeds = true;
    SerialPort::Dtr dtr = SerialPort::Dtr::Raised;

    QList<QByteArray> written() const;
    QString openedDevice() const;
    void inject(const QByteArray &bytes); // bytes arriving from the device
    void breakLine();                     // as if the adapter was unplugged

private:
    friend class MemorySerialPort;
    mutable std::mutex mutex;
    std::condition_variable arrived;
    QByteArray input;
    QList<QByteArray> log;
    QString device;
    bool isOpen = false;
    bool isBroken = false;
};

class MemorySerialPort : public SerialPort
{
public:
    explicit MemorySerialPort(std::shared_ptr<MemoryLine> line);
    bool open(const QString &device) override;
    Dtr raiseDtr() override;
    void purge() override;
    bool write(const QByteArray &bytes) override;
    qint64 waiting() override;
    QByteArray read(qint64 max) override;
    Wait waitForData(int ms) override;
    bool broken() const override;
    void close() override;

private:
    std::shared_ptr<MemoryLine> line;
};
