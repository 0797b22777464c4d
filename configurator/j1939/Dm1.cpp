#include "Dm1.h"

#include <algorithm>

namespace Dm1 {

namespace {

constexpr uint32_t kSpnMask = kMaxSpn;

// The SPN's 19 bits in a code's first three bytes (b[0..2] are the DM1
// bytes 3-5 of a one-code message; bits numbered from 0, least significant).
// The FMI is always the low five bits of b[2].
//   version 4 (CM 0), and version 3 (CM 1), which has the same layout:
//     b[0] = SPN 7-0, b[1] = SPN 15-8, b[2] bits 7-5 = SPN 18-16
//   version 1 (CM 1), the SPN most significant bit first:
//     b[0] = SPN 18-11, b[1] = SPN 10-3, b[2] bits 7-5 = SPN 2-0
//   version 2 (CM 1), as version 1 with the first two bytes swapped:
//     b[0] = SPN 10-3, b[1] = SPN 18-11, b[2] bits 7-5 = SPN 2-0
uint32_t spnFrom(const uint8_t *b, SpnMethod method)
{
    const uint32_t top3 = uint32_t(b[2] >> 5);
    switch (method) {
    case SpnMethod::Version1: return (uint32_t(b[0]) << 11) | (uint32_t(b[1]) << 3) | top3;
    case SpnMethod::Version2: return (uint32_t(b[1]) << 11) | (uint32_t(b[0]) << 3) | top3;
    case SpnMethod::Version3:
    case SpnMethod::Version4: break;
    }
    return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (top3 << 16);
}

void spnInto(uint32_t spn, SpnMethod method, uint8_t *b)
{
    spn &= kSpnMask;
    uint8_t top3 = 0;
    switch (method) {
    case SpnMethod::Version1:
        b[0] = uint8_t(spn >> 11);
        b[1] = uint8_t(spn >> 3);
        top3 = uint8_t(spn & 7);
        break;
    case SpnMethod::Version2:
        b[0] = uint8_t(spn >> 3);
        b[1] = uint8_t(spn >> 11);
        top3 = uint8_t(spn & 7);
        break;
    case SpnMethod::Version3:
    case SpnMethod::Version4:
        b[0] = uint8_t(spn);
        b[1] = uint8_t(spn >> 8);
        top3 = uint8_t(spn >> 16);
        break;
    }
    b[2] = uint8_t((top3 << 5) | (b[2] & 0x1F));
}

uint8_t lampByte(int a, int b, int c, int d)
{
    return uint8_t(((a & 3) << 6) | ((b & 3) << 4) | ((c & 3) << 2) | (d & 3));
}

} // namespace

bool decode(const QByteArray &payload, Message *out, SpnMethod olderMethod)
{
    *out = Message();
    if (payload.size() < 6)
        return false;
    const auto *p = reinterpret_cast<const uint8_t *>(payload.constData());
    Lamps &l = out->lamps;
    l.mil = (p[0] >> 6) & 3;
    l.rsl = (p[0] >> 4) & 3;
    l.awl = (p[0] >> 2) & 3;
    l.pl = p[0] & 3;
    l.milFlash = (p[1] >> 6) & 3;
    l.rslFlash = (p[1] >> 4) & 3;
    l.awlFlash = (p[1] >> 2) & 3;
    l.plFlash = p[1] & 3;

    const qsizetype whole = (payload.size() - 2) / 4;
    out->codes.reserve(whole);
    for (qsizetype i = 0; i < whole; ++i) {
        const uint8_t *c = p + 2 + 4 * i;
        // All zero: "no active faults"; all FF: padding.
        if ((c[0] | c[1] | c[2] | c[3]) == 0 || (c[0] & c[1] & c[2] & c[3]) == 0xFF)
            continue;
        TroubleCode t;
        t.cm = c[3] >> 7;
        t.oc = c[3] & 0x7F;
        t.fmi = c[2] & 0x1F;
        t.spn = spnFrom(c, t.cm ? olderMethod : SpnMethod::Version4);
        out->codes.append(t);
    }
    return true;
}

QByteArray encode(const Message &m, SpnMethod method)
{
    const Lamps &l = m.lamps;
    QByteArray out;
    out.reserve(2 + 4 * std::max<qsizetype>(1, m.codes.size()) + 2);
    out.append(char(lampByte(l.mil, l.rsl, l.awl, l.pl)));
    out.append(char(lampByte(l.milFlash, l.rslFlash, l.awlFlash, l.plFlash)));
    const int cm = method == SpnMethod::Version4 ? 0 : 1;
    if (m.codes.isEmpty())
        out.append(4, '\0');
    for (const TroubleCode &t : m.codes) {
        uint8_t c[4] = {0, 0, uint8_t(t.fmi & 0x1F), uint8_t((cm << 7) | (t.oc & 0x7F))};
        spnInto(t.spn, method, c);
        out.append(reinterpret_cast<const char *>(c), 4);
    }
    // A single frame is always 8 bytes long.
    if (out.size() < 8)
        out.append(8 - out.size(), char(0xFF));
    return out;
}

QString fmiText(int fmi)
{
    static const char *const texts[32] = {
        "Valid data, above the normal range (most severe)",
        "Valid data, below the normal range (most severe)",
        "Data erratic, intermittent or wrong",
        "Voltage above normal or shorted to a high source",
        "Voltage below normal or shorted to a low source",
        "Current below normal or open circuit",
        "Current above normal or circuit grounded",
        "Mechanical system does not respond or is out of adjustment",
        "Frequency, pulse width or period abnormal",
        "Update rate abnormal",
        "Rate of change abnormal",
        "Root cause unknown",
        "Intelligent device or component faulty",
        "Out of calibration",
        "Special instructions",
        "Valid data, above the normal range (least severe)",
        "Valid data, above the normal range (moderately severe)",
        "Valid data, below the normal range (least severe)",
        "Valid data, below the normal range (moderately severe)",
        "Data received over the network in error",
        "Data drifted high",
        "Data drifted low",
        "Reserved",
        "Reserved",
        "Reserved",
        "Reserved",
        "Reserved",
        "Reserved",
        "Reserved",
        "Reserved",
        "Reserved",
        "Condition exists",
    };
    if (fmi < 0 || fmi > 31)
        return QString();
    return QString::fromLatin1(texts[fmi]);
}

QString lampText(int state, int flash)
{
    static const char *states[] = {"off", "on", "error", "n/a"};
    QString t = QString::fromLatin1(states[state & 3]);
    if ((state & 3) == 1 && (flash & 3) <= 1)
        t += flash == 0 ? QStringLiteral(", slow flash") : QStringLiteral(", fast flash");
    return t;
}

QStringList lampStateNames()
{
    return {QStringLiteral("off"), QStringLiteral("on"), QStringLiteral("error"), QStringLiteral("not available")};
}

} // namespace Dm1
