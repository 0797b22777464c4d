#pragma once
// A boot loader for the in-memory line: answers write and read frames on a
// program memory, with scripted faults. Runs on the link's thread.
#include "MemorySerialPort.h"

#include <QByteArray>
#include <QList>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

struct MemoryDevice {
    QByteArray memory = QByteArray(0x28000, '\xFF');
    // Return an empty optional-like marker (null QByteArray) to answer normally.
    std::function<QByteArray(int exchange, const QByteArray &frame)> fault;
    std::atomic<int> exchanges{0};
    std::mutex mutex;

    QByteArray answer(const QByteArray &frameWithCr)
    {
        std::lock_guard<std::mutex> lock(mutex);
        const int n = ++exchanges;
        if (fault) {
            const QByteArray f = fault(n, frameWithCr);
            if (!f.isNull())
                return f;
        }
        const QByteArray frame = frameWithCr.chopped(1);
        bool ok = true;
        const uint addr = frame.mid(2, 6).toUInt(&ok, 16);
        const QByteArray code = frame.mid(8, 2);
        const int len = int(frame.mid(10, 4).toUInt(&ok, 16));
        if (code == "02") {
            const QByteArray data = QByteArray::fromHex(frame.mid(14, 2 * len));
            memory.replace(int(addr), len, data);
            return "02 O.K.\r";
        }
        const QByteArray block = memory.mid(int(addr), len);
        uint8_t sum = 0;
        for (char c : block)
            sum ^= uint8_t(c);
        return block.toHex().toUpper() + QByteArray::number(sum, 16).rightJustified(2, '0').toUpper();
    }

    // A line whose responder is this device.
    std::shared_ptr<MemoryLine> line()
    {
        auto l = std::make_shared<MemoryLine>();
        l->responder = [this](const QByteArray &f) { return answer(f); };
        return l;
    }
};
