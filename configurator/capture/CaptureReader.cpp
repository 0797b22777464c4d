#include "CaptureReader.h"
#include "BlfReader.h"
#include "CaptureChunks.h"
#include "CaptureLines.h"
#include "GzipDevice.h"
#include "Mf4Reader.h"
#include "PositionedRead.h"

#include <QFileDevice>
#include <QIODevice>
#include <QTemporaryFile>
#include <QThread>
#include <QThreadPool>

#include <condition_variable>
#include <deque>
#include <mutex>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace Capture {

using namespace Lines;

QString formatName(Format f)
{
    switch (f) {
    case Format::CandumpLog: return QStringLiteral("candump log");
    case Format::CandumpText: return QStringLiteral("candump text");
    case Format::VectorAsc: return QStringLiteral("Vector ASC");
    case Format::PeakTrc1: return QStringLiteral("PEAK TRC 1.x");
    case Format::PeakTrc2: return QStringLiteral("PEAK TRC 2.x");
    case Format::VectorBlf: return QStringLiteral("Vector BLF");
    case Format::Mf4: return QStringLiteral("MF4");
    case Format::Unknown: break;
    }
    return QStringLiteral("unknown");
}

namespace {

constexpr int kChunk = 256 * 1024;
constexpr int kMaxPendingLines = 4096;
constexpr int64_t kMaxPendingBytes = 1 << 20;
// candump's -td and -tz print short times; whether they count from the
// start or from the previous frame is told by their first frames.
constexpr int kTimingFrames = 64;
constexpr int64_t kShortTimeUs = int64_t(1000000) * 1000000; // below: not a date

// The buses by name, in the order first seen.
struct Channels {
    QStringList *names = nullptr;
    std::vector<std::string> raw;
    int last = -1;

    // -1 for no name, -2 past the most names kept.
    int index(const char *p, int n)
    {
        if (n <= 0)
            return -1;
        if (last >= 0 && raw[size_t(last)].size() == size_t(n) && std::memcmp(raw[size_t(last)].data(), p, size_t(n)) == 0)
            return last;
        for (size_t i = 0; i < raw.size(); ++i)
            if (raw[i].size() == size_t(n) && std::memcmp(raw[i].data(), p, size_t(n)) == 0)
                return last = int(i);
        if (int(raw.size()) >= CaptureReader::kMaxChannels)
            return -2;
        raw.emplace_back(p, size_t(n));
        names->append(QString::fromUtf8(p, n));
        return last = int(raw.size() - 1);
    }
};

} // namespace

struct CaptureReader::Impl {
    QIODevice *device = nullptr;
    Format format = Format::Unknown;
    Tokens tk;
    AscState asc;
    Trc2State trc2;
    Channels channels;
    // Short candump text times: undecided until kTimingFrames frames (or
    // the end) are held, then since the start or deltas.
    enum class Timing { Absolute, Undecided, SinceStart, Delta } timing = Timing::Absolute;
    bool timingSeen = false;
    int64_t deltaSumUs = 0;
    std::vector<CanFrame> held;
    // Lines read before the format was known, to be read again once it is.
    struct Pending {
        int64_t line;
        std::string text;
    };
    std::vector<Pending> pending;
    int64_t pendingBytes = 0;
    // Lines after the buffer filled: unreadable once the format is known.
    bool overflowed = false;
    int64_t lostCount = 0;
    std::vector<int64_t> lostFirst;

    // Reads a ";$FILEVERSION=" / ";$COLUMNS=" header line of a TRC file.
    bool trcHeader(const char *p, const char *e, Format *version)
    {
        const int n = int(e - p);
        if (startsWithNoCase(p, n, ";$FILEVERSION=")) {
            const char *v = p + 14;
            while (v < e && isBlank(*v))
                ++v;
            if (v < e && *v == '1') {
                *version = Format::PeakTrc1;
                return true;
            }
            if (v < e && *v == '2') {
                *version = Format::PeakTrc2;
                if (!trc2.columnsGiven && e - v >= 3 && v[1] == '.' && v[2] != '0')
                    trc2.columns = "NOTBIdRLD"; // 2.1 and later name their columns; this is their usual set
                return true;
            }
            return false;
        }
        if (startsWithNoCase(p, n, ";$COLUMNS=")) {
            std::string cols;
            for (const char *c = p + 10; c < e; ++c)
                if (*c != ',' && !isBlank(*c))
                    cols += *c;
            if (!cols.empty() && cols.size() < 20) {
                trc2.columns = cols;
                trc2.columnsGiven = true;
            }
        }
        return false;
    }

