#include "Requester.h"
#include "J1939Id.h"

#include <algorithm>

namespace Capture {

namespace {
constexpr uint32_t kPgnAcknowledgment = 0xE800;
constexpr int kTpPriority = 7;

CanFrame frameOf(uint32_t id, const uint8_t *bytes, int n, int64_t t)
{
    CanFrame f;
    f.timestampUs = t;
    f.id = id & J1939::kMaxExtendedId;
    f.extended = true;
    f.dlc = uint8_t(n);
    for (int i = 0; i < n; ++i)
        f.data[i] = bytes[i];
    return f;
}
} // namespace

Requester::Requester(uint32_t pgn, int to, int from) : m_pgn(pgn & 0x1FFFF), m_to(to & 0xFF), m_from(from & 0xFF)
{
    m_sessions.onCompleted([this](const TransportSessions::Transfer &x) {
        if (!wanted(x.dataPage, x.pgn) || !fromWanted(x.source) || !x.data)
            return;
        if (x.destination != m_from && x.destination != kGlobal)
            return;
        Answer a;
        a.timestampUs = x.timestampUs;
        a.source = x.source;
        a.dataPage = x.dataPage;
        a.pgn = x.pgn;
        a.data = QByteArray(reinterpret_cast<const char *>(x.data), x.size);
        a.kind = x.kind == TransportSessions::Kind::Bam ? Kind::Bam : Kind::RtsCts;
        m_answers.append(a);
    });
    m_sessions.onFailed([this](const TransportSessions::Transfer &x) {
        if (!wanted(x.dataPage, x.pgn) || !fromWanted(x.source))
            return;
        if (x.destination != m_from && x.destination != kGlobal)
            return;
        m_failures << QStringLiteral("The transfer of %1 from %2 did not complete: %3.")
                          .arg(J1939::pgnText(x.pgn))
                          .arg(x.source)
                          .arg(TransportSessions::failureText(x));
    });
}

bool Requester::wanted(int dataPage, uint32_t pgn) const
{
    return dataPage == int((m_pgn >> 16) & 1) && J1939::normalisePgn(pgn) == J1939::normalisePgn(m_pgn & 0xFFFF);
}

CanFrame Requester::request(int64_t nowUs) const
{
    const uint8_t d[3] = {uint8_t(m_pgn), uint8_t(m_pgn >> 8), uint8_t(m_pgn >> 16)};
    return frameOf(J1939::encode(6, 0, J1939::kPgnRequest, m_to, m_from), d, 3, nowUs);
}

CanFrame Requester::connectionFrame(int control, int b1, int b2, int b3, int b4, int destination, int64_t t) const
{
    const uint8_t d[8] = {uint8_t(control), uint8_t(b1), uint8_t(b2), uint8_t(b3), uint8_t(b4),
                          uint8_t(m_pgn), uint8_t(m_pgn >> 8), uint8_t(m_pgn >> 16)};
    return frameOf(J1939::encode(kTpPriority, 0, J1939::kPgnTpConnection, destination, m_from), d, 8, t);
}

void Requester::feed(const CanFrame &f)
{
    m_sessions.take(f, J1939::decode(f.id));
}

void Requester::receive(const CanFrame &f, QVector<CanFrame> *reply)
{
    if (skipReason(f) != SkipReason::None)
        return;
    const J1939::Identifier id = J1939::decode(f.id);
    const int64_t t = f.timestampUs;
    m_sessions.sweep(t);
    if (id.dataPage == 0 && (id.pf == 0xEC || id.pf == 0xEB)) {
        feed(f);
        if (id.destination != m_from || id.source != m_in.source || !m_in.open) {
            // A new transfer to us: an RTS of the group from the one asked.
            if (id.pf == 0xEC && id.destination == m_from && f.dlc >= 8 && f.data[0] == 0x10 && fromWanted(id.source)) {
                const uint32_t announced = uint32_t(f.data[5]) | (uint32_t(f.data[6]) << 8) | (uint32_t(f.data[7]) << 16);
                const int size = f.data[1] | (f.data[2] << 8), packets = f.data[3];
                if (!wanted(int((announced >> 16) & 1), announced & 0xFFFF) || size < 9
                    || size > TransportSessions::kMaxMessage || packets != (size + 6) / 7)
                    return;
                if (m_in.open && m_in.source != id.source) {
                    // One transfer at a time: the second sender is told so.
                    const CanFrame busy = connectionFrame(0xFF, 1, 0xFF, 0xFF, 0xFF, id.source, t);
                    reply->append(busy);
                    return;
                }
                m_in.open = true;
                m_in.source = id.source;
                m_in.size = size;
                m_in.packets = packets;
                m_in.perCts = f.data[4] == 0 ? 255 : f.data[4];
                m_in.windowEnd = std::min(packets, m_in.perCts);
                m_in.lastUs = t;
                m_in.awaitingFirst = true;
                const CanFrame cts = connectionFrame(0x11, m_in.windowEnd, 1, 0xFF, 0xFF, id.source, t);
                feed(cts);
                reply->append(cts);
            }
            return;
        }
        // The transfer to us.
        if (id.pf == 0xEC && f.dlc >= 1 && f.data[0] == 0xFF) {
            m_in.open = false; // the sender aborted
            return;
        }
        if (id.pf != 0xEB || f.dlc < 1)
            return;
        m_in.lastUs = t;
        m_in.awaitingFirst = false;
        const int seq = f.data[0];
        if (seq != m_in.windowEnd)
            return;
        if (seq >= m_in.packets) {
            const CanFrame ack = connectionFrame(0x13, m_in.size & 0xFF, m_in.size >> 8, m_in.packets, 0xFF, id.source, t);
            feed(ack);
            reply->append(ack);
            m_in.open = false;
            return;
        }
        const int count = std::min(m_in.perCts, m_in.packets - seq);
        m_in.windowEnd = seq + count;
        m_in.awaitingFirst = true;
        const CanFrame cts = connectionFrame(0x11, count, seq + 1, 0xFF, 0xFF, id.source, t);
        feed(cts);
        reply->append(cts);
        return;
    }
    if (id.dataPage == 0 && id.pgn == kPgnAcknowledgment && f.dlc == 8) {
        const uint32_t named = uint32_t(f.data[5]) | (uint32_t(f.data[6]) << 8) | (uint32_t(f.data[7]) << 16);
        if ((named & 0x1FFFF) != m_pgn && !wanted(int((named >> 16) & 1), named & 0xFFFF))
            return;
        if (!fromWanted(id.source) || (id.destination != m_from && id.destination != kGlobal))
            return;
        Answer a;
        a.timestampUs = t;
        a.source = id.source;
        a.dataPage = int((named >> 16) & 1); // the group it answers for
        a.pgn = J1939::normalisePgn(named & 0xFFFF);
        a.data = QByteArray(reinterpret_cast<const char *>(f.data), 8);
        a.kind = Kind::Acknowledgment;
        a.control = f.data[0];
        m_answers.append(a);
        return;
    }
    if (!wanted(id.dataPage, id.pgn) || !fromWanted(id.source))
        return;
    if (id.isPdu1() && id.destination != m_from && id.destination != kGlobal)
        return;
    Answer a;
    a.timestampUs = t;
    a.source = id.source;
    a.dataPage = id.dataPage;
    a.pgn = id.pgn;
    a.data = QByteArray(reinterpret_cast<const char *>(f.data), f.dlc);
    m_answers.append(a);
}

void Requester::expire(int64_t nowUs, QVector<CanFrame> *reply)
{
    if (m_in.open) {
        const int64_t limit = m_in.awaitingFirst ? TransportSessions::kT2Us : TransportSessions::kT1Us;
        if (nowUs - m_in.lastUs > limit) {
            const CanFrame abort = connectionFrame(0xFF, 3, 0xFF, 0xFF, 0xFF, m_in.source, nowUs);
            feed(abort);
            reply->append(abort);
            m_in.open = false;
        }
    }
    m_sessions.sweep(nowUs, true);
}

QVector<Requester::Answer> Requester::takeAnswers()
{
    QVector<Answer> a;
    a.swap(m_answers);
    return a;
}

QStringList Requester::takeFailures()
{
    QStringList f;
    f.swap(m_failures);
    return f;
}

QString Requester::kindText(Kind k)
{
    switch (k) {
    case Kind::Single: return QString();
    case Kind::Bam: return QStringLiteral("BAM");
    case Kind::RtsCts: return QStringLiteral("RTS/CTS");
    case Kind::Acknowledgment: return QString();
    }
    return QString();
}

QString Requester::csvHeader()
{
    return QStringLiteral("time_s,source_address,pgn,length,data,transport");
}

QStringList Requester::csvFields(const Answer &a, int64_t originUs)
{
    const int64_t us = std::max<int64_t>(0, a.timestampUs - originUs);
    const QString time = QStringLiteral("%1.%2").arg(us / 1000000).arg(us % 1000000, 6, 10, QLatin1Char('0'));
    QString data = QString::fromLatin1(a.data.toHex().toUpper());
    if (a.kind == Kind::Acknowledgment)
        data = QStringLiteral("%1 %2").arg(a.control == 0 ? QStringLiteral("ack") : QStringLiteral("nack")).arg(a.control);
    // Data page 1 groups with their page bit, as they are asked for.
    const QString pgn = a.dataPage ? QStringLiteral("0x1%1").arg(a.pgn & 0xFFFF, 4, 16, QLatin1Char('0')).toUpper().replace(0, 2, QStringLiteral("0x"))
                                   : J1939::pgnText(a.pgn);
    return {time, QString::number(a.source), pgn, QString::number(a.data.size()), data, kindText(a.kind)};
}

} // namespace Capture
