#include "arm_usb.h"

#include "BootProtocol.h"
#include "SystemSerialPort.h"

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
        factory = [] { return makeSystemSerialPort(); };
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
    failure = Failure();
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
    failure = Failure();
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
        endTransfer(true, Fault::Stopped);
    if (Port)
        Port->close();
    Port.reset();
    PortOpen.store(0);
}

void Tarm_SER::endTransfer(bool failedTransfer, Fault fault)
{
    FileHandle.close();
    if (failedTransfer) {
        failure.fault = fault;
        failure.address = CurAddr.load(std::memory_order_relaxed);
        failure.tries = tries;
    }
    failed.store(failedTransfer, std::memory_order_relaxed);
    State.store(Idle, std::memory_order_release);
    emit TransferEnded();
}

QString Tarm_SER::faultText(Fault fault, const Timings &t)
{
    switch (fault) {
    case Fault::None: return QString();
    case Fault::PortLost: return QStringLiteral("the serial port failed or was removed");
    case Fault::NotSent: return QStringLiteral("the frame could not be sent within 1000 ms");
    case Fault::NoAck: return QStringLiteral("no answer from the device within %1 ms").arg(t.ackLimitMs);
    case Fault::Refused: return QStringLiteral("the device did not acknowledge the block");
    case Fault::NoReply: return QStringLiteral("no reply from the device within %1 ms").arg(t.blockReplyLimitMs);
    case Fault::ShortReply: return QStringLiteral("the reply stopped before the block was complete");
    case Fault::BadReply: return QStringLiteral("the reply's checksum was wrong");
    case Fault::FileError: return QStringLiteral("the file could not be read or written");
    case Fault::Stopped: return QStringLiteral("the update was stopped");
    }
    return QString();
}

void Tarm_SER::blockFailed(Fault fault)
{
    if (stopping())
        fault = Fault::Stopped;
    else if (Port && Port->broken())
        fault = Fault::PortLost;
    if (++tries >= timings.maxTries)
        endTransfer(true, fault);
}

void Tarm_SER::ReadStep()
{
    const uint32_t cur = CurAddr.load(std::memory_order_relaxed);
    Fault fault = SendCommand(MemSel, cur, BootProtocol::CodeRead, BootProtocol::BlockSize);
    if (fault == Fault::None)
        fault = ReceiveBlock();
    // Anything but a full block would shift every later block in the file.
    if (fault == Fault::None && BlockLen != BootProtocol::BlockSize)
        fault = Fault::ShortReply;
    if (fault != Fault::None) {
        if (!stopping())
            QThread::msleep(timings.readRetryPauseMs);
        blockFailed(fault);
        return;
    }
    tries = 0;
    if (FileHandle.write(reinterpret_cast<const char *>(Block), BlockLen) != BlockLen) {
        endTransfer(true, Fault::FileError);
        return;
    }
    const uint32_t next = cur + BootProtocol::BlockSize;
    CurAddr.store(next, std::memory_order_relaxed);
    if (next > EndAddr.load(std::memory_order_relaxed))
        endTransfer(!FileHandle.flush(), Fault::FileError);
}

void Tarm_SER::WriteStep()
{
    if (!Resend) {
        std::memset(Block, 0, sizeof Block);
        if (FileHandle.read(reinterpret_cast<char *>(Block), sizeof Block) < 0) {
            endTransfer(true, Fault::FileError);
            return;
        }
    }
    Resend = false;
    const uint32_t cur = CurAddr.load(std::memory_order_relaxed);
    Fault fault = SendBlock(MemSel, cur, BootProtocol::CodeWrite, BootProtocol::BlockSize);
    if (fault == Fault::None)
        fault = WaitAck();
    if (fault != Fault::None) {
        Resend = true;
        blockFailed(fault);
        return;
    }
    tries = 0;
    const uint32_t next = cur + BootProtocol::BlockSize;
    CurAddr.store(next, std::memory_order_relaxed);
    if (next > EndAddr.load(std::memory_order_relaxed))
        endTransfer(false);
}

Tarm_SER::Fault Tarm_SER::sendFrame()
{
    if (!Port || PortOpen.load() != 1)
        return Fault::PortLost;
    Port->purge();
    return Port->write(TxFrame) ? Fault::None : Fault::NotSent;
}

Tarm_SER::Fault Tarm_SER::SendCommand(int32_t sel, uint32_t address, uint8_t code, uint16_t length)
{
    TxFrame = BootProtocol::commandFrame(uint8_t(sel & 0xFF), address, code, length);
    return sendFrame();
}

Tarm_SER::Fault Tarm_SER::SendBlock(int32_t sel, uint32_t address, uint8_t code, uint16_t length)
{
    TxFrame = BootProtocol::dataFrame(uint8_t(sel & 0xFF), address, code, Block,
                                      std::min<int>(length, BootProtocol::BlockSize));
    return sendFrame();
}

Tarm_SER::Fault Tarm_SER::WaitAck()
{
    QElapsedTimer clock;
    clock.start();
    QByteArray reply; // without the late end of an earlier reply in front
    while (!stopping()) {
        const qint64 left = timings.ackLimitMs - clock.elapsed();
        if (left <= 0)
            return reply.isEmpty() ? Fault::NoAck : Fault::Refused;
        if (Port->waiting() > 0) {
            // At most 256 bytes make the reply; the rest is read and dropped.
            reply = BootProtocol::ackBody(reply + Port->read(Port->waiting())).left(BootProtocol::MaxAckReply);
        }
        if (reply.isEmpty()) {
            if (Port->waitForData(int(std::min<qint64>(left, WaitSlice))) == SerialPort::Wait::Error)
                return Fault::PortLost;
            continue;
        }
        // Bytes are there: the reply is complete once the line stays quiet,
        // a short one only once its rest had time to follow.
        const int quiet = BootProtocol::ackCanBeDecided(reply) ? timings.ackSilenceMs
                                                               : timings.ackSilenceMs + timings.ackRestMs;
        const SerialPort::Wait w = Port->waitForData(quiet);
        if (w == SerialPort::Wait::Error)
            return Fault::PortLost;
        if (w == SerialPort::Wait::Timeout && Port->waiting() == 0)
            return BootProtocol::isPositiveAck(reply) ? Fault::None : Fault::Refused;
    }
    return Fault::Stopped;
}

Tarm_SER::Fault Tarm_SER::ReceiveBlock()
{
    std::memset(Block, 0, sizeof Block);
    BlockLen = 0;
    Fault result = Fault::Stopped;
    QElapsedTimer clock;
    clock.start();
    while (!stopping()) {
        if (Port->waiting() >= BootProtocol::BlockReplySize) {
            const BootProtocol::BlockReply reply = BootProtocol::decodeBlockReply(Port->read(BootProtocol::MaxBlockReply));
            BlockLen = uint8_t(std::min<qsizetype>(reply.data.size(), BootProtocol::BlockSize));
            std::memcpy(Block, reply.data.constData(), BlockLen);
            result = reply.valid ? Fault::None : Fault::BadReply;
            break;
        }
        const qint64 left = timings.blockReplyLimitMs - clock.elapsed();
        if (left <= 0) {
            result = Port->waiting() > 0 ? Fault::ShortReply : Fault::NoReply;
            break;
        }
        if (Port->waitForData(int(std::min<qint64>(left, WaitSlice))) == SerialPort::Wait::Error) {
            result = Fault::PortLost;
            break;
        }
    }
    while (Port->waiting() > 0)
        Port->read(Port->waiting());
    return result;
}
