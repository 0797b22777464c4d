#pragma once
#include "CanFrame.h"
#include "CaptureReader.h"
#include "DataMap.h"
#include "Dm1.h"
#include "ProjectDocuments.h"
#include "SignalCodec.h"
#include "SignalMap.h"

#include <QByteArray>
#include <QString>
#include <QVector>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// The gateway's side of a bus, as the PLC sees it: fed with frames (from a
// capture or a live bus, in time order), it keeps the PROFIBUS input data
// the receive rows fill and the output data the send rows' frames carry,
// every DBC signal's value in them, when each row last came and whether it
// is stale, and the DM1/DM2 messages of every source address. Nothing is
// ever sent. Not thread-safe: feed and read on one thread.
namespace Monitor {

struct FrameRow {
    bool input = true;          // receive row (input data); else send row (output data)
    int row = 0;                // table row, from 1
    QString mnemonic;
    bool usable = false;        // data page, PGN and address read as numbers in range
    int dataPage = 0;
    uint32_t pgn = 0;           // PDU1 rule applied
    int destination = -1;       // a PDU1 row whose PGN names a destination; -1 any
    int sourceAddress = -1;     // -1 any (a transport row with an empty address)
    bool transport = false;
    int firstByte = 0;          // transport row: message byte (from 0) at offset
    int64_t offset = 0;         // in the input or output data
    int length = 8;
    int64_t timeoutUs = 0;      // stale after this long without an update; 0 never
    QString timeoutRule;        // "3 cycles of 100 ms (DBC)", "CAN timeout 5 s", ""

    int64_t count = 0;          // updates
    int64_t lastUs = -1;        // time of the last update (from the first frame); -1 none
    int64_t intervalUs = -1;    // between the last two updates; -1 none
    bool stale = false;
    int channel = -1;           // of the last update

    QString identityText() const; // "DP 0, PGN 0xF004, SA 0"
};

// Of rows, those that came and are not stale yet but would be, no frame
// coming any more (the end of a capture): their indices, in row order.
QVector<int> dueToGoStale(const QVector<FrameRow> &rows);
// "In 3, Out 1": rows by their side and number; empty for none.
QString rowList(const QVector<FrameRow> &rows, const QVector<int> &indices);

struct SignalState {
    int frameRow = -1;          // index into GatewayView::rows()
    SignalMapRow map;
    const Dbc::Message *message = nullptr; // owned by the view's signal map
    bool seen = false;          // a value has come
    uint64_t raw = 0;
    double value = 0;
    SignalCodec::Validity validity = SignalCodec::Validity::Missing;
    int64_t lastUs = -1;
    int64_t changes = 0;

    // Valid by the codec and its row not stale.
    bool valid(const FrameRow &row) const { return seen && validity == SignalCodec::Validity::Valid && !row.stale; }
};

// A signal's raw value and validity as the PLC has them: read from the
// input or output data given as bytes[0, size) from data offset base on
// (zeros outside them). scratch is working room, kept by the caller.
struct SignalReading {
    uint64_t raw = 0;
    SignalCodec::Validity validity = SignalCodec::Validity::Missing;
};
SignalReading readSignal(const SignalState &s, const uint8_t *bytes, int64_t base, int64_t size,
                         std::vector<uint8_t> &scratch);

struct DmState {
    bool dm2 = false;           // DM2 (previously active); else DM1
    int sourceAddress = 0;
    int channel = -1;
    QByteArray payload;         // as received, decoded again when the method changes
    Dm1::Message message;
    int64_t lastUs = 0;
    int64_t count = 0;
};

class GatewayView
{
public:
    GatewayView();
    ~GatewayView();
    GatewayView(const GatewayView &) = delete;
    GatewayView &operator=(const GatewayView &) = delete;

    // Reads the project: documents, data map, signal map, the CAN timeout
    // of pargen.xml. false with the reason when a document or DBC file
    // cannot be read. Frames seen so far are forgotten.
    bool load(const QString &projectDir, QString *error);
    bool load(ProjectDocuments &docs, const QString &projectDir, QString *error);
    // The same with the DBC files given (tests, fuzzers).
    bool load(ProjectDocuments &docs, QVector<DbcSource> sources, QString *error);
    // No project: only the DM1/DM2 messages are followed.
    void loadNothing();

    // How codes with the CM bit set lay out their SPN; stored messages are
    // decoded again.
    void setOlderSpnMethod(Dm1::SpnMethod method);
    Dm1::SpnMethod olderSpnMethod() const { return m_older; }

