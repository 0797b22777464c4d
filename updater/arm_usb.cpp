#include "arm_usb.h"

#include "BootProtocol.h"
#include "QtSerialPort.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cstring>

namespace {
// Longest single block on the port, so a stop request is seen promptly.
constexpr int WaitSlice = 100;
} // namespace

Tarm_SER::Tarm_SER(PortFactory f, QObject *parent) : QThread(parent), factory(std::move(f))
{
    if (!factory)
        factory = [] { return std::unique_ptr<SerialPort>(new QtSerialPort); };
}

Tarm_SER::~Tarm_SER() { Stop(); }

void Tarm_SER::wakeLink()
{
    { std::lock_guard<std::mutex> lock(wakeMutex); }
    wake.notify_all();
}

void Tarm_SER::Stop()
{
    stopRequested.store(true, std::memory_order_release);
    wakeLink();
    if (isRunning())
        wait();
}

Tarm_SER::StartResult Tarm_SER::StartWrite(int region, qint64 &size)
{
    if (State.load(std::memory_order_acquire) != Idle)
        return Busy;
    const BootProtocol::Region r = BootProtocol::region(region);
    MemSel = BootProtocol::ProgramMemory;
    FileHandle.setFileName(FileName);
    if (!FileHandle.open(QIODevice::ReadOnly))
        return FileUnusable;
    size = FileHandle.size();
    // An empty file would write a block of zeros, a long one would run on
    // past the region: neither must reach the device.
    if (size <= 0 || size > qint64(r.size())) {
        FileHandle.close();
        return FileUnusable;
    }
    StartAddr.store(r.first, std::memory_order_relaxed);
    EndAddr.store(r.first + uint32_t(size) - 1, std::memory_order_relaxed);
    CurAddr.store(r.first, std::memory_order_relaxed);
    Resend = false;
    tries = 0;
    failed.store(false, std::memory_order_relaxed);
    State.store(Writing, std::memory_order_release);
    wakeLink();
    return Started;
}

