#pragma once
// The boot loader's text protocol: frames sent to the device and the checks
// of its replies. Plain functions over bytes so the link, the tests and the
// fuzzers share one definition.
#include <QByteArray>
#include <cstdint>

namespace BootProtocol {

constexpr int BlockSize = 128;           // bytes per read or write
constexpr int CommandFrameSize = 15;     // header + CR
constexpr int FullDataFrameSize = 17 + 2 * BlockSize; // 273
constexpr int BlockReplySize = 2 * BlockSize + 2;     // 258: digits + checksum
constexpr int MaxBlockReply = 320;       // most bytes taken as one block reply
constexpr int MaxAckReply = 256;         // most bytes taken as one acknowledgement

constexpr uint8_t CodeWrite = 0x02;
constexpr uint8_t CodeRead = 0x03;
constexpr uint8_t ProgramMemory = 0x00;

// Program-memory regions: 0 firmware, 1 project image.
struct Region {
    uint32_t first;
    uint32_t last; // inclusive
    uint32_t size() const { return last - first + 1; }
};
constexpr Region FirmwareRegion{0x4000, 0x23FFF};
constexpr Region ProjectRegion{0x24000, 0x27FFF};
// Region for 0 or 1; any other value is taken as 1.
Region region(int index);

// "SS" "AAAAAA" "CC" "LLLL" CR, upper-case hex.
QByteArray commandFrame(uint8_t sel, uint32_t address, uint8_t code, uint16_t length);
// Header, two digits per data byte, XOR checksum of the data, CR.
QByteArray dataFrame(uint8_t sel, uint32_t address, uint8_t code, const uint8_t *data, int length);

// Carriage returns and line feeds in front of an acknowledgement are the
// late end of an earlier reply (a USB serial adapter hands the last byte of
// a reply over in a slice of its own): they are not part of this one.
QByteArray ackBody(const QByteArray &received);
// Bytes (after that lead) from which an acknowledgement is decided at once
// when the line goes quiet; a shorter one may still be waiting for its rest.
constexpr int AckDecisionSize = 7;
bool ackCanBeDecided(const QByteArray &received);
// Positive when bytes 3..6 of the body are "O.K."; a shorter body is negative.
bool isPositiveAck(const QByteArray &received);

struct BlockReply {
    bool valid = false;
    QByteArray data; // the decoded bytes, valid or not
};
// Upper-case hex digits before the last two bytes are data (others skipped),
// paired high nibble first, an odd last digit dropped; the last two bytes are
// the checksum in either case. Valid when the XOR matches and there are at
// most 128 data bytes.
BlockReply decodeBlockReply(const QByteArray &reply);

} // namespace BootProtocol
