#pragma once
#include "CanFrame.h"
#include "TransportSessions.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>
#include <cstdint>

// Asking the bus for a parameter group (Request, PGN 0xEA00) and taking
// the answers: single frames, transport messages reassembled (BAM, and
// RTS/CTS to us, for which this side sends the CTS and the acknowledgment),
// and acknowledgments (0xE800) naming the group. Plain logic on a clock the
// caller hands in: it sends nothing itself, it says what to send.
namespace Capture {

class Requester
{
public:
    enum class Kind { Single, Bam, RtsCts, Acknowledgment };
    struct Answer {
        int64_t timestampUs = 0;
        int source = 0;
        int dataPage = 0;
        uint32_t pgn = 0;  // PDU1 rule applied
        QByteArray data;   // the answer's bytes; the 8 bytes of an acknowledgment
        Kind kind = Kind::Single;
        int control = 0;   // of an acknowledgment: 0 ACK, 1 NACK, 2 access denied, 3 cannot respond
    };

    static constexpr int kServiceTool = 0xF9;
    static constexpr int kGlobal = 255;

    // pgn with its data page bit (0..0x1FFFF); to: an address or kGlobal;
    // from: ours, 0..253.
    Requester(uint32_t pgn, int to, int from);

    // The Request frame (priority 6, three data bytes) at nowUs.
    CanFrame request(int64_t nowUs) const;
    // A frame heard: answers kept; what this side must send back (CTS,
    // acknowledgment, abort) appended to *reply, to be sent at once.
    void receive(const CanFrame &f, QVector<CanFrame> *reply);
    // The clock at nowUs without a frame: a transfer to us that stalled is
    // aborted (reason 3, a timeout), and the ones seen fail by their timeout.
    void expire(int64_t nowUs, QVector<CanFrame> *reply);

    QVector<Answer> takeAnswers();
    // Transfers of the group that did not complete, with why ("T1 timeout:
    // ..."), taken once.
    QStringList takeFailures();
    // A transfer to us is under way: worth waiting for past the usual wait.
    bool receiving() const { return m_in.open; }
    int to() const { return m_to; }
    int from() const { return m_from; }
    uint32_t pgn() const { return m_pgn; }

    // "0.012000,0,0xFEE5,8,nack 1,": the CSV of an answer, times from
    // originUs, and its header.
    static QString csvHeader();
    static QStringList csvFields(const Answer &a, int64_t originUs);
    static QString kindText(Kind k);

private:
    bool wanted(int dataPage, uint32_t pgn) const;
    bool fromWanted(int source) const { return m_to == kGlobal || source == m_to; }
    CanFrame connectionFrame(int control, int b1, int b2, int b3, int b4, int destination, int64_t t) const;
    void feed(const CanFrame &f);

    uint32_t m_pgn;  // with the data page bit
    int m_to, m_from;
    TransportSessions m_sessions{true};
    QVector<Answer> m_answers;
    QStringList m_failures;
    // The RTS/CTS transfer to us, as its receiver.
    struct Inbound {
        bool open = false;
        int source = 0;
        int size = 0;
        int packets = 0;
        int perCts = 255;
        int windowEnd = 0;
        int64_t lastUs = 0;
        bool awaitingFirst = false; // a CTS went out, no packet yet (T2)
    } m_in;
};

} // namespace Capture
