#pragma once
// The boot loader link: a thread that alone owns the serial port and carries
// out one transfer at a time as a run of 128-byte block exchanges.
#include "SerialPort.h"

#include <QFile>
#include <QString>
#include <QThread>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

class Tarm_SER : public QThread
{
    Q_OBJECT
public:
    using PortFactory = std::function<std::unique_ptr<SerialPort>()>;

    // Time bounds of the exchanges; tests may shorten them.
    struct Timings {
        int ackSilenceMs = 10;       // an acknowledgement is complete after this much quiet
        // ... unless it has fewer than 7 bytes: USB serial adapters hand
        // received bytes over in slices (a latency timer, often 16 ms), so
        // the rest of a short reply gets this much longer to arrive.
        int ackRestMs = 50;
        int ackLimitMs = 11000;      // no acknowledgement within this: the exchange failed
        int blockReplyLimitMs = 500; // no full block reply within this: the exchange failed
        int readRetryPauseMs = 10;   // pause after a failed block reply
        int maxTries = 10;           // failed exchanges of one block that end the transfer
    };

    enum { Idle = 0, Reading = 5, Writing = 6 };

    // Without a factory the link opens a real serial port.
    explicit Tarm_SER(PortFactory factory = {}, QObject *parent = nullptr);
    ~Tarm_SER() override;

    // Set before start().
    QString DeviceName;
    Timings timings;

    std::atomic<int32_t> PortOpen{0};
    // Written last by whichever side hands over (release), read with acquire.
    std::atomic<int32_t> State{Idle};
    int32_t MemSel = 0;
    // Read by the progress display while the link changes them.
    std::atomic<uint32_t> StartAddr{0};
    std::atomic<uint32_t> EndAddr{0};
    std::atomic<uint32_t> CurAddr{0};
    QString FileName;

    // What StartWrite and StartRead did.
    enum StartResult : int32_t {
        Started = 1,
        Busy = -1,         // a transfer is running
        FileUnusable = -2, // see StartWrite and StartRead
    };
    // FileUnusable: the file is not readable, empty or longer than the
    // region. Window thread only.
    StartResult StartWrite(int region, qint64 &size);
    // length 0 reads the whole region. FileUnusable: the file cannot be
    // created or the length exceeds the region.
    StartResult StartRead(int region, qint64 length);

    // Whether the last transfer ended because a block kept failing or the
    // link was stopped. Valid once State is 0 again.
    bool LastTransferFailed() const { return failed.load(std::memory_order_acquire); }

    // Why the last exchange of a failed transfer went wrong.
    enum class Fault {
        None,
        PortLost,   // the port reported an error it cannot recover from
        NotSent,    // the frame did not leave within its time
        NoAck,      // no acknowledgement within ackLimitMs
        Refused,    // the device answered, but not "O.K."
        NoReply,    // not a byte of a block reply within blockReplyLimitMs
        ShortReply, // part of a block reply, the rest never came
        BadReply,   // a block reply whose checksum or digits are wrong
        FileError,  // the transfer's file could not be read or written
        Stopped     // the link was stopped
    };
    struct Failure {
        Fault fault = Fault::None;
        uint32_t address = 0; // of the block that failed
        int tries = 0;        // exchanges of that block that failed
    };
    // Valid once State is 0 again after a failed transfer.
    Failure LastFailure() const { return failure; }
    // The fault in words, for the window and standard error.
    static QString faultText(Fault fault, const Timings &timings);

    // Ends the thread after the exchange in progress (within about 100 ms),
    // closes the transfer's file and releases the port. Blocks until done.
    void Stop();

signals:
    // Emitted on the link's thread each time State returns to 0.
    void TransferEnded();

protected:
    void run() override { Execute(); }
    virtual void Execute();

private:
    void OpenPort();
    void ReadStep();
    void WriteStep();
    Fault SendCommand(int32_t sel, uint32_t address, uint8_t code, uint16_t length);
    Fault SendBlock(int32_t sel, uint32_t address, uint8_t code, uint16_t length);
    Fault WaitAck();
    Fault ReceiveBlock();
    Fault sendFrame();
    void blockFailed(Fault fault);
    void endTransfer(bool failedTransfer, Fault fault = Fault::None);
    bool stopping() const { return stopRequested.load(std::memory_order_acquire); }
    void wakeLink();

    PortFactory factory;
    std::unique_ptr<SerialPort> Port;
    QFile FileHandle;
    uint8_t Block[128] = {};
    uint8_t BlockLen = 0;
    bool Resend = false;
    QByteArray TxFrame;
    int tries = 0;
    Failure failure; // written before State returns to 0

    std::atomic<bool> failed{false};
    std::atomic<bool> stopRequested{false};
    std::mutex wakeMutex;
    std::condition_variable wake;
};
