#pragma once
#include "CanFrame.h"
#include "DbcFile.h"
#include "Dm1.h"
#include "SignalMap.h"

#include <QByteArray>
#include <QString>
#include <QVector>
#include <cstdint>
#include <optional>

class ProjectDocuments;

// What a simulated engine sends: its messages with their rates and the
// values of their signals, its trouble codes and its address claims. Plain
// data; Sim::Engine runs it against a clock.
namespace Sim {

// How a signal's physical value moves over time.
enum class Wave {
    Constant,     // value
    Ramp,         // low to high over the period, then again from low
    Sine,         // between low and high, starting at low
    Step,         // low for the first half of the period, high for the second
    NotAvailable, // all ones over the signal's length
};
QString waveName(Wave w);                       // "constant", "ramp", ...
std::optional<Wave> waveOfName(const QString &name);

struct SignalValue {
    Dbc::Signal signal;
    Wave wave = Wave::Constant;
    double value = 0;
    double low = 0, high = 0;
    int periodMs = 10000;

    // The physical value at t microseconds since the start.
    double at(int64_t tUs) const;
};

// The physical value a signal starts with: the DBC's "GenSigStartValue"
// (a raw value, as the DBC keeps it), else 0 brought into its range.
double defaultValue(const Dbc::Signal &s, const Dbc::File *file = nullptr);

// A message's cycle, typed in or read from a DBC: 1 ms to an hour.
constexpr int kMinCycleMs = 1;
constexpr int kMaxCycleMs = 3600000;
constexpr bool cycleInRange(int64_t ms)
{
    return ms >= kMinCycleMs && ms <= kMaxCycleMs;
}

// A value typed for a signal that the DBC's range does not hold goes out
// as the nearest end of the range. *sent is what goes out for value (within
// the range it is value itself); the note says so when it differs
// ("8031.875 rpm sent: the DBC allows 0 to 8031.875"), else it is empty.
QString rangeNote(const Dbc::Signal &s, double value, double *sent);
// The same for a waveform's bounds ("From 0 to 8031.875 rpm sent: the DBC
// allows 0 to 8031.875").
QString rangeNote(const Dbc::Signal &s, double low, double high, double *sentLow, double *sentHigh);

struct Message {
    QString label;            // the receive row's mnemonic, else the DBC name, else the acronym
    int dataPage = 0;
    uint32_t pgn = 0;         // normalised (PDU1 groups with low byte 0)
    int destination = 255;    // PDU1 groups: the row's low byte; PDU2: 255
    int source = 0;
    int priority = 6;
    int length = 8;           // bytes; above 8 the message goes out as BAM
    int cycleMs = 0;          // 0: not sent cyclically
    bool onRequest = false;   // the row is "On Request": answers requests only
    bool enabled = true;      // the user's tick
    QString rateSource;       // "DBC", "catalogue", "set", "on request"
    QString dbcMessage;       // the DBC message's name when one matched
    QVector<SignalValue> values; // the DBC message's signals
    int row = 0;              // receive table row, from 1; 0 for a DBC-only message

    bool cyclic() const { return enabled && !onRequest && cycleMs > 0; }
    uint32_t identifier() const;
    // "EEC1 (0xF004) from 0"
    QString describe() const;
};

// The payload at t: all ones, then every signal's raw value written in
// through the shared signal codec. A multiplexed signal is written only
// when the multiplexor's value at t selects it.
QByteArray payload(const Message &m, int64_t tUs);

// An address one of the simulated nodes claims, with its NAME.
struct AddressClaim {
    int source = 0;
    uint64_t name = 0;
};

struct TroubleCodes {
    int source = 0;                        // the DM1 sender
    bool enabled = false;
    Dm1::Message message;
    Dm1::SpnMethod method = Dm1::SpnMethod::Version4;
};

struct Setup {
    QVector<Message> messages;
    TroubleCodes dm1;
    bool claimAddresses = false;
    QVector<AddressClaim> claims;          // one per simulated source address
    int bamSpacingMs = 50;                 // 50..200

    static constexpr int kMinBamSpacingMs = 50;
    static constexpr int kMaxBamSpacingMs = 200;
    static constexpr int kDefaultCycleMs = 100;

    // The distinct source addresses of the messages, ascending.
    QVector<int> sources() const;
    // A claim for every source without one (NAME from the address).
    void fillClaims();
    // nullptr when the setup sends no such group from that address.
    const Message *find(int dataPage, uint32_t pgn, int source) const;
};

// The setup a project gives: one message per receive row (DM1 rows turn on
// the trouble codes instead), matched with the DBC files of the project.
// Priority: DBC identifier, else the catalogue's, else 6. Cycle: the DBC's
// GenMsgCycleTime, else the catalogue's usual rate, else defaultCycleMs.
// A row without source address takes the DBC message's, else 0.
// withDbcOnly adds the DBC messages no row takes (extended identifiers).
// false with a message when a document or a DBC file cannot be read.
bool fromProject(ProjectDocuments &docs, const QString &projectDir, Setup *setup, QString *error,
                 int defaultCycleMs = Setup::kDefaultCycleMs, bool withDbcOnly = false);
// The same from the parts (tests).
void fromRows(const QVector<QStringList> &receiveRows, const QVector<DbcSource> &sources, Setup *setup,
              int defaultCycleMs = Setup::kDefaultCycleMs, bool withDbcOnly = false);

// Bus load. A classic CAN data frame with a 29-bit identifier and n data
// bytes is 67 + 8n bits before stuffing (SOF 1, arbitration 32, control 6,
// data 8n, CRC 16, ACK 2, EOF 7, interframe space 3). Of these, 54 + 8n
// (SOF to CRC) are stuffed: worst case one bit per four after the first,
// (54 + 8n - 1) / 4 more bits. The load given is with worst-case stuffing.
int frameBits(int dataBytes);
// Bits a second the setup's cyclic traffic takes (BAM transfers and DM1
// included), and that as a percentage of bitRate.
double bitsPerSecond(const Setup &setup);
double busLoadPercent(const Setup &setup, int bitRate);

// The NAME from its fields (SAE J1939-81): identity number 21 bits,
// manufacturer 11, ECU instance 3, function instance 5, function 8,
// reserved 1, vehicle system 7, vehicle system instance 4, industry group 3,
// arbitrary address capable 1.
uint64_t nameOf(uint32_t identity, int manufacturer, int function, int industryGroup = 0, int ecuInstance = 0);

} // namespace Sim
