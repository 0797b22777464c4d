#pragma once
#include <QString>
#include <cstdint>

// The benchmarks' bus: a candump log of a fully loaded 250 kbit/s J1939 bus
// (29-bit frames of 8 bytes back to back, 524 us each), a round of 200
// periodic groups from eight sources with random data, a BAM every 2000
// slots and an RTS/CTS transfer every 5000.
namespace ScanBench {

constexpr int64_t kFrameUs = 524; // 131 bits at 4 us
// Group m (0..199) of a round: PGN 0xF000 + m below 100, else 0xFF00 + m - 100,
// from source kSources[m % 8], priority m % 8.
constexpr uint8_t kSources[8] = {0x00, 0x03, 0x0B, 0x17, 0x21, 0x31, 0x33, 0x49};

// Writes `minutes` of bus; the frames written, or -1 with *error.
int64_t generate(const QString &path, int minutes, QString *error);

// Hostile captures: 20000 RTS/CTS transfers that stay open (no CTS comes),
// then `frames` frames whose times jump back by a second and forward again,
// inside the timeout; and one group whose gaps all differ (1 ms to 1 s).
int64_t generateBackAndForth(const QString &path, int64_t frames, QString *error);
int64_t generateDistinctGaps(const QString &path, int64_t frames, QString *error);
// Transfers announced (RTS) and never continued, each by another pair of
// addresses on one of up to 256 buses: far past the bound on open sessions.
int64_t generateManySessions(const QString &path, int64_t sessions, QString *error);

} // namespace ScanBench
