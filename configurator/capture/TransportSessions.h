#pragma once
#include "CanFrame.h"
#include "J1939Id.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

// The J1939 transport protocol (TP.CM / TP.DT, BAM and RTS/CTS) followed
// frame by frame, each bus on its own: which transfers complete and which
// fail. The bus analysis counts them; the monitor also takes the
// reassembled bytes, so keeping them is a choice (the scan of a large
// capture does without).
namespace Capture {

class TransportSessions
{
public:
    enum class Kind { Bam, RtsCts };

    // SAE J1939-21 timeouts. T1: between two data packets (and after a
    // BAM's announcement); T2: from a CTS to its first packet; T3: from an
    // RTS or the last packet of a window to the next CTS or the
    // acknowledgment; T4: from a hold (CTS for 0 packets) to the next CTS.
    // Tr: the time a node answers in; Th: how often a receiver renews a
    // hold (a renewed hold starts T4 again).
    static constexpr int64_t kT1Us = 750000;
    static constexpr int64_t kT2Us = 1250000;
    static constexpr int64_t kT3Us = 1250000;
    static constexpr int64_t kT4Us = 1050000;
    static constexpr int64_t kTrUs = 200000;
    static constexpr int64_t kThUs = 500000;
    // Kept for the callers that name the gap of each kind.
    static constexpr int64_t kBamGapUs = kT1Us;
    static constexpr int64_t kRtsCtsGapUs = kT3Us;
    static constexpr int kMaxMessage = 1785; // bytes of the largest message
    // Sessions open at once at most, over all buses: far above a real bus
    // (one BAM per sender and one RTS/CTS per pair), so that no capture can
    // make the table grow without end. Past it the session nearest to its
    // timeout is given up (Failure::TooManySessions).
    static constexpr int kMaxOpenSessions = 4096;

    // Why a transfer did not complete.
    enum class Failure {
        None,
        TimeoutT1,       // a data packet overdue
        TimeoutT2,       // no data after a CTS
        TimeoutT3,       // no CTS (or acknowledgment) after the RTS or a window
        TimeoutT4,       // a hold not renewed
        Aborted,         // Connection Abort, abortReason and abortedBy set
        BadSequence,     // a packet out of order (missing, or again unasked)
        UnexpectedData,  // a packet outside the window a CTS asked for
        CtsPastData,     // a CTS asking for packets never sent
        EarlyAcknowledge, // End of Message Acknowledgment before all packets
        Superseded,      // a new announcement from the same sender to the same receiver
        EndOfCapture,    // still open when the frames ended
        TooManySessions, // given up past kMaxOpenSessions
    };

    struct Transfer {
        Kind kind = Kind::Bam;
        int dataPage = 0;
        uint32_t pgn = 0;       // PDU1 rule applied
        int source = 0;
        int destination = 255;
        int size = 0;           // announced bytes
        int64_t timestampUs = 0; // of the frame that completed (or ended) it
        int16_t channel = -1;   // of the frame that announced it
        const uint8_t *data = nullptr; // size bytes when kept and complete, else nullptr
        Failure failure = Failure::None;
        int abortReason = 0;    // the Connection Abort's reason byte
        int abortedBy = -1;     // the address that sent it
        int packetsSeen = 0;    // data packets in order before it ended
    };
    // "T3 timeout: no CTS within 1250 ms", "aborted by 249: a timeout
    // occurred (reason 3)", ...
    static QString failureText(const Transfer &x);
    // The text of a Connection Abort's reason byte.
    static QString abortReasonText(int reason);

    // A data packet (TP.DT) that belongs to no open session. pgnKnown when
    // the sender's last session to that receiver on that bus named one.
    struct Orphan {
        int16_t channel = -1;
        int source = 0;
        int destination = 255;
        bool pgnKnown = false;
        int dataPage = 0;
        uint32_t pgn = 0;
    };
    using Orphaned = std::function<void(const Orphan &)>;
    using Completed = std::function<void(const Transfer &)>;
    using Failed = std::function<void(const Transfer &)>;

    explicit TransportSessions(bool keepData = false);
    ~TransportSessions();
    TransportSessions(const TransportSessions &) = delete;
    TransportSessions &operator=(const TransportSessions &) = delete;

    void onCompleted(Completed f) { m_completed = std::move(f); }
    void onFailed(Failed f) { m_failed = std::move(f); }
    void onOrphan(Orphaned f) { m_orphaned = std::move(f); }

    // A TP.CM or TP.DT frame (data page 0, PF 0xEC or 0xEB); true when f was
    // one and has been taken. Sessions are kept per bus (CanFrame::channel).
    bool take(const CanFrame &f, const J1939::Identifier &id);
    // Sessions silent past their timeout fail; every 100 ms of bus time
    // unless `now` asks for it at once.
    void sweep(int64_t nowUs, bool now = false);
    // Whether sweep(t) would do anything: sessions are open and t is
    // kSweepEveryUs past the last sweep, or before it. Times between do
    // nothing, so a caller may pass over them.
    bool sweepDue(int64_t t) const;
    int64_t lastSweepUs() const;
    static constexpr int64_t kSweepEveryUs = 100000;
    // Every open session fails (the end of a capture, a stopped scan).
    void finish();
    void clear();
    int openSessions() const;
    // Data packets without an open session, and sessions given up at the
    // bound, since the start (or clear()).
    int64_t orphanPackets() const;
    int64_t droppedSessions() const;
    // Expiry entries taken or rebuilt so far: bounded by the frames taken,
    // however the time runs (for the tests of that bound).
    int64_t sweepSteps() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    Completed m_completed;
    Failed m_failed;
    Orphaned m_orphaned;
};

} // namespace Capture
