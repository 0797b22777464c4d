#include "Engine.h"
#include "J1939Id.h"
#include "TransportSessions.h"

#include <algorithm>

namespace Sim {

namespace {

constexpr uint32_t kPgnAcknowledgement = 0xE800;
constexpr int kTpPriority = 7;
constexpr int kNullAddress = 254;
constexpr int kGlobal = 255;

} // namespace

Engine::Engine(Setup setup) : cfg(std::move(setup))
{
    cfg.bamSpacingMs = std::clamp(cfg.bamSpacingMs, Setup::kMinBamSpacingMs, Setup::kMaxBamSpacingMs);
    if (cfg.claimAddresses)
        cfg.fillClaims();
    timers.resize(cfg.messages.size());
}

void Engine::start(int64_t nowUs)
{
    isStarted = true;
    startUs = nowUs;
    ready.clear();
    bams.clear();
    conns.clear();
    if (cfg.claimAddresses)
        for (const AddressClaim &c : cfg.claims)
            sendClaim(c.source, nowUs);
    // Spread over the first cycle so that equal rates do not all fall on
    // the same instant, 1 ms apart by table order.
    for (int i = 0; i < cfg.messages.size(); ++i) {
        const Message &m = cfg.messages.at(i);
        timers[i].nextUs = m.cyclic() ? nowUs + int64_t(i % std::max(1, m.cycleMs)) * 1000 : kNever;
    }
    dm1NextUs = cfg.dm1.enabled ? nowUs : kNever;
}

bool Engine::sending(int source) const
{
    return !lost.contains(source);
}

void Engine::pushFrame(uint32_t id, const QByteArray &data, int64_t dueUs)
{
    Capture::CanFrame f;
    f.timestampUs = dueUs;
    f.id = id & J1939::kMaxExtendedId;
    f.extended = true;
    f.dlc = uint8_t(std::min<qsizetype>(data.size(), 8));
    for (int i = 0; i < f.dlc; ++i)
        f.data[i] = uint8_t(data.at(i));
    ready.append(f);
}

void Engine::queueMessage(int priority, int dataPage, uint32_t pgn, int destination, int source,
                          const QByteArray &data, int64_t nowUs)
{
    if (!sending(source))
        return;
    if (data.size() <= 8) {
        pushFrame(J1939::encode(priority, dataPage, pgn, destination, source), data, nowUs);
        return;
    }
    if (answerTo >= 0) {
        // Also for a PDU2 group: the transfer, not the group, is addressed.
        openConnection(source, answerTo, dataPage, J1939::normalisePgn(pgn), data.left(1785), nowUs);
        return;
    }
    // A transfer of the same group still under way or waiting is not
    // doubled: its data is brought up to date instead.
    for (Bam &b : bams)
        if (b.source == source && b.pgn == pgn && b.dataPage == dataPage && b.nextPacket == 0) {
            b.data = data;
            return;
        }
    Bam b;
    b.source = source;
    b.dataPage = dataPage;
    b.pgn = J1939::normalisePgn(pgn);
    b.data = data.left(1785);
    // One BAM at a time from each sender.
    bool busy = false;
    for (const Bam &o : bams)
        busy = busy || o.source == source;
    b.nextUs = busy ? kNever : nowUs;
    bams.append(b);
}

void Engine::stepBams(int64_t nowUs)
{
    for (int i = 0; i < bams.size();) {
        Bam &b = bams[i];
        bool finished = false;
        while (b.nextUs <= nowUs) {
            const int packets = int((b.data.size() + 6) / 7);
            if (b.nextPacket == 0) {
                const int size = int(b.data.size());
                const uint32_t pgn = b.pgn | (uint32_t(b.dataPage) << 16);
                QByteArray cm(8, char(0xFF));
                cm[0] = char(0x20); // BAM
                cm[1] = char(size & 0xFF);
                cm[2] = char(size >> 8);
                cm[3] = char(packets);
                cm[5] = char(pgn & 0xFF);
                cm[6] = char((pgn >> 8) & 0xFF);
                cm[7] = char(pgn >> 16);
                pushFrame(J1939::encode(kTpPriority, 0, J1939::kPgnTpConnection, kGlobal, b.source), cm, b.nextUs);
            } else {
                QByteArray dt(8, char(0xFF));
                dt[0] = char(b.nextPacket);
                const QByteArray part = b.data.mid((b.nextPacket - 1) * 7, 7);
                for (int k = 0; k < part.size(); ++k)
                    dt[1 + k] = part.at(k);
                pushFrame(J1939::encode(kTpPriority, 0, J1939::kPgnTpData, kGlobal, b.source), dt, b.nextUs);
            }
            if (b.nextPacket == packets) {
                finished = true;
                break;
            }
            ++b.nextPacket;
            // Late by a whole spacing (the computer stalled): the packets
            // keep their spacing from now rather than catch up back to back.
            const int64_t spacingUs = int64_t(cfg.bamSpacingMs) * 1000;
            if (nowUs - b.nextUs > spacingUs)
                b.nextUs = nowUs;
            b.nextUs += spacingUs;
        }
        if (!finished) {
            ++i;
            continue;
        }
        const int source = b.source;
        bams.removeAt(i);
        // The sender's next transfer starts now.
        for (int k = 0; k < bams.size(); ++k)
            if (bams[k].source == source) {
                if (bams[k].nextUs == kNever) {
                    bams[k].nextUs = nowUs;
                    // Earlier in the list: run it in this pass too.
                    if (k < i)
                        i = k;
                }
                break;
            }
    }
}

void Engine::sendMessage(int index, int64_t nowUs, int destination)
{
    const Message &m = cfg.messages.at(index);
    const int dest = destination >= 0 ? destination : m.destination;
    queueMessage(m.priority, m.dataPage, m.pgn, dest, m.source, payload(m, nowUs - startUs), nowUs);
}

void Engine::sendDm1(int64_t nowUs, int destination)
{
    queueMessage(6, 0, Dm1::kPgnDm1, destination, cfg.dm1.source, Dm1::encode(cfg.dm1.message, cfg.dm1.method),
                 nowUs);
}

void Engine::sendClaim(int source, int64_t dueUs)
{
    for (const AddressClaim &c : cfg.claims)
        if (c.source == source) {
            QByteArray name(8, 0);
            for (int i = 0; i < 8; ++i)
                name[i] = char((c.name >> (8 * i)) & 0xFF);
            const bool have = sending(source);
            // An address given up is answered with "cannot claim" from the null address.
            const int from = have ? source : kNullAddress;
            pushFrame(J1939::encode(6, 0, J1939::kPgnAddressClaimed, kGlobal, from), name, dueUs);
            return;
        }
}

QVector<Capture::CanFrame> Engine::due(int64_t nowUs)
{
    if (!isStarted)
        return {};
    for (int i = 0; i < cfg.messages.size(); ++i) {
        Timer &t = timers[i];
        const Message &m = cfg.messages.at(i);
        if (t.nextUs > nowUs)
            continue;
        if (!m.cyclic()) {
            t.nextUs = kNever;
            continue;
        }
        const int64_t dueUs = t.nextUs;
        sendMessage(i, dueUs);
        t.nextUs += int64_t(m.cycleMs) * 1000;
        // Behind by a whole cycle (the computer slept): no burst to catch up.
        if (t.nextUs <= nowUs)
            t.nextUs = nowUs + int64_t(m.cycleMs) * 1000;
    }
    if (dm1NextUs <= nowUs) {
        sendDm1(dm1NextUs);
        dm1NextUs += int64_t(kDm1PeriodMs) * 1000;
        if (dm1NextUs <= nowUs)
            dm1NextUs = nowUs + int64_t(kDm1PeriodMs) * 1000;
    }
    stepBams(nowUs);
    for (int i = conns.size() - 1; i >= 0; --i)
        if (conns.at(i).deadlineUs < nowUs)
            abortConnection(i, 3, nowUs); // a timeout occurred
    QVector<Capture::CanFrame> out;
    out.swap(ready);
    return out;
}

int64_t Engine::nextDueUs() const
{
    if (!isStarted)
        return kNever;
    if (!ready.isEmpty())
        return ready.first().timestampUs;
    int64_t next = dm1NextUs;
    for (const Timer &t : timers)
        next = std::min(next, t.nextUs);
    for (const Bam &b : bams)
        next = std::min(next, b.nextUs);
    // Just past a deadline, when it has expired.
    for (const Connection &c : conns)
        next = std::min(next, c.deadlineUs == kNever ? kNever : c.deadlineUs + 1);
    return next;
}

bool Engine::answer(int source, int dataPage, uint32_t pgn, int requester, bool global, int64_t nowUs)
{
    // PDU1 groups go back to the one who asked, unless all were asked.
    const int dest = global ? kGlobal : requester;
    answerTo = global || requester >= kNullAddress ? -1 : requester;
    struct Reset {
        int &to;
        ~Reset() { to = -1; }
    } reset{answerTo};
    if (dataPage == 0 && pgn == J1939::kPgnAddressClaimed) {
        if (!cfg.claimAddresses)
            return false;
        sendClaim(source, nowUs);
        return true;
    }
    if (dataPage == 0 && pgn == Dm1::kPgnDm1) {
        if (!cfg.dm1.enabled || cfg.dm1.source != source)
            return false;
        sendDm1(nowUs, dest);
        return true;
    }
    for (int i = 0; i < cfg.messages.size(); ++i) {
        const Message &m = cfg.messages.at(i);
        if (m.enabled && m.source == source && m.dataPage == dataPage && m.pgn == pgn) {
            sendMessage(i, nowUs, (pgn >> 8) < 240 ? dest : 255);
            return true;
        }
    }
    return false;
}

void Engine::receive(const Capture::CanFrame &f, int64_t nowUs)
{
    if (!isStarted || !f.extended || f.error || f.remote)
        return;
    const J1939::Identifier id = J1939::decode(f.id);
    if (id.extendedDataPage)
        return;
    const QVector<int> ours = cfg.sources();

    if (id.dataPage == 0 && id.pgn == J1939::kPgnRequest && f.dlc >= 3) {
        const uint32_t requested = uint32_t(f.data[0]) | (uint32_t(f.data[1]) << 8) | (uint32_t(f.data[2]) << 16);
        const int dp = int((requested >> 16) & 1);
        const uint32_t pgn = J1939::normalisePgn(requested & 0xFFFF);
        const bool global = id.destination == kGlobal;
        if (!global && !ours.contains(id.destination))
            return;
        // A claim request is for every node; the others only from the addresses asked.
        for (int sa : ours) {
            if (!global && sa != id.destination)
                continue;
            if (!sending(sa) && !(dp == 0 && pgn == J1939::kPgnAddressClaimed))
                continue;
            if (answer(sa, dp, pgn, id.source, global, nowUs) || global)
                continue;
            // No negative acknowledgement to a global request (SAE J1939-21).
            QByteArray nack(8, char(0xFF));
            nack[0] = 1; // NACK
            nack[4] = char(id.source);
            nack[5] = char(requested & 0xFF);
            nack[6] = char((requested >> 8) & 0xFF);
            nack[7] = char((requested >> 16) & 0x03);
            pushFrame(J1939::encode(6, 0, kPgnAcknowledgement, kGlobal, sa), nack, nowUs);
        }
        return;
    }

    if (id.dataPage == 0 && id.pgn == J1939::kPgnTpConnection && ours.contains(id.destination)) {
        connectionFrame(f, id.destination, id.source, nowUs);
        return;
    }

    if (cfg.claimAddresses && id.dataPage == 0 && id.pgn == J1939::kPgnAddressClaimed && f.dlc == 8
        && ours.contains(id.source) && sending(id.source)) {
        uint64_t theirs = 0;
        for (int i = 0; i < 8; ++i)
            theirs |= uint64_t(f.data[i]) << (8 * i);
        for (const AddressClaim &c : cfg.claims) {
            if (c.source != id.source || c.name == theirs)
                continue;
            if (theirs < c.name) {
                // The lower NAME keeps the address: ours falls silent.
                lost.append(c.source);
                notices << QStringLiteral("Address %1 was claimed by a node of higher priority (NAME 0x%2): "
                                          "nothing more is sent from it.")
                               .arg(c.source)
                               .arg(theirs, 16, 16, QLatin1Char('0'));
            }
            sendClaim(c.source, nowUs);
        }
    }
}

QByteArray Engine::connectionCm(int control, const Connection &c, int b1, int b2, int b3, int b4) const
{
    const uint32_t pgn = c.pgn | (uint32_t(c.dataPage) << 16);
    QByteArray cm(8, char(0xFF));
    cm[0] = char(control);
    cm[1] = char(b1);
    cm[2] = char(b2);
    cm[3] = char(b3);
    cm[4] = char(b4);
    cm[5] = char(pgn & 0xFF);
    cm[6] = char((pgn >> 8) & 0xFF);
    cm[7] = char(pgn >> 16);
    return cm;
}

void Engine::openConnection(int source, int destination, int dataPage, uint32_t pgn, const QByteArray &data,
                            int64_t nowUs)
{
    // One connection per pair: a request while one is open gets the same
    // transfer, with the newer data once a CTS asks.
    for (Connection &c : conns)
        if (c.source == source && c.destination == destination) {
            if (c.pgn == pgn && c.dataPage == dataPage)
                c.data = data;
            return;
        }
    Connection c;
    c.source = source;
    c.destination = destination;
    c.dataPage = dataPage;
    c.pgn = pgn;
    c.data = data;
    c.deadlineUs = nowUs + Capture::TransportSessions::kT3Us;
    const int size = int(data.size()), packets = (size + 6) / 7;
    // No limit of packets per CTS (0xFF): the receiver chooses.
    pushFrame(J1939::encode(kTpPriority, 0, J1939::kPgnTpConnection, destination, source),
              connectionCm(0x10, c, size & 0xFF, size >> 8, packets, 0xFF), nowUs);
    conns.append(c);
}

void Engine::abortConnection(int index, int reason, int64_t nowUs)
{
    const Connection c = conns.at(index);
    conns.removeAt(index);
    pushFrame(J1939::encode(kTpPriority, 0, J1939::kPgnTpConnection, c.destination, c.source),
              connectionCm(0xFF, c, reason, 0xFF, 0xFF, 0xFF), nowUs);
    notices << QStringLiteral("The transfer of %1 from %2 to %3 was aborted: %4.")
                   .arg(J1939::pgnText(c.pgn))
                   .arg(c.source)
                   .arg(c.destination)
                   .arg(Capture::TransportSessions::abortReasonText(reason));
}

void Engine::connectionFrame(const Capture::CanFrame &f, int source, int from, int64_t nowUs)
{
    if (f.dlc < 8)
        return;
    const uint32_t announced = uint32_t(f.data[5]) | (uint32_t(f.data[6]) << 8) | (uint32_t(f.data[7]) << 16);
    const int dp = int((announced >> 16) & 1);
    const uint32_t pgn = J1939::normalisePgn(announced & 0xFFFF);
    int index = -1;
    for (int i = 0; i < conns.size(); ++i)
        if (conns.at(i).source == source && conns.at(i).destination == from && conns.at(i).pgn == pgn
            && conns.at(i).dataPage == dp)
            index = i;
    if (index < 0)
        return;
    Connection &c = conns[index];
    const int packets = int((c.data.size() + 6) / 7);
    switch (f.data[0]) {
    case 0x11: { // CTS
        const int count = f.data[1], next = f.data[2];
        if (count == 0) {
            c.holding = true;
            c.deadlineUs = nowUs + Capture::TransportSessions::kT4Us;
            return;
        }
        if (next < 1 || next > packets) {
            abortConnection(index, 7, nowUs); // a bad sequence number
            return;
        }
        c.holding = false;
        // The packets asked for, again if they were sent before.
        const int last = std::min(packets, next + count - 1);
        for (int k = next; k <= last; ++k) {
            QByteArray dt(8, char(0xFF));
            dt[0] = char(k);
            const QByteArray part = c.data.mid((k - 1) * 7, 7);
            for (int b = 0; b < part.size(); ++b)
                dt[1 + b] = part.at(b);
            pushFrame(J1939::encode(kTpPriority, 0, J1939::kPgnTpData, c.destination, c.source), dt, nowUs);
        }
        c.sentAll = last == packets;
        c.deadlineUs = nowUs + Capture::TransportSessions::kT3Us;
        return;
    }
    case 0x13: // end of message acknowledgment: done
        conns.removeAt(index);
        return;
    case 0xFF: // the receiver aborted
        notices << QStringLiteral("Address %1 aborted the transfer of %2 from %3: %4.")
                       .arg(from)
                       .arg(J1939::pgnText(c.pgn))
                       .arg(c.source)
                       .arg(Capture::TransportSessions::abortReasonText(f.data[1]));
        conns.removeAt(index);
        return;
    default:
        return;
    }
}

void Engine::setEnabled(int message, bool on, int64_t nowUs)
{
    if (message < 0 || message >= cfg.messages.size())
        return;
    cfg.messages[message].enabled = on;
    timers[message].nextUs = (isStarted && cfg.messages.at(message).cyclic()) ? nowUs : kNever;
}

void Engine::setCycle(int message, int cycleMs, int64_t nowUs)
{
    if (message < 0 || message >= cfg.messages.size())
        return;
    cfg.messages[message].cycleMs = std::max(0, cycleMs);
    timers[message].nextUs = (isStarted && cfg.messages.at(message).cyclic()) ? nowUs : kNever;
}

void Engine::setValue(int message, int signal, const SignalValue &value)
{
    if (message < 0 || message >= cfg.messages.size())
        return;
    QVector<SignalValue> &values = cfg.messages[message].values;
    if (signal >= 0 && signal < values.size())
        values[signal] = value;
}

void Engine::setTroubleCodes(const Dm1::Message &codes, Dm1::SpnMethod method, int64_t nowUs)
{
    cfg.dm1.message = codes;
    cfg.dm1.method = method;
    if (isStarted && cfg.dm1.enabled)
        dm1NextUs = nowUs;
}

void Engine::setBamSpacing(int ms)
{
    cfg.bamSpacingMs = std::clamp(ms, Setup::kMinBamSpacingMs, Setup::kMaxBamSpacingMs);
}

QStringList Engine::takeNotices()
{
    QStringList n;
    n.swap(notices);
    return n;
}

} // namespace Sim
