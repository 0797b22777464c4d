#include "TransportSessions.h"

#include <functional>
#include <queue>
#include <unordered_map>
#include <vector>

namespace Capture {

namespace {

using Failure = TransportSessions::Failure;

// Where an RTS/CTS session stands; each waits for its own timeout.
enum class Phase {
    Packets,  // BAM, or inside a window a CTS opened: the next packet within T1
    FirstPacket, // a CTS came: its first packet within T2
    WaitCts,  // after the RTS or a window's last packet: a CTS within T3
    Hold,     // a CTS for 0 packets: the next CTS within T4
};

struct Session {
    TransportSessions::Kind kind = TransportSessions::Kind::Bam;
    Phase phase = Phase::Packets;
    int dataPage = 0;
    uint32_t pgn = 0;
    int size = 0;
    int packets = 0;
    int expected = 1;   // the sequence number the next TP.DT must carry
    int windowEnd = 0;  // the last packet the latest CTS asked for (RTS/CTS)
    int contiguous = 0; // packets 1..contiguous seen
    int64_t lastUs = 0;
    int16_t channel = -1;
    uint64_t serial = 0; // of its newest entry in the expiry queue
    std::vector<uint8_t> bytes; // only when the data is kept
};

int64_t limitOf(const Session &s)
{
    switch (s.phase) {
    case Phase::Packets: return TransportSessions::kT1Us;
    case Phase::FirstPacket: return TransportSessions::kT2Us;
    case Phase::WaitCts: return TransportSessions::kT3Us;
    case Phase::Hold: return TransportSessions::kT4Us;
    }
    return TransportSessions::kT3Us;
}

Failure timeoutOf(const Session &s)
{
    switch (s.phase) {
    case Phase::Packets: return Failure::TimeoutT1;
    case Phase::FirstPacket: return Failure::TimeoutT2;
    case Phase::WaitCts: return Failure::TimeoutT3;
    case Phase::Hold: return Failure::TimeoutT4;
    }
    return Failure::TimeoutT3;
}

// A session is one sender's to one receiver on one bus: the same pair on
// another bus is another session.
constexpr uint32_t sessionKey(int channel, int source, int destination)
{
    return (uint32_t(uint16_t(channel)) << 16) | uint32_t(((source & 0xFF) << 8) | (destination & 0xFF));
}

// When a session times out unless a frame of it comes first.
struct Expiry {
    int64_t atUs;
    uint32_t key;
    uint64_t serial;
    bool operator>(const Expiry &o) const { return atUs > o.atUs; }
};

// Pairs whose last session's group is remembered, for the orphan packets:
// forgotten all at once past this many.
constexpr size_t kMaxRemembered = 65536;

} // namespace

struct TransportSessions::Impl {
    bool keepData = false;
    std::unordered_map<uint32_t, Session> sessions;
    // Open sessions by the time they time out, earliest first; an entry is
    // stale once its session has ended or a newer frame of it came (serial).
    // A sweep takes only what has expired, so its cost does not depend on
    // how many sessions are open, whatever order the timestamps come in.
    std::priority_queue<Expiry, std::vector<Expiry>, std::greater<Expiry>> expiries;
    uint64_t nextSerial = 0;
    int64_t lastSweepUs = 0;
    int64_t sweepSteps = 0;
    int64_t orphans = 0;
    int64_t dropped = 0;
    // The group of each pair's last session: data page << 16 | PGN.
    std::unordered_map<uint32_t, uint32_t> lastGroup;

