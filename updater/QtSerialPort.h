#pragma once
#include "SerialPort.h"
#include <memory>

class QSerialPort;

// SerialPort over Qt SerialPort: Windows COM ports and POSIX ttys alike.
class QtSerialPort : public SerialPort
{
public:
    QtSerialPort();
    ~QtSerialPort() override;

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
    bool checkError();
    std::unique_ptr<QSerialPort> port;
    bool isBroken = false;
};