    Line parse(const char *p, const char *e, CanFrame *f)
    {
        switch (format) {
        case Format::CandumpLog:
            return p == e ? Line::Ignored : candumpLog(p, e, f, tk);
        case Format::CandumpText:
            return p == e ? Line::Ignored : candumpText(p, e, f, tk);
        case Format::VectorAsc:
            return ascLine(p, e, f, tk, asc, nullptr);
        case Format::PeakTrc1:
            if (p < e && *p == ';') {
                Format v = format;
                trcHeader(p, e, &v);
                return Line::Ignored;
            }
            return trc1Line(p, e, f, tk);
        case Format::PeakTrc2:
            if (p < e && *p == ';') {
                Format v = format;
                trcHeader(p, e, &v);
                return Line::Ignored;
            }
            return trc2Line(p, e, f, tk, trc2);
        case Format::VectorBlf: // read apart, not by lines
        case Format::Mf4:
        case Format::Unknown:
            break;
        }
        return Line::Unreadable;
    }

    // The format that this line shows, or Unknown.
    Format detect(const char *p, const char *e)
    {
        CanFrame f;
        Line l;
        if (p < e && *p == ';') {
            Format v = Format::Unknown;
            return trcHeader(p, e, &v) ? v : Format::Unknown;
        }
        if (p < e && *p == '(') {
            l = candumpLog(p, e, &f, tk);
            if (l == Line::Frame || l == Line::Fd)
                return Format::CandumpLog;
            f = CanFrame();
            l = candumpText(p, e, &f, tk);
            if (l == Line::Frame || l == Line::Fd)
                return Format::CandumpText;
            return Format::Unknown;
        }
        {
            AscState probe;
            bool strong = false;
            f = CanFrame();
            ascLine(p, e, &f, tk, probe, &strong);
            if (strong)
                return Format::VectorAsc;
        }
        f = CanFrame();
        l = trc1Line(p, e, &f, tk);
        if (l == Line::Frame)
            return Format::PeakTrc1;
        for (const char *cols : {"NOTIdlD", "NOTBIdRLD", "NOTBIdRlD"}) {
            Trc2State probe;
            probe.columns = cols;
            f = CanFrame();
            l = trc2Line(p, e, &f, tk, probe);
            if (l == Line::Frame || l == Line::Fd) {
                trc2.columns = cols;
                return Format::PeakTrc2;
            }
        }
        // candump's default text, without timestamps.
        f = CanFrame();
        l = candumpText(p, e, &f, tk);
        if (l == Line::Frame || l == Line::Fd)
            return Format::CandumpText;
        return Format::Unknown;
    }
};

namespace {
std::atomic<int> g_defaultJobs{0};
}

void CaptureReader::setDefaultJobs(int jobs) { g_defaultJobs.store(jobs, std::memory_order_relaxed); }

int CaptureReader::defaultJobs()
{
    const int set = g_defaultJobs.load(std::memory_order_relaxed);
    return set > 0 ? set : qMax(1, QThread::idealThreadCount());
}

CaptureReader::CaptureReader(QIODevice *device) : d(std::make_unique<Impl>()) { d->device = device; }
CaptureReader::~CaptureReader() = default;

void CaptureReader::setProgress(Progress progress, int64_t everyBytes)
{
    m_progress = std::move(progress);
    m_progressEvery = everyBytes > 0 ? everyBytes : 1;
}

namespace {

// The first n bytes, without taking them; fewer when the device has fewer.
// Read in a transaction, so that a pipe handing over a byte at a time
// gives them too.
QByteArray peekHead(QIODevice *dev, int n)
{
    dev->startTransaction();
    QByteArray head;
    while (head.size() < n) {
        char c[8];
        const qint64 got = dev->read(c, n - head.size());
        if (got > 0) {
            head.append(c, int(got));
            continue;
        }
        if (got < 0 || !dev->isSequential() || dev->atEnd() || !dev->waitForReadyRead(-1))
            break;
    }
    dev->rollbackTransaction();
    return head;
}

} // namespace