Tarm_SER::StartResult Tarm_SER::StartRead(int region, qint64 length)
{
    if (State.load(std::memory_order_acquire) != Idle)
        return Busy;
    const BootProtocol::Region r = BootProtocol::region(region);
    if (length < 0 || length > qint64(r.size()))
        return FileUnusable;
    MemSel = BootProtocol::ProgramMemory;
    FileHandle.setFileName(FileName);
    if (!FileHandle.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return FileUnusable;
    StartAddr.store(r.first, std::memory_order_relaxed);
    EndAddr.store(length != 0 ? r.first + uint32_t(length) - 1 : r.last, std::memory_order_relaxed);
    CurAddr.store(r.first, std::memory_order_relaxed);
    tries = 0;
    failed.store(false, std::memory_order_relaxed);
    State.store(Reading, std::memory_order_release);
    wakeLink();
    return Started;
}

void Tarm_SER::OpenPort()
{
    Port = factory();
    if (!Port->open(DeviceName)) {
        PortOpen.store(0);
        return;
    }
    if (Port->raiseDtr() == SerialPort::Dtr::Failed) {
        Port->close();
        PortOpen.store(0);
        return;
    }
    PortOpen.store(1);
}

void Tarm_SER::Execute()
{
    OpenPort();
    while (!stopping()) {
        {
            std::unique_lock<std::mutex> lock(wakeMutex);
            wake.wait(lock, [this] { return stopping() || State.load(std::memory_order_acquire) != Idle; });
        }
        if (stopping())
            break;
        const int32_t s = State.load(std::memory_order_acquire);
        if (s == Reading)
            ReadStep();
        else if (s == Writing)
            WriteStep();
    }
    if (State.load(std::memory_order_acquire) != Idle)
        endTransfer(true);
    if (Port)
        Port->close();
    Port.reset();
    PortOpen.store(0);
}

void Tarm_SER::endTransfer(bool failedTransfer)
{
    FileHandle.close();
    failed.store(failedTransfer, std::memory_order_relaxed);
    State.store(Idle, std::memory_order_release);
    emit TransferEnded();
}

void Tarm_SER::blockFailed()
{
    if (++tries >= timings.maxTries)
        endTransfer(true);
}

void Tarm_SER::ReadStep()
{
    const uint32_t cur = CurAddr.load(std::memory_order_relaxed);
    // Anything but a full block would shift every later block in the file.
    if (!SendCommand(MemSel, cur, BootProtocol::CodeRead, BootProtocol::BlockSize) || !ReceiveBlock()
        || BlockLen != BootProtocol::BlockSize) {
        if (!stopping())
            QThread::msleep(timings.readRetryPauseMs);
        blockFailed();
        return;
    }
    tries = 0;
    if (FileHandle.write(reinterpret_cast<const char *>(Block), BlockLen) != BlockLen) {
        endTransfer(true);
        return;
    }
    const uint32_t next = cur + BootProtocol::BlockSize;
    CurAddr.store(next, std::memory_order_relaxed);
    if (next > EndAddr.load(std::memory_order_relaxed))
        endTransfer(!FileHandle.flush());
}

void Tarm_SER::WriteStep()
{
    if (!Resend) {
        std::memset(Block, 0, sizeof Block);
        if (FileHandle.read(reinterpret_cast<char *>(Block), sizeof Block) < 0) {
            endTransfer(true);
            return;
        }
    }
    Resend = false;
    const uint32_t cur = CurAddr.load(std::memory_order_relaxed);
    if (!SendBlock(MemSel, cur, BootProtocol::CodeWrite, BootProtocol::BlockSize) || !WaitAck()) {
        Resend = true;
        blockFailed();
        return;
    }
    tries = 0;
    const uint32_t next = cur + BootProtocol::BlockSize;
    CurAddr.store(next, std::memory_order_relaxed);
    if (next > EndAddr.load(std::memory_order_relaxed))
        endTransfer(false);
}

bool Tarm_SER::sendFrame()
{
    if (!Port || PortOpen.load() != 1)
        return false;
    Port->purge();
    return Port->write(TxFrame);
}

bool Tarm_SER::SendCommand(int32_t sel, uint32_t address, uint8_t code, uint16_t length)
{
    TxFrame = BootProtocol::commandFrame(uint8_t(sel & 0xFF), address, code, length);
    return sendFrame();
}

bool Tarm_SER::SendBlock(int32_t sel, uint32_t address, uint8_t code, uint16_t length)
{
    TxFrame = BootProtocol::dataFrame(uint8_t(sel & 0xFF), address, code, Block,
                                      std::min<int>(length, BootProtocol::BlockSize));
    return sendFrame();
}

bool Tarm_SER::WaitAck()
{
    QElapsedTimer clock;
    clock.start();
    QByteArray reply; // without the late end of an earlier reply in front
    while (!stopping()) {
        const qint64 left = timings.ackLimitMs - clock.elapsed();
        if (left <= 0)
            return false;
        if (Port->waiting() > 0) {
            // At most 256 bytes make the reply; the rest is read and dropped.
            reply = BootProtocol::ackBody(reply + Port->read(Port->waiting())).left(BootProtocol::MaxAckReply);
        }
        if (reply.isEmpty()) {
            if (Port->waitForData(int(std::min<qint64>(left, WaitSlice))) == SerialPort::Wait::Error)
                return false;
            continue;
        }
        // Bytes are there: the reply is complete once the line stays quiet,
        // a short one only once its rest had time to follow.
        const int quiet = BootProtocol::ackCanBeDecided(reply) ? timings.ackSilenceMs
                                                               : timings.ackSilenceMs + timings.ackRestMs;
        const SerialPort::Wait w = Port->waitForData(quiet);
        if (w == SerialPort::Wait::Error)
            return false;
        if (w == SerialPort::Wait::Timeout && Port->waiting() == 0)
            return BootProtocol::isPositiveAck(reply);
    }
    return false;
}

bool Tarm_SER::ReceiveBlock()
{
    std::memset(Block, 0, sizeof Block);
    BlockLen = 0;
    bool result = false;
    QElapsedTimer clock;
    clock.start();
    while (!stopping()) {
        if (Port->waiting() >= BootProtocol::BlockReplySize) {
            const BootProtocol::BlockReply reply = BootProtocol::decodeBlockReply(Port->read(BootProtocol::MaxBlockReply));
            BlockLen = uint8_t(std::min<qsizetype>(reply.data.size(), BootProtocol::BlockSize));
            std::memcpy(Block, reply.data.constData(), BlockLen);
            result = reply.valid;
            break;
        }
        const qint64 left = timings.blockReplyLimitMs - clock.elapsed();
        if (left <= 0)
            break;
        if (Port->waitForData(int(std::min<qint64>(left, WaitSlice))) == SerialPort::Wait::Error)
            break;
    }
    while (Port->waiting() > 0)
        Port->read(Port->waiting());
    return result;
}
