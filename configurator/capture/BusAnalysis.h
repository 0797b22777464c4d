#pragma once
#include "CanFrame.h"
#include "CaptureReader.h"

#include <QString>
#include <QVector>
#include <cstdint>
#include <memory>

// What is on a J1939 bus: one row per bus, data page, PGN and source address,
// from frames fed one at a time in time order. Shared by the capture files
// and the live scan; reassembles the transport protocol (TP.CM/TP.DT).
namespace Capture {

struct ScanRow {
    int dataPage = 0;
    uint32_t pgn = 0;        // PDU1 groups with the destination byte 0
    int sourceAddress = 0;
    int channel = -1;        // the bus (CanFrame::channel); -1 where the source names none
    int length = 0;          // largest complete arrival; the largest announced size when none came complete
    int64_t count = 0;       // complete arrivals
    bool viaBam = false;     // came complete by BAM
    bool viaRtsCts = false;  // came complete by RTS/CTS
    int64_t incomplete = 0;  // transfers that did not complete
    // Data packets (TP.DT) without an open session, from this row's sender
    // to the receiver of its last transfer.
    int64_t unannounced = 0;
    // Intervals between complete arrivals in tenths of a millisecond;
    // only when count >= 2.
    bool hasIntervals = false;
    int64_t medianTenthMs = 0;
    int64_t minTenthMs = 0;
    int64_t maxTenthMs = 0;

    // "BAM", "RTS/CTS", "BAM+RTS/CTS" or empty.
    QString transportText() const;
    // "12.3"; empty without intervals.
    QString medianText() const;
    QString minText() const;
    QString maxText() const;
    static QString tenthMsText(int64_t tenths);
};

// Not thread-safe: feed it and read its results on one thread.
class BusAnalysis
{
public:
    // J1939 timeouts of a session: between two frames of a BAM session, and
    // of an RTS/CTS session.
    static constexpr int64_t kBamGapUs = 750000;
    static constexpr int64_t kRtsCtsGapUs = 1250000;
    // Groups listed at most, far above any real bus: a node flooding the bus
    // with distinct groups cannot make the results (and what shows them)
    // grow without end. What arrives for further groups is only counted.
    static constexpr int kMaxGroups = 65536;

    BusAnalysis();
    ~BusAnalysis();
    BusAnalysis(const BusAnalysis &) = delete;
    BusAnalysis &operator=(const BusAnalysis &) = delete;

    // One frame, in time order. Frames that are not J1939 (error, remote,
    // 11-bit, extended data page) are only counted in skipped().
    void addFrame(const CanFrame &frame);
    // The bus clock has reached nowUs without a frame (a quiet live bus):
    // sessions silent for longer than their timeout count as incomplete.
    void expire(int64_t nowUs);
    // The capture has ended: sessions still open count as incomplete.
    // Frames may follow (a live scan that goes on).
    void finish();
    // Forget everything (the live scan's "clear").
    void clear();

    // Rows sorted by data page, PGN, source address. Sessions still open
    // are not in them yet.
    QVector<ScanRow> results() const;
    // The rows of the groups that changed (or came new) since the last call,
    // in the order the groups first came: what a live view needs to stay
    // current at a cost of what changed, not of all that is listed.
    QVector<ScanRow> takeChanged();

    int64_t frames() const;           // J1939 frames taken
    // Messages (arrivals and broken transfers) of groups beyond kMaxGroups.
    int64_t otherGroupMessages() const;
    const SkipCounts &skipped() const;
    int openSessions() const;
    // Data packets (TP.DT) no announcement opened a session for, all of
    // them (those of a row are in it too); and the sessions given up at
    // TransportSessions::kMaxOpenSessions (counted as incomplete).
    int64_t unannouncedPackets() const;
    int64_t droppedSessions() const;
    // Takes a capture reader's chunks whole (CaptureReader::setChunkConsumer),
    // so that most of the work on a large file is done on the threads that
    // parse it; every result is the same as with the frames one by one.
    ChunkConsumer *chunkConsumer();

    // For tests of the cost bounds: expiry entries taken or rebuilt so far,
    // and the interval values kept over all rows.
    int64_t sweepSteps() const;
    int64_t intervalValues() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
    std::unique_ptr<ChunkConsumer> m_chunks;
};

} // namespace Capture