CaptureReader::Result CaptureReader::readMf4(QIODevice *src, const FrameSink &sink,
                                             const std::function<void(int64_t)> &progress, int64_t total, bool compressed)
{
    Impl &im = *d;
    im.format = m_format = Format::Mf4;
    // Blocks are read by seeking: what comes through a pipe or gzip is put
    // in a temporary file first, a chunk at a time.
    QTemporaryFile spool;
    QIODevice *dev = src;
    int64_t spooled = 0;
    if (src->isSequential()) {
        if (!spool.open()) {
            m_error = QStringLiteral("no temporary file for the MF4 data: %1").arg(spool.errorString());
            return Result::ReadError;
        }
        std::vector<char> buf(static_cast<size_t>(kChunk));
        for (;;) {
            if (m_stop.load(std::memory_order_relaxed))
                return Result::Stopped;
            const qint64 got = src->read(buf.data(), kChunk);
            if (got < 0) {
                if (src->atEnd())
                    break;
                m_error = src->errorString();
                return Result::ReadError;
            }
            if (got == 0) {
                if (src->atEnd() || !src->waitForReadyRead(-1))
                    break;
                continue;
            }
            if (spool.write(buf.data(), got) != got) {
                m_error = QStringLiteral("the temporary file for the MF4 data: %1").arg(spool.errorString());
                return Result::ReadError;
            }
            spooled += got;
            progress(spooled / 2); // the copy is the first half of the work
        }
        if (!spool.flush() || !spool.seek(0)) {
            m_error = spool.errorString();
            return Result::ReadError;
        }
        dev = &spool;
    }
    const int64_t base = spooled / 2;
    const int64_t size = dev->size();
    Mf4::Events ev;
    ev.stopped = [&] { return m_stop.load(std::memory_order_relaxed); };
    ev.progress = [&](int64_t bytes) {
        // Bytes of the copy once it is made; compressed data counts as read.
        const int64_t file = std::min(bytes, size);
        progress(compressed ? 0 : (spooled ? base + file / 2 : file));
    };
    auto unreadable = [&](int64_t offset) {
        ++m_stats.unreadable;
        if (m_stats.firstUnreadable.size() < ReadStats::kReportedLines)
            m_stats.firstUnreadable.append(offset);
    };
    std::vector<int> busChannels; // the channel of each bus value met (-3: not yet looked up)
    ev.frame = [&](CanFrame &f, int bus) {
        if (bus >= 0) {
            if (size_t(bus) >= busChannels.size())
                busChannels.resize(size_t(bus) + 1, -3);
            int &channel = busChannels[size_t(bus)];
            if (channel == -3) {
                const QByteArray name = "can" + QByteArray::number(bus);
                channel = im.channels.index(name.constData(), int(name.size()));
            }
            if (channel == -2) {
                ++m_stats.unreadable;
                return;
            }
            f.channel = int16_t(channel);
        }
        if (m_all) {
            // Every frame goes on; the summary still counts what is J1939.
            if (m_stats.skipped.count(f))
                ++m_stats.frames;
            sink(f);
        } else if ((m_standard && skipReason(f) == SkipReason::Standard) || m_stats.skipped.count(f)) {
            ++m_stats.frames;
            sink(f);
        }
    };
    ev.fd = [&] { ++m_stats.skipped.fd; };
    ev.other = [&] { ++m_stats.otherObjects; };
    ev.unreadable = unreadable;
    int64_t records = 0;
    QString error;
    const Mf4::Result r = Mf4::read(dev, ev, &records, &error, m_jobs > 0 ? m_jobs : defaultJobs());
    m_stats.lines = records;
    if (m_progress && r == Mf4::Result::Done)
        m_progress(total < 0 ? m_bytesDone.load(std::memory_order_relaxed) : total, total);
    switch (r) {
    case Mf4::Result::Done: return Result::Done;
    case Mf4::Result::Stopped: return Result::Stopped;
    case Mf4::Result::NotMf4:
        im.format = m_format = Format::Unknown;
        return Result::UnknownFormat;
    case Mf4::Result::ReadError:
        m_error = error;
        return Result::ReadError;
    }
    return Result::Done;
}

