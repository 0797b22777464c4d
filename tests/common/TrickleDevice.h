#pragma once
// A sequential device that hands its bytes over at most `step` at a time,
// as a pipe does: for the readers that must not care how input arrives.
#include <QByteArray>
#include <QIODevice>
#include <algorithm>
#include <cstring>

class TrickleDevice : public QIODevice
{
public:
    TrickleDevice(const QByteArray &data, int step) : m_data(data), m_step(step > 0 ? step : 1)
    {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }
    bool atEnd() const override { return m_pos >= m_data.size() && QIODevice::atEnd(); }
    qint64 bytesAvailable() const override { return (m_data.size() - m_pos) + QIODevice::bytesAvailable(); }

protected:
    qint64 readData(char *out, qint64 max) override
    {
        const qint64 n = std::min<qint64>({max, qint64(m_step), qint64(m_data.size() - m_pos)});
        if (n <= 0)
            return m_pos >= m_data.size() ? -1 : 0;
        std::memcpy(out, m_data.constData() + m_pos, size_t(n));
        m_pos += int(n);
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_data;
    int m_step;
    int m_pos = 0;
};