    // Called as things change, in time order; times from the first frame.
    std::function<void(int signalIndex, int64_t us)> onSignal;   // raw, validity or staleness changed
    std::function<void(bool input, int64_t us)> onBytes;         // input or output data changed
    std::function<void(int dmIndex, int64_t us)> onDm;            // a DM1/DM2 came

    // For a caller that decodes the signals elsewhere (on other threads,
    // from copies of their bytes): once set, the view leaves the signal
    // states alone and onSignal is not called; instead it tells where it
    // would decode the signals of a row (their bytes are then those of
    // signalSpan()) and when a row goes stale (its signals, all seen,
    // turn invalid). Set before the first frame.
    std::function<void(int rowIndex, int64_t us)> onRowSignals;
    std::function<void(int rowIndex, int64_t us)> onRowStale;
    // The part of the input or output data the signals of a row read.
    struct Span {
        int64_t begin = 0;
        int size = 0;
    };
    Span signalSpan(int rowIndex) const { return m_spans.value(rowIndex); }
    // Copies those bytes now (signalSpan().size of them), zeros past the data.
    void copySignalBytes(int rowIndex, uint8_t *out) const;

    // The clock starts at originUs of the frames' clock instead of at the
    // first frame (a live bus: when it was opened), so that it can advance
    // before any frame comes.
    void startAt(int64_t originUs);
    // One frame; frames that are not J1939 are left out.
    void addFrame(const Capture::CanFrame &f);
    // Takes a capture reader's chunks of frames whole
    // (CaptureReader::setChunkConsumer), as addFrame() one by one would.
    Capture::ChunkConsumer *chunkConsumer();
    // The bus clock has reached nowUs (from the first frame) without a
    // frame: rows go stale, transfers time out.
    void advanceTo(int64_t nowUs);
    // The capture has ended: open transfers are dropped.
    void finish();
    // The rows that came and are not stale yet but would be, no frame coming
    // any more (the end of a capture): indices into rows(), in row order.
    QVector<int> dueToGoStale() const;
    // Forget what the frames brought (a new start of the same capture).
    void reset();

    const QVector<FrameRow> &rows() const { return m_rows; }
    const QVector<SignalState> &signalStates() const { return m_signals; }
    const QVector<DmState> &dms() const { return m_dms; }
    const QByteArray &inputData() const { return m_input; }
    const QByteArray &outputData() const { return m_output; }
    // When each byte last changed (from the first frame); -1 never.
    const QVector<int64_t> &inputChangedUs() const { return m_inputChanged; }
    const QVector<int64_t> &outputChangedUs() const { return m_outputChanged; }
    const DataMap &dataMap() const { return m_dataMap; }
    const SignalMap &signalMap() const { return m_signalMap; }
    int64_t framesTaken() const { return m_frames; }
    int64_t nowUs() const { return m_nowUs; }
    // The capture's clock at the first frame; valid once a frame came.
    int64_t firstUs() const { return m_firstUs; }
    bool started() const { return m_started; }

private:
    struct Impl;
    class Chunks;
    std::unique_ptr<Impl> d;
    std::unique_ptr<Capture::ChunkConsumer> m_chunks;
    void passFrames(const std::vector<Capture::CanFrame> &frames, const std::vector<int64_t> &latest, uint32_t from,
                    uint32_t end);
    void setup(const DataMap &map, const XmlElement *rx, const XmlElement *tx, int64_t canTimeoutUs, SignalMap signalMap);
    void take(FrameRow &row, int index, const uint8_t *bytes, int size, int64_t t, int channel);
    void decodeSignals(int rowIndex, int64_t t, bool force);
    void dm(bool dm2, int source, int channel, const QByteArray &payload, int64_t t);
    void expire(int64_t t);

    QVector<FrameRow> m_rows;
    QVector<SignalState> m_signals;
    QVector<QVector<int>> m_rowSignals; // signal indices of each row
    QVector<Span> m_spans;              // of each row
    QVector<DmState> m_dms;
    QByteArray m_input, m_output;
    QVector<int64_t> m_inputChanged, m_outputChanged;
    DataMap m_dataMap;
    SignalMap m_signalMap;
    Dm1::SpnMethod m_older = Dm1::SpnMethod::Version1;
    int64_t m_frames = 0;
    int64_t m_firstUs = 0;
    int64_t m_nowUs = 0;
    int64_t m_nextDeadline = -1;
    bool m_started = false;
};

} // namespace Monitor
