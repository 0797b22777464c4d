#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>
#include <cstdint>

// Diagnostic messages DM1 (active) and DM2 (previously active) of SAE
// J1939-73: two lamp bytes, then four bytes per diagnostic trouble code.
// Used both to read them off a bus and to send them from a simulated ECU.
namespace Dm1 {

constexpr uint32_t kPgnDm1 = 0xFECA;
constexpr uint32_t kPgnDm2 = 0xFECB;
// The largest SPN: 19 bits.
constexpr uint32_t kMaxSpn = 0x7FFFF;

// Two-bit lamp and flash states: 0 off, 1 on, 2 error, 3 not available.
struct Lamps {
    int mil = 3, rsl = 3, awl = 3, pl = 3;                 // byte 1: bits 7-6, 5-4, 3-2, 1-0
    int milFlash = 3, rslFlash = 3, awlFlash = 3, plFlash = 3; // byte 2, same order
    bool operator==(const Lamps &o) const
    {
        return mil == o.mil && rsl == o.rsl && awl == o.awl && pl == o.pl && milFlash == o.milFlash &&
               rslFlash == o.rslFlash && awlFlash == o.awlFlash && plFlash == o.plFlash;
    }
    bool operator!=(const Lamps &o) const { return !(*this == o); }
};

// How the SPN's 19 bits are laid into the first three bytes of a code.
// Version4 is today's form, sent with the CM bit 0; senders of the older
// forms set the CM bit to 1, and which of them they use is not in the
// message: it has to be known. Version 1 sends the SPN most significant bit
// first, version 2 likewise with the first two bytes swapped, version 3 has
// the layout of version 4 (Dm1.cpp gives the bits).
enum class SpnMethod { Version4, Version1, Version2, Version3 };

struct TroubleCode {
    uint32_t spn = 0;   // 19 bits
    int fmi = 0;        // 5 bits
    int oc = 0;         // occurrence count, 7 bits (127 = not available)
    int cm = 0;         // conversion method bit as sent
    bool operator==(const TroubleCode &o) const
    {
        return spn == o.spn && fmi == o.fmi && oc == o.oc && cm == o.cm;
    }
    bool operator!=(const TroubleCode &o) const { return !(*this == o); }
};

struct Message {
    Lamps lamps;
    QVector<TroubleCode> codes; // empty for "no active faults" (the all-zero code)
    bool operator==(const Message &o) const { return lamps == o.lamps && codes == o.codes; }
    bool operator!=(const Message &o) const { return !(*this == o); }
};

// Decodes a DM1/DM2 payload (a single frame or a reassembled transfer).
// `olderMethod` is used for codes whose CM bit is 1. false when the payload is
// shorter than 6 bytes; trailing bytes that do not make a whole code are
// ignored, and so are codes of four zero bytes ("no active faults") and of
// four FF bytes (padding) wherever they stand.
bool decode(const QByteArray &payload, Message *out, SpnMethod olderMethod = SpnMethod::Version1);

// The payload for a message: lamps, then the codes in the given method
// (Version4 writes CM 0; an older method writes CM 1; the codes' own cm is
// not looked at); spn, fmi and oc are cut to their bits. No codes gives the
// "no active faults" form: 6 bytes of lamps and the all-zero code, padded
// with FF to 8 bytes; one code is padded likewise.
QByteArray encode(const Message &m, SpnMethod method = SpnMethod::Version4);

// A short English text of the failure mode, for FMI 0-31 ("Voltage above
// normal or shorted to a high source" for 3); empty outside.
QString fmiText(int fmi);

// A lamp as a table shows it: its state ("off", "on", "error", "n/a"), and
// for a lamp that is on and flashes, ", slow flash" or ", fast flash".
QString lampText(int state, int flash);
// The four states as a choice list names them, in the order of their values.
QStringList lampStateNames();

} // namespace Dm1
