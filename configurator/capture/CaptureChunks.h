#pragma once
// The line formats whose lines read alone (candump, TRC, ASC) parsed a chunk at
// a time on worker threads; the reading thread applies what is stateful
// (line numbers, buses, candump's timing) in file order. Private to
// CaptureReader.
#include "CaptureLines.h"
#include "CaptureReader.h"

#include <cstdint>
#include <vector>

namespace Capture {
namespace Chunks {

// What one line of a chunk gave, for the lines that give anything.
struct Item {
    int32_t index = 0;    // line in the chunk, from 0
    Lines::Line kind = Lines::Line::Ignored;
    bool untimed = false; // Tokens::untimed of a frame
    int32_t busAt = 0;    // Tokens::bus of a frame, as an offset into the chunk
    int32_t busSize = 0;
    CanFrame frame;
};

struct Chunk {
    std::vector<char> data;
    size_t size = 0;            // bytes up to and with the last line end
    bool overlongStart = false; // the first line is the end of one too long to keep
    Format format = Format::Unknown;
    Lines::Trc2State trc2;
    Lines::AscState asc;
    int64_t lines = 0;          // line ends in the chunk
    int64_t doneAfter = 0;      // bytes read from the device once this chunk was
    std::vector<Item> items;
    bool ready = false;         // guarded by the reader's mutex
};

// Whether lines of this format read alone, so that a chunk may be parsed
// apart from the ones before it. TRC's header lines and ASC's "base" lines
// change how later lines read, and ASC's relative times add up: a chunk
// holding such a line, or read while times are relative, is read in order
// instead (canRunApart).
bool formatReadsApart(Format f);
bool canRunApart(const Chunk &c);

// Parses c's complete lines into c.items: the same as CaptureReader reads
// them one by one once the format is known.
void parse(Chunk &c);

} // namespace Chunks
} // namespace Capture
