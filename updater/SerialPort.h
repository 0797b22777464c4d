#pragma once
// The operations the boot loader link needs of a serial port, so the link runs
// over a real port or over an in-memory one in tests. All calls come from the
// link's own thread.
#include <QByteArray>
#include <QString>

class SerialPort
{
public:
    enum class Dtr { Raised, Unsupported, Failed };
    enum class Wait { Data, Timeout, Error };

    virtual ~SerialPort() = default;

    // 115200 baud 8N1, no flow control, exclusive. False when it cannot be opened.
    virtual bool open(const QString &device) = 0;
    // DTR up, RTS down. Unsupported: the driver has no modem lines (pty).
    virtual Dtr raiseDtr() = 0;
    // Discards pending output and every received byte not yet read.
    virtual void purge() = 0;
    // Queues the bytes and waits at most 1000 ms for them to leave.
    virtual bool write(const QByteArray &bytes) = 0;
    // Received bytes waiting to be read; 0 when the port fails.
    virtual qint64 waiting() = 0;
    // Up to max waiting bytes, without blocking.
    virtual QByteArray read(qint64 max) = 0;
    // Blocks until bytes newer than the waiting ones arrive, or ms pass.
    virtual Wait waitForData(int ms) = 0;
    // True once the port reported an error it cannot recover from (device gone).
    virtual bool broken() const = 0;
    virtual void close() = 0;
};
