// mf4bench: the benchmark bus (scanbench's generated candump log of a fully
// loaded 250 kbit/s bus) made into MF4 files of four forms (unsorted with a
// VLSD group, as a logger writes while recording; sorted with SD blocks
// and DZ data, as tools write finalized files; unsorted and sorted in DL
// lists of DZ blocks of about 2 MB, as loggers write finalized files), each
// read by the capture reader on one thread and on all (the DZ blocks
// inflated ahead); the candump log converted to each output format; and
// the frame trace built over all its frames, filtered and searched. Prints
// frames and MB per second and the peak memory.
//   mf4bench [minutes [threads]]   default: 10, the cores the process may use
#include "CaptureConvert.h"
#include "CaptureReader.h"
#include "FrameTrace.h"
#include "GenerateCapture.h"
#include "Mf4Fixture.h"
#include "PeakMemory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

namespace {

[[noreturn]] void fail(const QString &text)
{
    std::fprintf(stderr, "mf4bench: %s\n", qPrintable(text));
    std::exit(1);
}

double mb(int64_t bytes) { return double(bytes) / 1e6; }

double seconds(const QElapsedTimer &t) { return double(t.nsecsElapsed()) / 1e9; }

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int minutes = 10;
    int threads = Capture::CaptureReader::defaultJobs();
    const QStringList args = app.arguments();
    if (args.size() > 3)
        fail(QStringLiteral("usage: mf4bench [minutes (1 to 120) [threads (1 to 256)]]"));
    if (args.size() > 1) {
        bool ok = false;
        minutes = args.at(1).toInt(&ok);
        if (!ok || minutes < 1 || minutes > 120)
            fail(QStringLiteral("usage: mf4bench [minutes (1 to 120) [threads (1 to 256)]]"));
    }
    if (args.size() > 2) {
        bool ok = false;
        threads = args.at(2).toInt(&ok);
        if (!ok || threads < 1 || threads > 256)
            fail(QStringLiteral("usage: mf4bench [minutes (1 to 120) [threads (1 to 256)]]"));
    }
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("bus.log"));
    QString error;
    const int64_t frames = ScanBench::generate(log, minutes, &error);
    if (frames < 0)
        fail(error);
    std::printf("%d minutes of a fully loaded 250 kbit/s bus: %lld frames, candump log %.1f MB\n", minutes,
                (long long)frames, mb(QFile(log).size()));

    // The frames, once, for the MF4 writer.
    QVector<Mf4Fixture::Frame> all;
    all.reserve(int(frames));
    int64_t startUs = 0;
    {
        QFile f(log);
        f.open(QIODevice::ReadOnly);
        Capture::CaptureReader r(&f);
        r.read([&](const Capture::CanFrame &c) {
            if (all.isEmpty())
                startUs = c.timestampUs / 1000000 * 1000000;
            Mf4Fixture::Frame m;
            m.timeUs = c.timestampUs - startUs;
            m.id = c.id;
            m.bus = 1;
            m.dlc = c.dlc;
            m.data = QByteArray(reinterpret_cast<const char *>(c.data), c.dlc);
            all << m;
        });
    }
    struct Form {
        const char *name;
        Mf4Fixture::Options o;
    };
    Mf4Fixture::Options unsorted;
    unsorted.bytes = Mf4Fixture::Options::VlsdGroup;
    unsorted.finalized = false;
    Mf4Fixture::Options sorted;
    sorted.sorted = true;
    sorted.bytes = Mf4Fixture::Options::Sd;
    sorted.blocks = Mf4Fixture::Options::Dz;
    // DZ blocks of about 2 MB each (a record of the unsorted form is 24 bytes).
    const int blocks = int(std::max<int64_t>(2, frames * 24 / (2 << 20)));
    Mf4Fixture::Options loggerDz;
    loggerDz.blocks = Mf4Fixture::Options::DlDz;
    loggerDz.dzBlocks = blocks;
    loggerDz.dtAmongDz = false;
    Mf4Fixture::Options sortedDz = loggerDz;
    sortedDz.sorted = true;
    sortedDz.bytes = Mf4Fixture::Options::Sd;
    std::printf("%-44s %7s %10s %10s %8s %14s %10s %14s\n", "MF4 read", "threads", "frames", "MB", "seconds", "frames/s",
                "MB/s", "peak memory MB");
    const QString dzText = QStringLiteral("DL of %1 DZ blocks").arg(blocks);
    const QByteArray unsortedDzName = ("unsorted, " + dzText).toUtf8();
    const QByteArray sortedDzName = ("sorted, SD, " + dzText).toUtf8();
    for (Form form : {Form{"unsorted, VLSD group, unfinalized", unsorted}, Form{"sorted, SD blocks, DZ data", sorted},
                      Form{unsortedDzName.constData(), loggerDz}, Form{sortedDzName.constData(), sortedDz}}) {
        form.o.startNs = startUs * 1000;
        const QString path = dir.filePath(QStringLiteral("bus.MF4"));
        {
            QFile f(path);
            const QByteArray bytes = Mf4Fixture::write(all, form.o);
            if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
                fail(QStringLiteral("cannot write ") + path);
        }
        for (int jobs : {1, threads}) {
            QFile f(path);
            f.open(QIODevice::ReadOnly);
            Capture::CaptureReader r(&f);
            r.setJobs(jobs);
            int64_t n = 0;
            QElapsedTimer t;
            t.start();
            r.read([&](const Capture::CanFrame &) { ++n; });
            const double s = seconds(t);
            if (n == 0 && form.o.blocks == Mf4Fixture::Options::Dz && frames * 23 > (int64_t(64) << 20)) {
                // The reader takes no block that inflates to more than 64 MB.
                std::printf("%-44s %7d (one DZ block of %.0f MB: past the 64 MB a block may hold, not read)\n", form.name,
                            jobs, mb(frames * 23));
                break;
            }
            if (n != frames || r.stats().unreadable)
                fail(QStringLiteral("read %1 of %2 frames from the %3 form").arg(n).arg(frames).arg(QLatin1String(form.name)));
            std::printf("%-44s %7d %10lld %10.1f %8.3f %14.0f %10.1f %14.1f\n", form.name, jobs, (long long)n, mb(f.size()),
                        s, double(n) / s, mb(f.size()) / s, mb(peakMemorySelf()));
            if (threads == 1)
                break;
        }
    }
    all.clear();
    all.squeeze();

    const int64_t logBytes = QFile(log).size();
    std::printf("%-44s %10s %10s %8s %14s %10s %10s\n", "--convert of the candump log", "frames", "MB out", "seconds",
                "frames/s", "MB/s in", "MB/s out");
    for (const char *name : {"out.log", "out.asc", "out.trc", "out.csv", "out.blf", "out.log.gz"}) {
        const QString out = dir.filePath(QLatin1String(name));
        Capture::OutFormat format;
        bool gzip = false;
        Capture::outFormatOfPath(out, &format, &gzip);
        Capture::ConvertResult result;
        QElapsedTimer t;
        t.start();
        if (Capture::convertCapture(log, out, format, gzip, {}, &result, &error) != Capture::ConvertOutcome::Done)
            fail(error);
        const double s = seconds(t);
        const int64_t outBytes = QFile(out).size();
        std::printf("%-44s %10lld %10.1f %8.2f %14.0f %10.1f %10.1f\n", name, (long long)result.written, mb(outBytes), s,
                    double(result.written) / s, mb(logBytes) / s, mb(outBytes) / s);
        QFile::remove(out);
    }

    // The trace: every frame kept, then a filter and a search over all.
    Capture::FrameTrace trace;
    QElapsedTimer t;
    t.start();
    {
        QFile f(log);
        f.open(QIODevice::ReadOnly);
        Capture::CaptureReader r(&f);
        r.setAllFrames(true);
        r.read([&](const Capture::CanFrame &c) { trace.add(c); });
    }
    const double build = seconds(t);
    t.restart();
    Capture::FrameTrace::Filter filter;
    filter.sources = {0x21};
    const int kept = int(trace.filtered(filter).size());
    const double filterS = seconds(t);
    t.restart();
    filter = {};
    filter.text = QStringLiteral("EEC1");
    const int named = int(trace.filtered(filter).size());
    const double textS = seconds(t);
    QVector<int> pattern;
    Capture::FrameTrace::parsePattern(QStringLiteral("CA FE ?? ?? BA BE"), &pattern, &error);
    const QVector<int> rows = trace.filtered({});
    t.restart();
    const int found = trace.find(rows, -1, pattern, false);
    const double findS = seconds(t);
    const auto perS = [](int n, double s) { return s > 0 ? double(n) / s : 0.0; };
    std::printf("frame trace of %d frames: read and kept in %.2f s (%.0f frames/s, %.1f MB/s; peak memory %.1f MB); "
                "source filter %.3f s (%d rows, %.0f frames/s), text filter %.3f s (%d rows, %.0f frames/s), "
                "a search through all %.3f s (%s, %.0f frames/s)\n",
                trace.size(), build, perS(trace.size(), build), build > 0 ? mb(logBytes) / build : 0.0,
                mb(peakMemorySelf()), filterS, kept, perS(trace.size(), filterS), textS, named,
                perS(trace.size(), textS), findS, found < 0 ? "not found" : "found", perS(trace.size(), findS));
    return 0;
}