CaptureReader::Result CaptureReader::read(const FrameSink &sink)
{
    Impl &im = *d;
    m_stats = ReadStats();
    m_format = Format::Unknown;
    im.format = Format::Unknown;
    m_error.clear();
    m_channels.clear();
    im.channels = Channels();
    im.channels.names = &m_channels;
    im.timing = Impl::Timing::Absolute;
    im.timingSeen = false;
    im.deltaSumUs = 0;
    im.held.clear();
    m_bytesDone.store(0, std::memory_order_relaxed);
    QIODevice *dev = im.device;
    if (!dev || !dev->isOpen() || !dev->isReadable()) {
        m_error = QStringLiteral("the file is not open for reading");
        return Result::ReadError;
    }
    const int64_t total = dev->isSequential() ? -1 : dev->size() - dev->pos();

    // gzip by its magic bytes, whatever the file's name; then BLF by its own.
    std::unique_ptr<GzipDevice> gz;
    QIODevice *src = dev;
    QByteArray head = peekHead(dev, 4);
    if (GzipDevice::isGzip(head)) {
        gz = std::make_unique<GzipDevice>(dev);
        src = gz.get();
        m_stats.compressed = true;
        head = peekHead(src, 4);
    }
    // Progress counts the bytes taken from the file, compressed or not.
    auto consumed = [&](int64_t done) { return gz ? int64_t(gz->sourceBytesRead()) : done; };
    int64_t nextProgress = m_progressEvery;
    auto progressConsumed = [&](int64_t c) {
        m_bytesDone.store(c, std::memory_order_relaxed);
        if (m_progress && c >= nextProgress) {
            m_progress(c, total);
            while (nextProgress <= c)
                nextProgress += m_progressEvery;
        }
    };
    auto progress = [&](int64_t done) { progressConsumed(consumed(done)); };

    auto unreadable = [&](int64_t line) {
        ++m_stats.unreadable;
        if (m_stats.firstUnreadable.size() < ReadStats::kReportedLines)
            m_stats.firstUnreadable.append(line);
    };
    auto deliver = [&](const CanFrame &f) {
        if (m_all) {
            // Every frame goes on; the summary still counts what is J1939.
            if (m_stats.skipped.count(f))
                ++m_stats.frames;
            sink(f);
        } else if ((m_standard && skipReason(f) == SkipReason::Standard) || m_stats.skipped.count(f)) {
            ++m_stats.frames;
            sink(f);
        }
    };
    // The held frames of short candump times, once it is told whether they
    // count from the start or from the previous frame: deltas when a time
    // is ever smaller than the one before, or when all after the first are
    // the same (a fixed rate).
    auto decideTiming = [&]() {
        if (im.timing != Impl::Timing::Undecided)
            return;
        bool delta = false, allSame = im.held.size() >= 3;
        for (size_t i = 1; i < im.held.size(); ++i) {
            if (im.held[i].timestampUs < im.held[i - 1].timestampUs)
                delta = true;
            if (i >= 2 && im.held[i].timestampUs != im.held[1].timestampUs)
                allSame = false;
        }
        if (allSame && im.held[1].timestampUs > 0)
            delta = true;
        im.timing = delta ? Impl::Timing::Delta : Impl::Timing::SinceStart;
        std::vector<CanFrame> frames;
        frames.swap(im.held);
        for (CanFrame &f : frames) {
            if (delta) {
                im.deltaSumUs = qMin(im.deltaSumUs + f.timestampUs, kMaxTimeUs);
                f.timestampUs = im.deltaSumUs;
            }
            deliver(f);
        }
    };
    // A frame of a line whose bus is known by its index (-2: beyond the
    // names one file may have).
    auto frameOn = [&](CanFrame &f, int64_t line, int channel) {
        if (channel == -2) {
            if (m_stats.beyondChannels++ == 0)
                m_stats.firstBeyondChannels = line;
            return;
        }
        f.channel = int16_t(channel);
        if (im.tk.untimed) {
            ++m_stats.untimed;
        } else if (im.format == Format::CandumpText) {
            if (!im.timingSeen) {
                im.timingSeen = true;
                im.timing = f.timestampUs < kShortTimeUs ? Impl::Timing::Undecided : Impl::Timing::Absolute;
            }
            if (im.timing == Impl::Timing::Undecided) {
                im.held.push_back(f);
                if (int(im.held.size()) >= kTimingFrames)
                    decideTiming();
                return;
            }
            if (im.timing == Impl::Timing::Delta) {
                im.deltaSumUs = qMin(im.deltaSumUs + f.timestampUs, kMaxTimeUs);
                f.timestampUs = im.deltaSumUs;
            }
        }
        deliver(f);
    };
    auto frameLine = [&](CanFrame &f, int64_t line) { frameOn(f, line, im.channels.index(im.tk.bus.p, im.tk.bus.n)); };

    if (!head.isEmpty() && (head[0] == 'M' || head[0] == 'U'))
        head = peekHead(src, 8);
    if (Mf4::isMf4(head.constData(), int(head.size())))
        return readMf4(src, sink, progress, total, gz != nullptr);

    if (Blf::isBlf(head.constData(), int(head.size()))) {
        im.format = m_format = Format::VectorBlf;
        Blf::Events ev;
        ev.jobs = m_jobs > 0 ? m_jobs : defaultJobs();
        ev.stopped = [&] { return m_stop.load(std::memory_order_relaxed); };
        ev.progress = progress;
        int lastNumber = -1, lastChannel = -1; // most frames are on the bus of the one before
        ev.frame = [&](CanFrame &f, int number) {
            if (number != lastNumber) {
                const QByteArray name = QByteArray::number(number);
                lastChannel = im.channels.index(name.constData(), int(name.size()));
                lastNumber = number;
            }
            const int channel = lastChannel;
            if (channel == -2) {
                ++m_stats.beyondChannels; // no offset kept for these
                return;
            }
            f.channel = int16_t(channel);
            deliver(f);
        };
        ev.fd = [&] { ++m_stats.skipped.fd; };
        ev.other = [&] { ++m_stats.otherObjects; };
        ev.unreadable = unreadable;
        int64_t objects = 0;
        QString error;
        const Blf::Result r = Blf::read(src, ev, &objects, &error);
        m_stats.lines = objects;
        if (m_progress && r == Blf::Result::Done)
            m_progress(m_bytesDone.load(std::memory_order_relaxed), total);
        switch (r) {
        case Blf::Result::Done: return Result::Done;
        case Blf::Result::Stopped: return Result::Stopped;
        case Blf::Result::NotBlf: return Result::UnknownFormat;
        case Blf::Result::ReadError:
            m_error = error;
            return Result::ReadError;
        }
        return Result::Done;
    }

    auto judge = [&](const char *p, const char *e, int64_t line) {
        CanFrame f;
        switch (im.parse(p, e, &f)) {
        case Line::Ignored:
            return;
        case Line::Unreadable:
            unreadable(line);
            return;
        case Line::Fd:
            ++m_stats.skipped.fd;
            return;
        case Line::Frame:
            frameLine(f, line);
            return;
        }
    };
    auto handle = [&](const char *p, const char *e, int64_t line) {
        if (line == 1 && e - p >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0)
            p += 3; // byte order mark
        const char *q = p;
        while (q < e && isBlank(*q))
            ++q;
        if (q == e)
            return; // blank in every format, before the format is known and after
        // candump -e explains an error frame on lines that begin with a tab.
        if (*p == '\t' && *q != '(' && im.format == Format::CandumpText)
            return;
        p = q; // leading blanks in every format (candump's text starts with one)
        if (im.format != Format::Unknown) {
            judge(p, e, line);
            return;
        }
        const Format f = im.detect(p, e);
        if (f == Format::Unknown) {
            if (!im.overflowed && int(im.pending.size()) < kMaxPendingLines
                && im.pendingBytes + (e - p) <= kMaxPendingBytes) {
                im.pending.push_back({line, std::string(p, size_t(e - p))});
                im.pendingBytes += e - p;
            } else {
                im.overflowed = true;
                ++im.lostCount;
                if (im.lostFirst.size() < size_t(ReadStats::kReportedLines))
                    im.lostFirst.push_back(line);
            }
            return;
        }
        im.format = f;
        m_format = f;
        // What came before is read again in the format now known; lines
        // after the buffer filled (all later than the buffered ones) count
        // as unreadable.
        std::vector<Impl::Pending> earlier;
        earlier.swap(im.pending);
        for (const Impl::Pending &l : earlier)
            judge(l.text.data(), l.text.data() + l.text.size(), l.line);
        for (int64_t l : im.lostFirst)
            unreadable(l);
        m_stats.unreadable += im.lostCount - int64_t(im.lostFirst.size());
        im.lostFirst.clear();
        im.lostCount = 0;
        im.pendingBytes = 0;
        judge(p, e, line);
    };

    const size_t chunk = size_t(m_chunk);
    bool overlong = false;  // the current line passed kMaxLineLength: skip to its end
    int64_t line = 0;
    int64_t done = 0;
    // The complete lines of [start, end) one by one; returns where the
    // unfinished last line starts.
    auto eachLine = [&](const char *start, const char *end) {
        const char *p = start;
        for (;;) {
            const char *nl = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
            if (!nl)
                break;
            ++line;
            if (overlong) {
                overlong = false;
                unreadable(line);
            } else {
                const char *e = nl;
                if (e > p && e[-1] == '\r')
                    --e;
                if (e - p > kMaxLineLength)
                    unreadable(line);
                else
                    handle(p, e, line);
            }
            p = nl + 1;
        }
        return p;
    };
    const int jobs = m_jobs > 0 ? m_jobs : defaultJobs();
    std::vector<char> buf;
    size_t kept = 0; // bytes of an unfinished line at buf's start
    if (jobs <= 1) {
        buf.resize(chunk + kMaxLineLength + 1);
        for (;;) {
            if (m_stop.load(std::memory_order_relaxed)) {
                decideTiming();
                // The summary of a stopped reading counts what was read.
                m_stats.lines = line;
                return Result::Stopped;
            }
            const qint64 got = src->read(buf.data() + kept, qint64(chunk));
            if (got < 0) {
                if (src->isSequential() && src->atEnd())
                    break; // a closed pipe ends this way
                m_error = src->errorString();
                m_stats.lines = line;
                return Result::ReadError;
            }
            if (got == 0) {
                if (!src->isSequential() || src->atEnd() || !src->waitForReadyRead(-1))
                    break;
                continue;
            }
            done += got;
            const char *end = buf.data() + kept + size_t(got);
            const char *p = eachLine(buf.data(), end);
            kept = size_t(end - p);
            if (overlong || kept > size_t(kMaxLineLength)) {
                overlong = true;
                kept = 0;
            } else if (kept) {
                std::memmove(buf.data(), p, kept);
            }
            progress(done);
        }
    } else {
        // Chunks of complete lines go to the workers once the format is
        // known and its lines read alone; this thread reads the device (and
        // inflates gzip) and applies the parsed chunks in file order. At most
        // 2 * jobs chunks are in flight.
        using Chunks::Chunk;
        std::mutex mutex;
        std::condition_variable readyChanged;
        std::deque<std::unique_ptr<Chunk>> inflight;
        const size_t maxInflight = size_t(jobs) * 2;
        // Reads ahead on a thread of its own where the device allows it
        // (inflating gzip there too); made once the blocks read at offsets
        // (below) are done.
        std::unique_ptr<Chunks::Feed> feedHolder;
        std::vector<std::unique_ptr<Chunk>> blockSpare;
        QThreadPool pool; // declared after the feed: its end waits for the workers first
        pool.setMaxThreadCount(jobs);
        std::vector<int> busMap;
        // Whole chunks to the consumer: not where frames are counted and
        // handed on otherwise (all frames, 11-bit ones).
        const bool handsOver = m_consumer && !m_all && !m_standard;
        auto apply = [&](const Chunk &c) {
            busMap.resize(c.buses.size());
            bool allKept = true;
            for (size_t i = 0; i < c.buses.size(); ++i) {
                busMap[i] = im.channels.index(c.data.data() + c.buses[i].at, c.buses[i].size);
                allKept = allKept && busMap[i] != -2;
            }
            // candump text decides from its first times how to read them.
            if (c.whole && allKept
                && (c.format != Format::CandumpText || (im.timingSeen && im.timing == Impl::Timing::Absolute))) {
                for (int32_t i : c.unreadableAt)
                    unreadable(line + i + 1);
                m_stats.skipped.fd += c.skipped.fd;
                m_stats.skipped.error += c.skipped.error;
                m_stats.skipped.remote += c.skipped.remote;
                m_stats.skipped.standard += c.skipped.standard;
                m_stats.skipped.extendedDataPage += c.skipped.extendedDataPage;
                m_stats.untimed += c.untimed;
                m_stats.frames += int64_t(c.j1939.size());
                if (!c.j1939.empty())
                    m_consumer->take(c.j1939, *c.work, busMap);
                line += c.lines;
                progressConsumed(c.consumedAfter);
                return;
            }
            const char *base = c.data.data();
            for (const Chunks::Item &it : c.items) {
                const int64_t at = line + it.index + 1;
                switch (it.kind) {
                case Line::Unreadable: unreadable(at); break;
                case Line::Fd: ++m_stats.skipped.fd; break;
                case Line::Frame: {
                    im.tk.untimed = it.untimed;
                    CanFrame f = it.frame;
                    const int channel = it.bus >= 0 ? busMap[size_t(it.bus)]
                        : it.bus == Chunks::Item::kNoBus ? -1
                                                          : im.channels.index(base + it.busAt, it.busSize);
                    frameOn(f, at, channel);
                    break;
                }
                case Line::Ignored: break;
                }
            }
            line += c.lines;
            progressConsumed(c.consumedAfter);
        };
        auto applyFront = [&](bool wait) {
            {
                std::unique_lock<std::mutex> lock(mutex);
                if (!inflight.front()->ready) {
                    if (!wait)
                        return false;
                    readyChanged.wait(lock, [&] { return inflight.front()->ready; });
                }
            }
            apply(*inflight.front());
            feedHolder->recycle(std::move(inflight.front()));
            inflight.pop_front();
            return true;
        };
        auto drain = [&] {
            while (!inflight.empty())
                applyFront(true);
        };
        auto applyReady = [&] {
            while (!inflight.empty() && !m_stop.load(std::memory_order_relaxed) && applyFront(false)) {
            }
        };
        auto stopAll = [&] {
            if (feedHolder)
                feedHolder->stop();
            pool.clear();
            pool.waitForDone();
            decideTiming();
            m_stats.lines = line;
            return Result::Stopped;
        };
        // A plain file: workers read its blocks themselves, at offsets, so
        // that no one thread copies it all. The line across two blocks is
        // joined and read here; a block's other lines are parsed where it
        // was read unless the reading state changed since it was sent off.
        void *handle = nullptr;
        if (!gz && !dev->isSequential())
            if (auto *file = qobject_cast<QFileDevice *>(dev))
                handle = positionedHandle(file);
        bool shrunk = false;
        if (handle) {
            const int64_t startPos = dev->pos();
            const int64_t fileEnd = dev->size();
            int64_t nextOffset = startPos;
            std::vector<char> carry, seam;
            bool carryOverlong = false;
            auto sameState = [&](const Chunk &c) {
                return c.format == im.format && c.trc2.columns == im.trc2.columns && c.asc.decimal == im.asc.decimal
                    && c.asc.relative == im.asc.relative;
            };
            auto dispatch = [&] {
                std::unique_ptr<Chunk> c;
                if (!blockSpare.empty()) {
                    c = std::move(blockSpare.back());
                    blockSpare.pop_back();
                } else {
                    c = std::make_unique<Chunk>();
                    c->data.resize(chunk + kMaxLineLength + 1);
                }
                c->offset = nextOffset;
                c->length = std::min<int64_t>(int64_t(chunk), fileEnd - nextOffset);
                nextOffset += c->length;
                c->format = im.format;
                c->trc2 = im.trc2;
                c->asc = im.asc;
                c->begin = c->size = 0;
                c->ready = false;
                Chunk *work = c.get();
                ChunkConsumer *consumer = handsOver ? m_consumer : nullptr;
                inflight.push_back(std::move(c));
                pool.start(QRunnable::create([work, handle, consumer, &mutex, &readyChanged] {
                    Chunks::readBlock(*work, handle, consumer);
                    std::lock_guard<std::mutex> lock(mutex);
                    work->ready = true;
                    readyChanged.notify_all();
                }));
            };
            for (;;) {
                // Until the format is known each block is read in turn.
                while (nextOffset < fileEnd && inflight.size() < maxInflight
                       && (im.format != Format::Unknown || inflight.empty()))
                    dispatch();
                if (inflight.empty())
                    break;
                if (m_stop.load(std::memory_order_relaxed))
                    return stopAll();
                {
                    std::unique_lock<std::mutex> lock(mutex);
                    readyChanged.wait(lock, [&] { return inflight.front()->ready; });
                }
                std::unique_ptr<Chunk> c = std::move(inflight.front());
                inflight.pop_front();
                if (c->got < 0) {
                    pool.clear();
                    pool.waitForDone();
                    m_error = c->readError;
                    m_stats.lines = line;
                    return Result::ReadError;
                }
                if (c->got == 0) {
                    shrunk = true; // the file became shorter: it ends here
                    pool.clear();
                    pool.waitForDone();
                    inflight.clear();
                    break;
                }
                done += c->got;
                c->consumedAfter = done;
                const char *b = c->data.data();
                if (c->firstEnd >= 0) {
                    seam = carry;
                    seam.insert(seam.end(), b, b + c->firstEnd + 1);
                    overlong = carryOverlong;
                    eachLine(seam.data(), seam.data() + seam.size());
                    if (c->parsed && sameState(*c)) {
                        apply(*c);
                    } else {
                        eachLine(b + c->begin, b + c->size);
                        progressConsumed(done);
                    }
                    const size_t rest = size_t(c->got) - c->size;
                    carryOverlong = rest > size_t(kMaxLineLength);
                    if (carryOverlong)
                        carry.clear();
                    else
                        carry.assign(b + c->size, b + c->got);
                } else {
                    if (carryOverlong || carry.size() + size_t(c->got) > size_t(kMaxLineLength)) {
                        carryOverlong = true;
                        carry.clear();
                    } else {
                        carry.insert(carry.end(), b, b + c->got);
                    }
                    progressConsumed(done);
                }
                blockSpare.push_back(std::move(c));
            }
            overlong = carryOverlong;
            if (shrunk) {
                buf = std::move(carry);
            } else {
                // What the file grew by since: read on as from any device.
                if (!dev->seek(nextOffset)) {
                    m_error = dev->errorString();
                    m_stats.lines = line;
                    return Result::ReadError;
                }
                feedHolder = std::make_unique<Chunks::Feed>(src, chunk, maxInflight + 4, false, consumed);
                feedHolder->resume(done, std::move(carry), carryOverlong);
            }
        } else {
            feedHolder = std::make_unique<Chunks::Feed>(src, chunk, maxInflight + 4, Chunks::readsOnAnyThread(dev),
                                                        consumed);
        }
        for (; !shrunk;) {
            Chunks::Feed &feed = *feedHolder;
            if (m_stop.load(std::memory_order_relaxed))
                return stopAll();
            std::unique_ptr<Chunk> c;
            const Chunks::Feed::State state = feed.next(&c, drain, applyReady);
            if (state == Chunks::Feed::State::Stopped)
                return stopAll();
            if (state == Chunks::Feed::State::Error) {
                drain();
                m_error = feed.errorText();
                m_stats.lines = line;
                return Result::ReadError;
            }
            if (state == Chunks::Feed::State::End)
                break;
            done = c->doneAfter;
            c->format = im.format;
            c->trc2 = im.trc2;
            c->asc = im.asc;
            if (c->size > 0 && Chunks::canRunApart(*c)) {
                c->ready = false;
                Chunk *work = c.get();
                inflight.push_back(std::move(c));
                ChunkConsumer *consumer = handsOver ? m_consumer : nullptr;
                pool.start(QRunnable::create([work, consumer, &mutex, &readyChanged] {
                    Chunks::parse(*work);
                    if (consumer)
                        Chunks::prepareFor(*work, consumer);
                    else
                        work->whole = false;
                    std::lock_guard<std::mutex> lock(mutex);
                    work->ready = true;
                    readyChanged.notify_all();
                }));
                while (!inflight.empty() && !m_stop.load(std::memory_order_relaxed)
                       && applyFront(inflight.size() >= maxInflight)) {
                }
            } else {
                // Lines whose reading depends on the ones before: in order.
                drain();
                overlong = c->overlongStart;
                eachLine(c->data.data(), c->data.data() + c->size);
                overlong = false;
                progressConsumed(c->consumedAfter);
                feed.recycle(std::move(c));
            }
        }
        while (!inflight.empty() && !m_stop.load(std::memory_order_relaxed))
            applyFront(true);
        if (!inflight.empty())
            return stopAll();
        if (!shrunk) {
            buf = feedHolder->tail();
            overlong = feedHolder->tailOverlong();
        }
        kept = buf.size();
    }
    if (overlong || kept) {
        ++line; // the last line without a line end
        if (overlong) {
            unreadable(line);
        } else {
            const char *p = buf.data(), *e = buf.data() + kept;
            if (e > p && e[-1] == '\r')
                --e;
            handle(p, e, line);
        }
    }
    decideTiming();
    m_stats.lines = line;
    m_bytesDone.store(consumed(done), std::memory_order_relaxed);
    if (m_progress)
        m_progress(consumed(done), total);
    if (im.format == Format::Unknown)
        return Result::UnknownFormat;
    return Result::Done;
}

} // namespace Capture
