#pragma once
#include <QString>
#include <cstdint>

// The parts of a 29-bit J1939 identifier. The PGN is kept without its data
// page bit (0..0xFFFF), as the frame tables hold it.
namespace J1939 {

struct Identifier {
    int priority = 0;          // 0..7
    int extendedDataPage = 0;  // identifier bit 25; 1 is not J1939 (ISO 15765-3)
    int dataPage = 0;          // identifier bit 24
    int pf = 0;                // PDU format
    int ps = 0;                // PDU specific: destination (PDU1) or group extension (PDU2)
    uint32_t pgn = 0;          // PF << 8 | PS, with PS = 0 for PDU1 formats
    int destination = 255;     // PS for PDU1 formats, 255 (global) for PDU2
    int source = 0;

    bool isPdu1() const { return pf < 240; }
};

constexpr uint32_t kMaxExtendedId = 0x1FFFFFFF;

Identifier decode(uint32_t id29);
// The inverse, for frames we build (requests, tests). For PDU1 PGNs the
// destination goes into the low byte.
uint32_t encode(int priority, int dataPage, uint32_t pgn, int destination, int source);

// A PGN as the protocol compares it: for PDU1 formats (PF below 240) the
// low byte is a destination and does not belong to the group.
constexpr uint32_t normalisePgn(uint32_t pgn)
{
    pgn &= 0xFFFF;
    return ((pgn >> 8) < 240) ? (pgn & 0xFF00) : pgn;
}

// "0xF004": the form written into table cells and CSV columns.
QString pgnText(uint32_t pgn);

// Well-known parameter groups of the network layer.
constexpr uint32_t kPgnRequest = 0xEA00;
constexpr uint32_t kPgnTpConnection = 0xEC00; // TP.CM
constexpr uint32_t kPgnTpData = 0xEB00;       // TP.DT
constexpr uint32_t kPgnAddressClaimed = 0xEE00;

} // namespace J1939
