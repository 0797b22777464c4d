#pragma once
#include "J1939Name.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>
#include <cstdint>

// Who is on the bus: the NAMEs seen claiming addresses (Address Claimed,
// PGN 0xEE00), per bus, with the contention between them settled as the
// network does it: of two NAMEs claiming one address the lower keeps it.
// Fed in time order; plain data, for the command line and the windows.
namespace J1939 {

class AddressClaims
{
public:
    enum class State { Claimed, Lost, CannotClaim };

    struct Entry {
        int channel = -1;       // the bus, as the frames give it
        int sourceAddress = 0;  // of its latest claim (254: cannot claim)
        uint64_t name = 0;
        int64_t claims = 0;
        int64_t firstUs = 0, lastUs = 0;
        State state = State::Claimed;
        uint64_t lostTo = 0;    // the NAME that holds the address, when Lost
        // Commanded Address (PGN 0xFED8) naming this NAME, latest; -1: none.
        int commandedAddress = -1;
        int commandedBy = -1;
        int64_t commandedUs = 0;
    };

    // NAMEs kept at most per table: a flood of made-up NAMEs cannot make
    // it grow without end; further claims are only counted.
    static constexpr int kMaxEntries = 4096;

    // An Address Claimed message: source address, its eight data bytes.
    void claim(int channel, int source, const uint8_t data[8], int64_t tUs);
    // A Commanded Address message (nine bytes: the NAME, then the address
    // it is to take), whoever sent it.
    void commanded(int channel, int source, const uint8_t *data, int size, int64_t tUs);
    // A single frame, whatever it is: taken when it is an Address Claimed
    // message (data page 0, PF 0xEE, eight bytes). True when taken.
    bool takeFrame(int channel, uint32_t id29, const uint8_t *data, int dlc, int64_t tUs);
    void clear();

    // By bus, then address, then NAME.
    QVector<Entry> entries() const;
    // The NAME holding an address on a bus; false when none does.
    bool holder(int channel, int address, uint64_t *name = nullptr) const;
    int64_t otherClaims() const { return m_other; }
    // Grows with every change: a view redraws when it moved.
    uint64_t revision() const { return m_revision; }

    // "claimed", "lost to 0x...", "cannot claim".
    static QString stateText(const Entry &e);
    // The CSV columns of one entry (csvHeader()); channelName: the bus's
    // name, empty where the source names none; times in seconds from
    // originUs.
    static QString csvHeader();
    static QStringList csvFields(const Entry &e, const QString &channelName, int64_t originUs = 0);

private:
    Entry *entry(int channel, uint64_t name, int64_t tUs);
    static uint32_t slot(int channel, int address) { return (uint32_t(uint16_t(channel)) << 8) | uint32_t(address & 0xFF); }
    void release(const Entry &e);

    QVector<Entry> m_entries;
    QHash<QPair<int, quint64>, int> m_index; // (bus, NAME) -> position
    QHash<uint32_t, quint64> m_holders;      // (bus, address) -> NAME
    int64_t m_other = 0;
    uint64_t m_revision = 0;
};

} // namespace J1939
