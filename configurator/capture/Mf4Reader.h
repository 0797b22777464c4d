#pragma once
#include "CanFrame.h"

#include <QString>
#include <cstdint>
#include <functional>

class QIODevice;

// MDF 4 (.MF4) bus logging files, read by following their blocks: the
// header's data groups, their channel groups, the CAN_DataFrame,
// CAN_RemoteFrame and CAN_ErrorFrame groups found by the names of their
// channels, records from DT, DZ and lists of them (DL, HL), data bytes in
// the records or as variable-length data (SD blocks or a VLSD channel
// group). The groups of several data groups are merged by time. Private to
// CaptureReader, which holds the public interface.
namespace Capture {
namespace Mf4 {

// "MDF     " (finalized) or "UnFinMF " (still being written) at the start.
bool isMf4(const char *head, int n);

struct Events {
    std::function<bool()> stopped;                // polled between chunks
    std::function<void(int64_t bytes)> progress;  // bytes of data blocks taken so far
    // A frame; bus as its BusChannel value gives it (-1 where the group has none).
    std::function<void(CanFrame &f, int bus)> frame;
    std::function<void()> fd;                     // a CAN FD frame, skipped
    std::function<void()> other;                  // a record of another group (LIN, ...)
    std::function<void(int64_t offset)> unreadable; // byte offset in the file (of the block for compressed data)
};

enum class Result { Done, Stopped, NotMf4, ReadError };

// Reads dev, which must allow seeking, from its start. *records gets the
// count of records read. With jobs above 1 the DZ blocks of a list are
// inflated ahead on that many worker threads (QThreadPool) while this
// thread reads the records: the results are the same for any number.
Result read(QIODevice *dev, const Events &events, int64_t *records, QString *error, int jobs = 1);

// Larger compressed blocks are unreadable (bounds the memory).
constexpr int64_t kMaxInflated = 64 << 20;

} // namespace Mf4
} // namespace Capture
