// Frames as a bus or a capture hands them over, through the address-claim
// table (NAMEs, contention, Commanded Address by transport) and through the
// transport sessions with their outcomes. Whatever comes: at most one NAME
// holds an address on a bus, a NAME lost only to a lower one, every failed
// transfer has its reason, and the tables stay within their bounds. The
// same frames reach a requester as answers: it sends at most one frame back
// for each, and its answers are whole messages of the group it asked for.
#include "AddressClaims.h"
#include "FuzzCommon.h"
#include "NetworkNames.h"
#include "Requester.h"
#include "TransportSessions.h"

#include <QSet>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 64 * 1024)
        return -1;
    Capture::NetworkNames names;
    Capture::TransportSessions sessions(true);
    int64_t failures = 0, unexplained = 0, completes = 0;
    sessions.onFailed([&](const Capture::TransportSessions::Transfer &x) {
        ++failures;
        if (x.failure == Capture::TransportSessions::Failure::None
            || Capture::TransportSessions::failureText(x).isEmpty())
            ++unexplained;
    });
    sessions.onCompleted([&](const Capture::TransportSessions::Transfer &x) {
        ++completes;
        FUZZ_CHECK(x.data && x.size >= 1 && x.size <= Capture::TransportSessions::kMaxMessage, "complete without its bytes");
    });
    // The group and the address asked come from the first bytes.
    if (size < 2)
        return 0;
    const uint32_t asked = data[0] & 1 ? 0xFEEB : 0xEF00;
    Capture::Requester requester(asked, data[1] & 0x80 ? 255 : data[1] & 3, 0xF9);
    int64_t answersTaken = 0;
    size_t at = 2;
    int64_t now = 0;
    // A frame: 1 byte of time step, 1 of source, 1 of destination and kind,
    // 1 of length and bus, the data. The kinds are the ones this is about.
    static const uint32_t kPf[] = {0xEE, 0xEC, 0xEB, 0xEA, 0xFE};
    while (at + 4 <= size) {
        const uint8_t *p = data + at;
        now += int64_t(p[0]) * (p[0] & 0x80 ? 20000 : 1000);
        Capture::CanFrame f;
        f.timestampUs = now;
        f.extended = true;
        const uint32_t pf = kPf[(p[2] >> 5) % 5];
        const uint32_t ps = pf == 0xFE ? 0xD8 : (p[2] & 0x1F) == 0x1F ? 0xFF : (p[2] & 0x1F);
        f.id = (6u << 26) | (pf << 16) | (ps << 8) | p[1];
        f.dlc = uint8_t(std::min(p[3] & 0x0F, 8));
        f.channel = int16_t((p[3] >> 4) & 3);
        at += 4;
        for (int i = 0; i < f.dlc && at < size; ++i)
            f.data[i] = data[at++];
        names.addFrame(f);
        sessions.sweep(now);
        sessions.take(f, J1939::decode(f.id));
        FUZZ_CHECK(sessions.openSessions() <= Capture::TransportSessions::kMaxOpenSessions, "sessions past the bound");
        QVector<Capture::CanFrame> reply;
        requester.receive(f, &reply);
        if (p[0] & 0x40)
            requester.expire(now, &reply);
        FUZZ_CHECK(reply.size() <= 2, "%d frames sent back for one", int(reply.size()));
        for (const Capture::CanFrame &r : reply)
            FUZZ_CHECK(J1939::decode(r.id).source == 0xF9 && J1939::decode(r.id).pf == 0xEC, "a reply not ours");
        for (const Capture::Requester::Answer &a : requester.takeAnswers()) {
            ++answersTaken;
            FUZZ_CHECK(a.pgn == J1939::normalisePgn(asked), "an answer for another group");
            FUZZ_CHECK(a.data.size() <= Capture::TransportSessions::kMaxMessage, "an answer past the largest message");
        }
        requester.takeFailures();
    }
    names.expire(now + 10000000);
    sessions.finish();
    FUZZ_CHECK(unexplained == 0, "%lld of %lld failed transfers without a reason", (long long)unexplained,
               (long long)failures);
    FUZZ_CHECK(sessions.openSessions() == 0, "open after finish");

    const QVector<J1939::AddressClaims::Entry> entries = names.claims().entries();
    FUZZ_CHECK(entries.size() <= J1939::AddressClaims::kMaxEntries, "claim table past its bound");
    QSet<QPair<int, int>> held;
    for (const J1939::AddressClaims::Entry &e : entries) {
        FUZZ_CHECK(e.claims > 0 || e.commandedAddress >= 0, "an entry without a claim or a command");
        FUZZ_CHECK(e.firstUs <= e.lastUs, "first seen after last seen");
        if (e.state == J1939::AddressClaims::State::Claimed) {
            const QPair<int, int> slot(e.channel, e.sourceAddress);
            FUZZ_CHECK(!held.contains(slot), "two NAMEs hold address %d on bus %d", e.sourceAddress, e.channel);
            held.insert(slot);
            uint64_t holder = 0;
            FUZZ_CHECK(names.claims().holder(e.channel, e.sourceAddress, &holder) && holder == e.name,
                       "a claimed entry that does not hold its address");
            FUZZ_CHECK(e.sourceAddress < 254, "claimed at %d", e.sourceAddress);
        } else if (e.state == J1939::AddressClaims::State::Lost) {
            FUZZ_CHECK(e.lostTo < e.name, "lost to a higher NAME");
        }
        const QStringList fields = J1939::AddressClaims::csvFields(e, QString(), 0);
        FUZZ_CHECK(fields.size() == J1939::AddressClaims::csvHeader().count(QLatin1Char(',')) + 1, "CSV fields");
    }
    return 0;
}