    // A frame of the session came at its lastUs: a new deadline. Stale
    // entries are dropped by rebuilding the queue once they outnumber the
    // open sessions, so the queue stays within twice their number.
    void touch(uint32_t key, Session &s);
    void remember(uint32_t key, const Session &s)
    {
        if (lastGroup.size() >= kMaxRemembered)
            lastGroup.clear();
        lastGroup[key] = (uint32_t(s.dataPage) << 16) | s.pgn;
    }
    // The key of the live session nearest its deadline; false when none.
    bool oldest(uint32_t *key)
    {
        while (!expiries.empty()) {
            const Expiry x = expiries.top();
            auto it = sessions.find(x.key);
            if (it != sessions.end() && it->second.serial == x.serial) {
                *key = x.key;
                return true;
            }
            expiries.pop();
            ++sweepSteps;
        }
        return false;
    }
};

TransportSessions::TransportSessions(bool keepData) : d(new Impl)
{
    d->keepData = keepData;
}

TransportSessions::~TransportSessions() = default;

namespace {

TransportSessions::Transfer transferOf(uint32_t key, const Session &s, int64_t t, Failure why = Failure::None)
{
    TransportSessions::Transfer x;
    x.kind = s.kind;
    x.dataPage = s.dataPage;
    x.pgn = s.pgn;
    x.source = (key >> 8) & 0xFF;
    x.destination = key & 0xFF;
    x.size = s.size;
    x.timestampUs = t;
    x.channel = s.channel;
    x.failure = why;
    x.packetsSeen = s.contiguous;
    return x;
}

} // namespace

void TransportSessions::Impl::touch(uint32_t key, Session &s)
{
    s.serial = ++nextSerial;
    expiries.push(Expiry{s.lastUs + limitOf(s), key, s.serial});
    if (expiries.size() > 2 * sessions.size() + 64) {
        std::vector<Expiry> fresh;
        fresh.reserve(sessions.size());
        for (const auto &kv : sessions)
            fresh.push_back(Expiry{kv.second.lastUs + limitOf(kv.second), kv.first, kv.second.serial});
        sweepSteps += int64_t(sessions.size());
        expiries = decltype(expiries)(std::greater<Expiry>(), std::move(fresh));
    }
}

bool TransportSessions::take(const CanFrame &f, const J1939::Identifier &id)
{
    if (id.dataPage != 0 || (id.pf != 0xEC && id.pf != 0xEB))
        return false;
    auto &sessions = d->sessions;
    const int64_t t = f.timestampUs;
    auto failIt = [&](std::unordered_map<uint32_t, Session>::iterator it, int64_t at, Failure why, int abortReason = 0,
                      int abortedBy = -1) {
        Transfer x = transferOf(it->first, it->second, at, why);
        x.abortReason = abortReason;
        x.abortedBy = abortedBy;
        sessions.erase(it);
        if (m_failed)
            m_failed(x);
    };
    // The open session of key, after its timeout check; nullptr when none.
    auto live = [&](uint32_t key) -> Session * {
        auto it = sessions.find(key);
        if (it == sessions.end())
            return nullptr;
        if (t - it->second.lastUs > limitOf(it->second)) {
            failIt(it, t, timeoutOf(it->second));
            return nullptr;
        }
        return &it->second;
    };
    auto fail = [&](uint32_t key, Failure why, int abortReason = 0, int abortedBy = -1) {
        auto it = sessions.find(key);
        if (it != sessions.end())
            failIt(it, t, why, abortReason, abortedBy);
    };
    auto complete = [&](uint32_t key) {
        auto it = sessions.find(key);
        if (it == sessions.end())
            return;
        const Session s = std::move(it->second);
        sessions.erase(it);
        Transfer x = transferOf(key, s, t);
        if (d->keepData)
            x.data = s.bytes.data();
        if (m_completed)
            m_completed(x);
    };

    if (id.pf == 0xEB) { // TP.DT
        if (f.dlc < 1)
            return true;
        const uint32_t key = sessionKey(f.channel, id.source, id.destination);
        Session *s = live(key);
        if (!s) {
            ++d->orphans;
            if (m_orphaned) {
                Orphan o;
                o.channel = f.channel;
                o.source = id.source;
                o.destination = id.destination;
                auto g = d->lastGroup.find(key);
                if (g != d->lastGroup.end()) {
                    o.pgnKnown = true;
                    o.dataPage = int(g->second >> 16);
                    o.pgn = g->second & 0xFFFF;
                }
                m_orphaned(o);
            }
            return true;
        }
        s->lastUs = t;
        const int seq = f.data[0];
        if (s->kind == Kind::RtsCts && (s->phase == Phase::WaitCts || s->phase == Phase::Hold)) {
            fail(key, Failure::UnexpectedData); // no CTS asked for it
            return true;
        }
        if (seq != s->expected) {
            fail(key, Failure::BadSequence); // missing, or again without a CTS asking for it
            return true;
        }
        if (d->keepData) {
            const int at = (seq - 1) * 7;
            for (int i = 0; i < 7 && at + i < s->size && 1 + i < f.dlc; ++i)
                s->bytes[size_t(at + i)] = f.data[1 + i];
        }
        ++s->expected;
        if (seq == s->contiguous + 1)
            ++s->contiguous;
        if (s->contiguous >= s->packets) {
            complete(key);
            return true;
        }
        s->phase = s->kind == Kind::RtsCts && seq >= s->windowEnd ? Phase::WaitCts : Phase::Packets;
        d->touch(key, *s);
        return true;
    }

    // TP.CM
    if (f.dlc < 8)
        return true; // no PGN to match
    const uint32_t announced = uint32_t(f.data[5]) | (uint32_t(f.data[6]) << 8) | (uint32_t(f.data[7]) << 16);
    const int dataPage = int((announced >> 16) & 1);
    const uint32_t pgn = J1939::normalisePgn(announced & 0xFFFF);
    const int src = id.source, dst = id.destination, ch = f.channel;
    auto matches = [&](const Session *s) { return s && s->dataPage == dataPage && s->pgn == pgn; };

    switch (f.data[0]) {
    case 16:   // RTS
    case 32: { // BAM
        const uint32_t key = sessionKey(ch, src, dst);
        Session s;
        s.kind = f.data[0] == 32 ? Kind::Bam : Kind::RtsCts;
        s.phase = s.kind == Kind::Bam ? Phase::Packets : Phase::WaitCts;
        s.dataPage = dataPage;
        s.pgn = pgn;
        s.size = int(f.data[1]) | (int(f.data[2]) << 8);
        s.packets = f.data[3];
        s.lastUs = t;
        s.channel = f.channel;
        // An announcement the protocol does not allow starts nothing.
        if (s.size < 1 || s.size > kMaxMessage || s.packets != (s.size + 6) / 7)
            return true;
        if (live(key))
            fail(key, Failure::Superseded); // a new transfer before the old one ended
        uint32_t victim = 0;
        while (int(sessions.size()) >= kMaxOpenSessions && d->oldest(&victim)) {
            ++d->dropped;
            fail(victim, Failure::TooManySessions);
        }
        if (d->keepData)
            s.bytes.assign(size_t(s.size), 0xFF);
        d->remember(key, s);
        Session &open = sessions[key];
        open = std::move(s);
        d->touch(key, open);
        return true;
    }
    case 17: { // CTS, from the receiver to the originator
        const uint32_t key = sessionKey(ch, dst, src);
        Session *s = live(key);
        if (!matches(s) || s->kind != Kind::RtsCts)
            return true;
        s->lastUs = t;
        const int count = f.data[1], next = f.data[2];
        if (count == 0) {
            s->phase = Phase::Hold; // the session stays open
            d->touch(key, *s);
            return true;
        }
        if (next < 1 || next > s->contiguous + 1) {
            fail(key, Failure::CtsPastData); // asks past packets never seen
            return true;
        }
        s->expected = next;
        s->windowEnd = std::min(s->packets, next + count - 1);
        s->phase = Phase::FirstPacket;
        d->touch(key, *s);
        return true;
    }
    case 19: { // end of message acknowledge: a complete session has ended already
        const uint32_t key = sessionKey(ch, dst, src);
        Session *s = live(key);
        if (matches(s) && s->kind == Kind::RtsCts)
            fail(key, Failure::EarlyAcknowledge);
        return true;
    }
    case 255: { // abort, from either side
        const uint32_t own = sessionKey(ch, src, dst), peer = sessionKey(ch, dst, src);
        if (matches(live(own)))
            fail(own, Failure::Aborted, f.data[1], src);
        if (peer != own && matches(live(peer)))
            fail(peer, Failure::Aborted, f.data[1], src);
        return true;
    }
    default:
        return true;
    }
}

bool TransportSessions::sweepDue(int64_t t) const
{
    return !d->sessions.empty() && (t - d->lastSweepUs >= kSweepEveryUs || t < d->lastSweepUs);
}

int64_t TransportSessions::lastSweepUs() const { return d->lastSweepUs; }

void TransportSessions::sweep(int64_t t, bool now)
{
    auto &sessions = d->sessions;
    if (!now && !sweepDue(t))
        return;
    if (sessions.empty())
        return;
    d->lastSweepUs = t;
    auto &queue = d->expiries;
    while (!queue.empty() && queue.top().atUs < t) {
        const Expiry x = queue.top();
        queue.pop();
        ++d->sweepSteps;
        auto it = sessions.find(x.key);
        if (it == sessions.end() || it->second.serial != x.serial)
            continue; // ended, or a later frame moved its deadline
        const Transfer failed = transferOf(it->first, it->second, t, timeoutOf(it->second));
        sessions.erase(it);
        if (m_failed)
            m_failed(failed);
    }
}

void TransportSessions::finish()
{
    std::unordered_map<uint32_t, Session> open;
    open.swap(d->sessions);
    d->expiries = decltype(d->expiries)();
    for (const auto &kv : open)
        if (m_failed)
            m_failed(transferOf(kv.first, kv.second, kv.second.lastUs, Failure::EndOfCapture));
}

void TransportSessions::clear()
{
    const bool keep = d->keepData;
    d.reset(new Impl);
    d->keepData = keep;
}

int64_t TransportSessions::sweepSteps() const
{
    return d->sweepSteps;
}

int TransportSessions::openSessions() const
{
    return int(d->sessions.size());
}

int64_t TransportSessions::orphanPackets() const
{
    return d->orphans;
}

int64_t TransportSessions::droppedSessions() const
{
    return d->dropped;
}

QString TransportSessions::abortReasonText(int reason)
{
    switch (reason) {
    case 1: return QStringLiteral("already in a connection-managed session and cannot take another");
    case 2: return QStringLiteral("resources needed for another task");
    case 3: return QStringLiteral("a timeout occurred");
    case 4: return QStringLiteral("a CTS came while data was being sent");
    case 5: return QStringLiteral("the limit of repeated requests was reached");
    case 6: return QStringLiteral("an unexpected data packet");
    case 7: return QStringLiteral("a bad sequence number");
    case 8: return QStringLiteral("a duplicate sequence number");
    case 9: return QStringLiteral("the message would be longer than 1785 bytes");
    case 255: return QStringLiteral("no reason given");
    default: return QStringLiteral("reason not defined");
    }
}

QString TransportSessions::failureText(const Transfer &x)
{
    switch (x.failure) {
    case Failure::None: return QString();
    case Failure::TimeoutT1: return QStringLiteral("T1 timeout: no data packet within 750 ms");
    case Failure::TimeoutT2: return QStringLiteral("T2 timeout: no data within 1250 ms of a CTS");
    case Failure::TimeoutT3: return QStringLiteral("T3 timeout: no CTS within 1250 ms");
    case Failure::TimeoutT4: return QStringLiteral("T4 timeout: a hold not renewed within 1050 ms");
    case Failure::Aborted:
        return QStringLiteral("aborted by %1: %2 (reason %3)").arg(x.abortedBy).arg(abortReasonText(x.abortReason)).arg(x.abortReason);
    case Failure::BadSequence: return QStringLiteral("a data packet out of sequence");
    case Failure::UnexpectedData: return QStringLiteral("a data packet no CTS asked for");
    case Failure::CtsPastData: return QStringLiteral("a CTS asking for packets never sent");
    case Failure::EarlyAcknowledge: return QStringLiteral("acknowledged before all packets came");
    case Failure::Superseded: return QStringLiteral("a new announcement before this transfer ended");
    case Failure::EndOfCapture: return QStringLiteral("still open at the end");
    case Failure::TooManySessions:
        return QStringLiteral("given up: more than %1 transfers open at once").arg(kMaxOpenSessions);
    }
    return QString();
}

} // namespace Capture
