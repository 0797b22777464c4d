#pragma once
#include <cstdint>

// One CAN frame as a capture file or a live bus gives it. Plain data, so
// that the files, the bus scan and the tests feed the same analysis.
namespace Capture {

struct CanFrame {
    int64_t timestampUs = 0; // from the capture's own clock; only differences matter
    uint32_t id = 0;         // 11 or 29 bits, without any flag bits
    bool extended = false;   // 29-bit identifier
    bool remote = false;     // remote request
    bool error = false;      // error frame (id and data then describe the error)
    uint8_t dlc = 0;         // data bytes, 0..8
    // The bus the frame came from: an index into the names its source keeps
    // (CaptureReader::channelNames()), -1 where the source names none. An
    // index keeps the frame plain and cheap to copy.
    int16_t channel = -1;
    // 1 sent by the logging node, 0 received; -1 where the source does not tell.
    int8_t direction = -1;
    uint8_t data[8] = {};
};

// Why a frame is not a J1939 frame, in the order the checks run.
enum class SkipReason {
    None,             // a J1939 frame
    Error,            // error frame
    Remote,           // remote request
    Standard,         // 11-bit identifier
    ExtendedDataPage, // identifier bit 25 set: not J1939 (ISO 15765-3)
};

inline SkipReason skipReason(const CanFrame &f)
{
    if (f.error)
        return SkipReason::Error;
    if (f.remote)
        return SkipReason::Remote;
    if (!f.extended)
        return SkipReason::Standard;
    if (f.id & (1u << 25))
        return SkipReason::ExtendedDataPage;
    return SkipReason::None;
}

// Frames left out of the analysis, by reason.
struct SkipCounts {
    int64_t error = 0;
    int64_t remote = 0;
    int64_t standard = 0;
    int64_t extendedDataPage = 0;
    int64_t fd = 0; // CAN FD frames (files only; the live scan listens to classic CAN)

    int64_t total() const { return error + remote + standard + extendedDataPage + fd; }
    // Counts f under its reason; true when f is a J1939 frame.
    bool count(const CanFrame &f)
    {
        switch (skipReason(f)) {
        case SkipReason::None: return true;
        case SkipReason::Error: ++error; break;
        case SkipReason::Remote: ++remote; break;
        case SkipReason::Standard: ++standard; break;
        case SkipReason::ExtendedDataPage: ++extendedDataPage; break;
        }
        return false;
    }
};

} // namespace Capture
