#include "MemorySerialPort.h"

#include <chrono>

QList<QByteArray> MemoryLine::written() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return log;
}

QString MemoryLine::openedDevice() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return device;
}

void MemoryLine::inject(const QByteArray &bytes)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        input.append(bytes);
    }
    arrived.notify_all();
}

void MemoryLine::breakLine()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        isBroken = true;
    }
    arrived.notify_all();
}

MemorySerialPort::MemorySerialPort(std::shared_ptr<MemoryLine> l) : line(std::move(l)) {}

bool MemorySerialPort::open(const QString &device)
{
    std::lock_guard<std::mutex> lock(line->mutex);
    line->device = device;
    line->isOpen = line->openSucceeds;
    return line->isOpen;
}

SerialPort::Dtr MemorySerialPort::raiseDtr()
{
    return line->dtr;
}

void MemorySerialPort::purge()
{
    std::lock_guard<std::mutex> lock(line->mutex);
    line->input.clear();
}

bool MemorySerialPort::write(const QByteArray &bytes)
{
    std::function<QByteArray(const QByteArray &)> responder;
    {
        std::lock_guard<std::mutex> lock(line->mutex);
        if (!line->isOpen || line->isBroken)
            return false;
        line->log.append(bytes);
        responder = line->responder;
    }
    if (responder)
        line->inject(responder(bytes));
    return true;
}

qint64 MemorySerialPort::waiting()
{
    std::lock_guard<std::mutex> lock(line->mutex);
    return line->isBroken ? 0 : line->input.size();
}

QByteArray MemorySerialPort::read(qint64 max)
{
    std::lock_guard<std::mutex> lock(line->mutex);
    const QByteArray out = line->input.left(max);
    line->input.remove(0, out.size());
    return out;
}

SerialPort::Wait MemorySerialPort::waitForData(int ms)
{
    std::unique_lock<std::mutex> lock(line->mutex);
    const auto before = line->input.size();
    const bool got = line->arrived.wait_for(lock, std::chrono::milliseconds(ms),
                                            [&] { return line->isBroken || line->input.size() > before; });
    if (line->isBroken)
        return Wait::Error;
    return got ? Wait::Data : Wait::Timeout;
}

bool MemorySerialPort::broken() const
{
    std::lock_guard<std::mutex> lock(line->mutex);
    return line->isBroken;
}

void MemorySerialPort::close()
{
    std::lock_guard<std::mutex> lock(line->mutex);
    line->isOpen = false;
}
