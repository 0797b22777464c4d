#pragma once
#include "CanFrame.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class QIODevice;

// Reads a CAN capture file as a stream: line by line from a QIODevice, in
// chunks, never the whole file. The format is found from the content.
namespace Capture {

enum class Format {
    Unknown,
    CandumpLog,  // (1700000000.123456) can0 18FEF100#0102030405060708
    CandumpText, // (1700000000.123456)  can0  18FEF100   [8]  01 02 03 ...
    VectorAsc,
    PeakTrc1,    // versions 1.x (1.1 and its relatives)
    PeakTrc2,    // versions 2.x
    VectorBlf,   // binary logging format
    Mf4,         // MDF 4 bus logging (.MF4)
};

// "candump log", "Vector ASC", "PEAK TRC 2.x"...
QString formatName(Format f);

struct ReadStats {
    static constexpr int kReportedLines = 10; // line numbers kept of unreadable lines

    int64_t lines = 0;       // lines read (counted from 1, as reported); objects of a BLF file, records of an MF4 file
    int64_t frames = 0;      // J1939 frames handed on
    SkipCounts skipped;      // frames left out, by reason
    int64_t unreadable = 0;  // lines (objects) in no readable form
    QVector<int64_t> firstUnreadable; // their first line numbers, ascending (byte offsets in a BLF or MF4 file)
    int64_t untimed = 0;     // frames on lines without a timestamp (candump's default text)
    // Frames on buses past the most one file may name (kMaxChannels), and
    // the line of the first (-1 in a BLF file, which keeps no offset here).
    int64_t beyondChannels = 0;
    int64_t firstBeyondChannels = -1;
    int64_t otherObjects = 0; // BLF objects of other types, passed over (MF4: records of other groups)
    bool compressed = false; // read through gzip
};

// Takes the frames of a large capture a chunk at a time instead of one by
// one, so that the work on them can start on the threads that parse: the
// bus analysis of a file. Only J1939 frames come this way.
class ChunkConsumer
{
public:
    // What prepare() makes of a chunk, kept with the chunk and reused.
    struct Work {
        virtual ~Work() = default;
    };
    virtual ~ChunkConsumer() = default;
    // On a worker thread, chunks in any order: the chunk's J1939 frames in
    // file order, their channel an index into the chunk's own buses (-1
    // for none). *work is the consumer's (null the first time).
    virtual void prepare(const std::vector<CanFrame> &frames, std::unique_ptr<Work> *work) = 0;
    // On the reading thread, chunks in file order, in place of the sink for
    // these frames: busMap[i] is the channelNames() index of the chunk's
    // bus i. Chunks the reader cannot hand over whole go to the sink.
    virtual void take(const std::vector<CanFrame> &frames, const Work &work, const std::vector<int> &busMap) = 0;
};

class CaptureReader
{
public:
    enum class Result {
        Done,          // read to the end
        Stopped,       // stop() was called
        UnknownFormat, // no line in a known format (an empty file included)
        ReadError,     // the device failed; errorText() says why
    };

    using FrameSink = std::function<void(const CanFrame &)>;
    // Called now and then with the bytes read so far and the device's size
    // (-1 when it has none, as a pipe).
    using Progress = std::function<void(int64_t done, int64_t total)>;

    // device must be open for reading; it is not taken over.
    explicit CaptureReader(QIODevice *device);
    ~CaptureReader();
    CaptureReader(const CaptureReader &) = delete;
    CaptureReader &operator=(const CaptureReader &) = delete;

    void setProgress(Progress progress, int64_t everyBytes = 4 << 20);
    // Hands 11-bit data frames on too (counted as frames, not as skipped):
    // for playing a capture back as it was.
    void setStandardFrames(bool on) { m_standard = on; }
    // Hands every classic frame on (error, remote, 11-bit and extended data
    // page frames too; stats() still counts them under their reasons): for
    // converting a capture.
    void setAllFrames(bool on) { m_all = on; }
    // Threads that parse the lines of candump and TRC files, inflate the
    // log containers of BLF files and the DZ blocks of MF4 files ahead (1:
    // all on the calling thread, as the other formats; 0: defaultJobs()).
    // The results are the same for any number.
    void setJobs(int jobs) { m_jobs = jobs; }
    // With several jobs, chunks of J1939 frames go to consumer (which is
    // not taken over) where they can, else frames go to the sink one by one,
    // in file order either way. Not with setStandardFrames or setAllFrames.
    void setChunkConsumer(ChunkConsumer *consumer) { m_consumer = consumer; }
    // Bytes taken from the device at a time (each chunk a worker parses).
    void setChunkSize(int bytes) { m_chunk = bytes > 0 ? bytes : 1; }
    static constexpr int kDefaultChunk = 256 * 1024;
    // Jobs of readers left at 0: the cores the process may use unless set
    // (the command line's --jobs).
    static void setDefaultJobs(int jobs);
    static int defaultJobs();

    // Reads to the end, handing every J1939 frame (29-bit, no error, remote
    // or extended data page frame) to sink in file order. A file that starts
    // with gzip's magic bytes is read through gzip; one that starts with
    // "LOGG" as BLF; one that starts with "MDF     " or "UnFinMF " as MF4
    // (in time order over its data groups; from a pipe or through gzip it
    // is copied to a temporary file first, since its blocks are read by
    // seeking).
    Result read(const FrameSink &sink);

    // The buses the file names (candump's interface, the channel of ASC and
    // BLF, the bus of TRC 1.3 and 2.x), in the order first seen;
    // CanFrame::channel indexes it.
    QStringList channelNames() const { return m_channels; }
    // Most buses one file may name; frames on further ones are unreadable.
    static constexpr int kMaxChannels = 256;

    // From any thread: read() returns Stopped soon after.
    void stop() { m_stop.store(true, std::memory_order_relaxed); }
    // From any thread, while read() runs.
    int64_t bytesDone() const { return m_bytesDone.load(std::memory_order_relaxed); }

    Format format() const { return m_format; }
    const ReadStats &stats() const { return m_stats; }
    QString errorText() const { return m_error; }

    // Longest line read; a longer one is unreadable (bounds the memory).
    static constexpr int kMaxLineLength = 4096;

private:
    Result readMf4(QIODevice *src, const FrameSink &sink, const std::function<void(int64_t)> &progress, int64_t total,
                   bool compressed);

    struct Impl;
    std::unique_ptr<Impl> d;
    Format m_format = Format::Unknown;
    ReadStats m_stats;
    QString m_error;
    QStringList m_channels;
    Progress m_progress;
    int64_t m_progressEvery = 4 << 20;
    bool m_standard = false;
    bool m_all = false;
    int m_jobs = 0;
    int m_chunk = kDefaultChunk;
    ChunkConsumer *m_consumer = nullptr;
    std::atomic<bool> m_stop{false};
    std::atomic<int64_t> m_bytesDone{0};
};

} // namespace Capture
