#pragma once
// The line formats whose lines read alone (candump, TRC, ASC) parsed a chunk at
// a time on worker threads; the reading thread applies what is stateful
// (line numbers, buses, candump's timing) in file order. Private to
// CaptureReader.
#include "CaptureLines.h"
#include "CaptureReader.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class QIODevice;

namespace Capture {
namespace Chunks {

// What one line of a chunk gave, for the lines that give anything.
struct Item {
    static constexpr int16_t kNoBus = -1;      // the line names no bus
    static constexpr int16_t kBusBySpan = -2;  // past the chunk's own table: busAt, busSize
    int32_t index = 0;    // line in the chunk, from 0
    Lines::Line kind = Lines::Line::Ignored;
    bool untimed = false; // Tokens::untimed of a frame
    int16_t bus = kNoBus; // Tokens::bus of a frame: an index into Chunk::buses
    int32_t busAt = 0;    // Tokens::bus as an offset into the chunk, for kBusBySpan
    int32_t busSize = 0;
    CanFrame frame;
};

// A bus name of a chunk, as an offset into its data.
struct BusName {
    int32_t at = 0;
    int32_t size = 0;
};

struct Chunk {
    std::vector<char> data;
    size_t begin = 0;           // where its first line starts
    size_t size = 0;            // bytes up to and with the last line end
    bool overlongStart = false; // the first line is the end of one too long to keep
    Format format = Format::Unknown;
    Lines::Trc2State trc2;
    Lines::AscState asc;
    int64_t lines = 0;          // line ends in the chunk
    int64_t doneAfter = 0;      // bytes read from the device once this chunk was
    int64_t consumedAfter = 0;  // bytes taken from the file by then (gzip: compressed)
    std::vector<Item> items;
    // The buses the chunk's frames name, in the order first seen in it, so
    // that the ordered side looks each up once a chunk, not once a line.
    std::vector<BusName> buses;
    // For a ChunkConsumer (parseFor): the J1939 frames, channel the index
    // into buses, what the reader counts of the other lines, and whether the
    // chunk can be handed over whole.
    std::vector<CanFrame> j1939;
    std::vector<int32_t> unreadableAt; // line indexes
    SkipCounts skipped;                // fd included
    int64_t untimed = 0;
    bool whole = false;
    std::unique_ptr<ChunkConsumer::Work> work;
    bool ready = false;         // guarded by the reader's mutex
    // Read at an offset by the worker (a file read by several threads):
    // the block's bytes, its first line end (-1: none) and whether its
    // lines were parsed (with format, trc2 and asc as they were then).
    int64_t offset = 0;
    int64_t length = 0;
    int64_t got = 0;            // -1: the read failed, readError says why
    QString readError;
    int64_t firstEnd = -1;
    bool parsed = false;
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
// Then what a consumer takes of it (on the same worker).
void prepareFor(Chunk &c, ChunkConsumer *consumer);
// A worker's part of a block of a file read at offsets: reads c.length
// bytes at c.offset, finds the lines that start and end inside it, and
// parses them (then prepares them for consumer) when they read apart.
void readBlock(Chunk &c, void *handle, ChunkConsumer *consumer);

// Most names a chunk's own table keeps; lines naming further ones carry
// their span (bounds the search per line).
constexpr int kMaxChunkBuses = 2 * CaptureReader::kMaxChannels;

// Takes a device's bytes a chunk at a time and cuts each at its last line
// end, carrying the unfinished line into the next (a line longer than
// CaptureReader::kMaxLineLength is marked and skipped to its end). On its
// own thread for devices that may be read from one (files, buffers and
// gzip over them), so that reading and inflating overlap the parsing and
// the ordered work; otherwise on the caller's, in next().
class Feed
{
public:
    enum class State { Chunk, End, Error, Stopped };
    // consumed: the bytes taken from the file for the bytes read so far.
    // chunks: most chunks in use at once, handed out or read ahead.
    Feed(QIODevice *src, size_t chunkBytes, size_t chunks, bool ownThread, std::function<int64_t(int64_t)> consumed);
    ~Feed();
    Feed(const Feed &) = delete;
    Feed &operator=(const Feed &) = delete;

    // The next chunk in file order (State::Chunk), else how the reading
    // ended. beforeWait runs before the caller's thread waits for a slow
    // device (hand on what came so far); idle when a file is still being
    // read ahead (hand on what is ready, without waiting).
    State next(std::unique_ptr<Chunk> *out, const std::function<void()> &beforeWait,
               const std::function<void()> &idle);
    // A chunk given back for reuse.
    void recycle(std::unique_ptr<Chunk> c);
    void stop();
    // Reading goes on from here with this unfinished line (on the caller's
    // thread only, before the first next()).
    void resume(int64_t done, std::vector<char> carry, bool overlong);

    // Once next() ended: the unfinished last line, whether it was too long,
    // the device's error text.
    const std::vector<char> &tail() const { return m_carry; }
    bool tailOverlong() const { return m_overlong; }
    QString errorText() const { return m_error; }

private:
    State readOne(std::unique_ptr<Chunk> *out, const std::function<void()> &beforeWait);
    std::unique_ptr<Chunk> spare();
    void run();

    QIODevice *m_src;
    size_t m_chunkBytes;
    size_t m_maxChunks;
    std::function<int64_t(int64_t)> m_consumed;
    bool m_sequential;
    std::vector<char> m_carry;
    bool m_overlong = false;
    int64_t m_done = 0;
    QString m_error;

    // Shared with the reading thread when there is one.
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::unique_ptr<Chunk>> m_ready;
    std::vector<std::unique_ptr<Chunk>> m_spare;
    size_t m_made = 0;
    bool m_finished = false;
    State m_end = State::End;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// Whether a device may be read from a thread of its own (no event loop
// needed to wait for its data).
bool readsOnAnyThread(QIODevice *device);

} // namespace Chunks
} // namespace Capture
