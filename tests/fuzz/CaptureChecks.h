#pragma once
// Properties shared by the capture file targets: the reader and the bus
// analysis never crash, their counts add up, the rows are well-formed, and
// a device that hands the bytes over a few at a time (a pipe) gives the
// same result as one that has them all.
#include "BusAnalysis.h"
#include "CaptureReader.h"
#include "FuzzCommon.h"
#include "TrickleDevice.h"

#include <QBuffer>
#include <algorithm>

namespace CaptureChecks {

struct Outcome {
    Capture::CaptureReader::Result result;
    Capture::Format format;
    Capture::ReadStats stats;
    int64_t handed = 0;
    uint64_t digest = 0; // of the frames handed on, in their order
    QVector<Capture::ScanRow> rows;
    QStringList names;
};

// jobs 0: as the reader chooses; chunk 0: the usual read size; whole: the
// analysis takes the reader's chunks whole where it can.
inline Outcome scan(QIODevice *dev, int jobs = 0, int chunk = 0, bool whole = false)
{
    Outcome o;
    Capture::BusAnalysis analysis;
    Capture::CaptureReader reader(dev);
    reader.setJobs(jobs);
    if (whole)
        reader.setChunkConsumer(analysis.chunkConsumer());
    if (chunk > 0)
        reader.setChunkSize(chunk);
    o.result = reader.read([&](const Capture::CanFrame &f) {
        FUZZ_CHECK(Capture::skipReason(f) == Capture::SkipReason::None, "a frame that is not J1939 handed on");
        FUZZ_CHECK(f.dlc <= 8 && f.id <= 0x1FFFFFFF, "frame out of range: id %x dlc %d", f.id, f.dlc);
        FUZZ_CHECK(f.channel >= -1 && f.channel < reader.channelNames().size(), "bus %d of %d", int(f.channel),
                   int(reader.channelNames().size()));
        ++o.handed;
        auto mix = [&](uint64_t v) { o.digest = (o.digest ^ v) * 1099511628211ull; };
        mix(uint64_t(f.timestampUs));
        mix(f.id | uint64_t(f.dlc) << 32 | uint64_t(uint16_t(f.channel)) << 40 | uint64_t(f.direction) << 56);
        for (int i = 0; i < f.dlc; ++i)
            mix(f.data[i]);
        analysis.addFrame(f);
    });
    analysis.finish();
    if (whole)
        o.handed = analysis.frames(); // the chunks taken whole were not handed one by one
    FUZZ_CHECK(analysis.openSessions() == 0, "sessions open after the end");
    // The costs stay bounded whatever the times do: each frame moves at
    // most one deadline, and a row keeps a bounded interval table.
    FUZZ_CHECK(analysis.sweepSteps() <= 3 * o.handed + 64, "%lld sweep steps for %lld frames",
               (long long)analysis.sweepSteps(), (long long)o.handed);
    o.format = reader.format();
    o.stats = reader.stats();
    o.rows = analysis.results();
    o.names = reader.channelNames();
    FUZZ_CHECK(analysis.intervalValues() <= 2048 * int64_t(o.rows.size()), "interval tables past their bound");
    FUZZ_CHECK(analysis.frames() == o.handed && analysis.skipped().total() == 0, "analysis counts differ");
    return o;
}

inline bool sameRow(const Capture::ScanRow &a, const Capture::ScanRow &b)
{
    return a.dataPage == b.dataPage && a.pgn == b.pgn && a.sourceAddress == b.sourceAddress && a.length == b.length
        && a.count == b.count && a.viaBam == b.viaBam && a.viaRtsCts == b.viaRtsCts && a.incomplete == b.incomplete
        && a.hasIntervals == b.hasIntervals && a.medianTenthMs == b.medianTenthMs && a.minTenthMs == b.minTenthMs
        && a.maxTenthMs == b.maxTenthMs && a.channel == b.channel;
}

inline void check(const QByteArray &input, int step)
{
    QBuffer buf;
    buf.setData(input);
    buf.open(QIODevice::ReadOnly);
    const Outcome o = scan(&buf, 1);
    using R = Capture::CaptureReader::Result;
    FUZZ_CHECK(o.result == R::Done || o.result == R::UnknownFormat || (o.result == R::ReadError && o.stats.compressed),
               "result %d", int(o.result));
    if (o.result != R::ReadError)
        FUZZ_CHECK((o.result == R::UnknownFormat) == (o.format == Capture::Format::Unknown), "format and result disagree");
    const Capture::ReadStats &s = o.stats;
    FUZZ_CHECK(s.frames == o.handed, "frames %lld, handed %lld", (long long)s.frames, (long long)o.handed);
    if (o.format == Capture::Format::Mf4) {
        // Records, not lines; faults by byte offset inside the file. A DZ
        // block inflates to at most about a thousand times its size.
        FUZZ_CHECK(s.frames + s.skipped.total() + s.otherObjects <= s.lines, "more frames than records");
        FUZZ_CHECK(s.lines <= int64_t(input.size()) * 1100 + 16, "more records than the bytes can hold");
        FUZZ_CHECK(s.firstUnreadable.size() <= std::min<int64_t>(s.unreadable, Capture::ReadStats::kReportedLines),
                   "offsets without faults");
        for (int64_t at : s.firstUnreadable)
            FUZZ_CHECK(at >= 0 && at <= int64_t(input.size()) || s.compressed, "fault at %lld past the end",
                       (long long)at);
    } else if (o.format == Capture::Format::VectorBlf) {
        // Objects, not lines; faults by byte offset (a container may hold several).
        FUZZ_CHECK(s.frames + s.skipped.total() + s.otherObjects <= s.lines, "more frames than objects");
        FUZZ_CHECK(s.lines * 16 <= int64_t(input.size()) * 1100 + 16, "more objects than the bytes can hold");
        FUZZ_CHECK(s.firstUnreadable.size() <= std::min<int64_t>(s.unreadable, Capture::ReadStats::kReportedLines),
                   "offsets without faults");
    } else {
        FUZZ_CHECK(s.lines <= input.count('\n') + 1 || s.compressed, "more lines than line ends");
        FUZZ_CHECK(s.unreadable + s.beyondChannels + s.frames + s.skipped.total() <= s.lines,
                   "more frames and unreadable lines than lines");
        FUZZ_CHECK(s.firstUnreadable.size() == std::min<int64_t>(s.unreadable, Capture::ReadStats::kReportedLines),
                   "%d line numbers for %lld unreadable lines", int(s.firstUnreadable.size()), (long long)s.unreadable);
        for (int i = 0; i < s.firstUnreadable.size(); ++i) {
            FUZZ_CHECK(s.firstUnreadable[i] >= 1 && s.firstUnreadable[i] <= s.lines, "line number out of range");
            FUZZ_CHECK(i == 0 || s.firstUnreadable[i] > s.firstUnreadable[i - 1], "line numbers not ascending");
        }
    }
    FUZZ_CHECK(o.names.size() <= Capture::CaptureReader::kMaxChannels, "too many buses kept");
    if (o.result == R::UnknownFormat)
        FUZZ_CHECK(s.frames == 0 && s.unreadable == 0 && o.rows.isEmpty(), "unknown format with results");

    int64_t used = 0;
    for (int i = 0; i < o.rows.size(); ++i) {
        const Capture::ScanRow &r = o.rows[i];
        if (i > 0) {
            const Capture::ScanRow &p = o.rows[i - 1];
            FUZZ_CHECK(std::make_tuple(p.dataPage, p.pgn, p.sourceAddress, p.channel)
                           < std::make_tuple(r.dataPage, r.pgn, r.sourceAddress, r.channel),
                       "rows not sorted or not unique");
        }
        FUZZ_CHECK(r.dataPage >= 0 && r.dataPage <= 1 && r.pgn <= 0xFFFF && r.sourceAddress >= 0 && r.sourceAddress <= 255,
                   "row key out of range");
        FUZZ_CHECK(r.pgn == ((r.pgn >> 8) < 240 ? (r.pgn & 0xFF00) : r.pgn), "PDU1 group with a destination byte");
        FUZZ_CHECK(r.count >= 0 && r.incomplete >= 0 && r.count + r.incomplete > 0, "empty row");
        FUZZ_CHECK(r.length >= 0 && r.length <= 1785, "length %d", r.length);
        FUZZ_CHECK(r.hasIntervals == (r.count >= 2), "intervals with count %lld", (long long)r.count);
        if (r.hasIntervals)
            FUZZ_CHECK(0 <= r.minTenthMs && r.minTenthMs <= r.medianTenthMs && r.medianTenthMs <= r.maxTenthMs,
                       "intervals out of order");
        if (r.count == 0)
            FUZZ_CHECK(!r.viaBam && !r.viaRtsCts, "transport without a complete arrival");
        if (r.viaBam || r.viaRtsCts)
            FUZZ_CHECK(r.length > 0, "a transfer of no bytes");
        used += r.count + r.incomplete;
    }
    // Every arrival and every failed transfer takes frames of its own.
    FUZZ_CHECK(used <= o.handed, "%lld arrivals and failures from %lld frames", (long long)used, (long long)o.handed);

    TrickleDevice pipe(input, step);
    const Outcome t = scan(&pipe, 1);
    if (o.result == R::ReadError) {
        // Damaged compressed data: what was read before depends on the chunks.
        FUZZ_CHECK(t.result == o.result, "a pipe reads damaged data otherwise");
        return;
    }
    FUZZ_CHECK(t.result == o.result && t.format == o.format, "a pipe reads another format");
    FUZZ_CHECK(t.stats.lines == s.lines && t.stats.frames == s.frames && t.stats.unreadable == s.unreadable
                   && t.stats.firstUnreadable == s.firstUnreadable && t.stats.skipped.total() == s.skipped.total(),
               "a pipe counts otherwise");
    FUZZ_CHECK(t.names == o.names, "a pipe names other buses");
    FUZZ_CHECK(t.rows.size() == o.rows.size(), "a pipe gives other rows");
    for (int i = 0; i < o.rows.size(); ++i)
        FUZZ_CHECK(sameRow(t.rows[i], o.rows[i]), "a pipe gives another row %d", i);

    // Small chunks on one thread and on several: the same in every count.
    const int chunk = 1 + step * 7;
    QBuffer one, many;
    one.setData(input);
    one.open(QIODevice::ReadOnly);
    many.setData(input);
    many.open(QIODevice::ReadOnly);
    const Outcome a = scan(&one, 1, chunk);
    const Outcome b = scan(&many, 3, chunk);
    FUZZ_CHECK(a.result == b.result && a.format == b.format && a.handed == b.handed, "threads read another result");
    FUZZ_CHECK(a.digest == b.digest, "threads hand on other frames or another order");
    FUZZ_CHECK(a.stats.lines == b.stats.lines && a.stats.frames == b.stats.frames && a.stats.unreadable == b.stats.unreadable
                   && a.stats.firstUnreadable == b.stats.firstUnreadable && a.stats.untimed == b.stats.untimed
                   && a.stats.beyondChannels == b.stats.beyondChannels
                   && a.stats.firstBeyondChannels == b.stats.firstBeyondChannels
                   && a.stats.skipped.total() == b.stats.skipped.total(),
               "threads count otherwise");
    FUZZ_CHECK(a.names == b.names && a.rows.size() == b.rows.size(), "threads give other buses or rows");
    for (int i = 0; i < a.rows.size(); ++i)
        FUZZ_CHECK(sameRow(a.rows[i], b.rows[i]), "threads give another row %d", i);

    // The analysis taking whole chunks on the parsing threads: the same.
    QBuffer chunks;
    chunks.setData(input);
    chunks.open(QIODevice::ReadOnly);
    const Outcome w = scan(&chunks, 3, chunk, true);
    FUZZ_CHECK(w.result == a.result && w.handed == a.handed && w.stats.frames == a.stats.frames
                   && w.stats.unreadable == a.stats.unreadable && w.stats.firstUnreadable == a.stats.firstUnreadable
                   && w.stats.untimed == a.stats.untimed && w.stats.skipped.total() == a.stats.skipped.total(),
               "whole chunks count otherwise");
    FUZZ_CHECK(w.names == a.names && w.rows.size() == a.rows.size(), "whole chunks give other buses or rows");
    for (int i = 0; i < a.rows.size(); ++i)
        FUZZ_CHECK(sameRow(w.rows[i], a.rows[i]), "whole chunks give another row %d", i);
}

} // namespace CaptureChecks
