// scanbench: generates a candump log of a fully loaded 250 kbit/s J1939 bus
// (29-bit frames of 8 bytes back to back: 131 bit times, 524 us each, about
// 6.9 million frames an hour, with BAM and RTS/CTS transfers among them),
// then reads it with the capture reader and the bus analysis in this
// process, on one thread and on all, for 10 and for 60 minutes of bus time,
// times "wc -l" and "cat" of the same file beside it, and runs the
// configurator's "--scan" on the hour with --jobs 1 and with all cores
// (their output must be the same). The last capture is also written as BLF
// and read on one thread and on all. Prints frames and MB per second and
// the peak memory, which must not grow with the file. Then hostile
// captures, each read in a process of its own so that its peak memory is
// its own: time that goes back and forth while many transfers are open
// (the timeouts' cost), one event-driven group whose gaps all differ (the
// memory of the median), and millions of transfers opened on many buses
// and never ended (the bound on open sessions); BLF containers that
// inflate to megabytes of zeros (the bound on what the workers keep).
//   scanbench [minutes...]     default: 10 60
//   scanbench --one <file>     reads one capture in process and prints its figures
//   scanbench --write <file> <minutes>   writes the generated log and exits
//                              (for timing other commands on the same file)
#include "BlfFigures.h"
#include "BusAnalysis.h"
#include "CaptureReader.h"
#include "GenerateCapture.h"
#include "PeakMemory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <vector>

namespace {

[[noreturn]] void fail(const QString &text)
{
    std::fprintf(stderr, "scanbench: %s\n", qPrintable(text));
    std::exit(1);
}

using ScanBench::kFrameUs;
int64_t generate(const QString &path, int minutes)
{
    QString error;
    const int64_t n = ScanBench::generate(path, minutes, &error);
    if (n < 0)
        fail(error);
    return n;
}

struct Run {
    double seconds = 0;
    int64_t frames = 0, bytes = 0, rows = 0;
};

// jobs: the threads that parse (0: the cores the process may use).
Run readInProcess(const QString &path, int jobs = 0)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot open ") + path);
    Capture::BusAnalysis analysis;
    Capture::CaptureReader reader(&f);
    reader.setJobs(jobs);
    reader.setChunkConsumer(analysis.chunkConsumer());
    QElapsedTimer timer;
    timer.start();
    const auto result = reader.read([&](const Capture::CanFrame &fr) { analysis.addFrame(fr); });
    analysis.finish();
    const int64_t rows = analysis.results().size();
    Run r;
    r.seconds = double(timer.nsecsElapsed()) / 1e9;
    if (result != Capture::CaptureReader::Result::Done)
        fail(QStringLiteral("the reader refused the generated capture"));
    if (reader.stats().unreadable != 0)
        fail(QStringLiteral("unreadable lines in the generated capture"));
    r.frames = reader.stats().frames;
    r.bytes = reader.bytesDone();
    r.rows = rows;
    return r;
}

double mb(int64_t bytes) { return double(bytes) / 1e6; }

int64_t checked(int64_t frames, const QString &error)
{
    if (frames < 0)
        fail(error);
    return frames;
}

// Reads path in a child "scanbench --one" and prints what it says.
void runHostile(const char *what, const QString &path, int64_t frames)
{
    QProcess p;
    p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--one"), path});
    if (!p.waitForFinished(-1) || p.exitCode() != 0)
        fail(QStringLiteral("--one failed: ") + QString::fromLocal8Bit(p.readAllStandardError()));
    std::printf("%-52s %10lld frames %8.1f MB  %s", what, (long long)frames, mb(QFile(path).size()),
                p.readAllStandardOutput().constData());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (app.arguments().size() == 3 && app.arguments().at(1) == QLatin1String("--one")) {
        const Run r = readInProcess(app.arguments().at(2));
        std::printf("%8.2f s %12.0f frames/s %8.1f MB/s %10.1f peak memory MB  (%lld rows)\n", r.seconds,
                    double(r.frames) / r.seconds, mb(r.bytes) / r.seconds, mb(peakMemorySelf()), (long long)r.rows);
        return 0;
    }
    if (app.arguments().size() == 4 && app.arguments().at(1) == QLatin1String("--write")) {
        bool ok = false;
        const int m = app.arguments().at(3).toInt(&ok);
        if (!ok || m < 1 || m > 600)
            fail(QStringLiteral("usage: scanbench --write <file> <minutes> (1 to 600)"));
        const int64_t frames = generate(app.arguments().at(2), m);
        std::printf("%lld frames, %.1f MB\n", (long long)frames, mb(QFile(app.arguments().at(2)).size()));
        return 0;
    }
    QList<int> minutes;
    for (const QString &a : app.arguments().mid(1)) {
        bool ok = false;
        const int m = a.toInt(&ok);
        if (!ok || m < 1 || m > 600)
            fail(QStringLiteral("usage: scanbench [minutes...] (1 to 600 each)"));
        minutes << m;
    }
    if (minutes.isEmpty())
        minutes = {10, 60};

    QTemporaryDir dir;
    if (!dir.isValid())
        fail(QStringLiteral("no temporary folder"));
    const QString path = dir.filePath(QStringLiteral("bus.log"));
    std::printf("Generated candump log of a fully loaded 250 kbit/s bus (one frame every %lld us).\n",
                (long long)kFrameUs);
    std::printf("%8s %12s %10s %8s %14s %10s %14s\n", "minutes", "frames", "MB", "seconds", "frames/s", "MB/s",
                "peak memory MB");
    int64_t lastFrames = 0;
    for (int m : minutes) {
        QElapsedTimer gen;
        gen.start();
        const int64_t frames = generate(path, m);
        const double genSeconds = double(gen.nsecsElapsed()) / 1e9;
        lastFrames = frames;
        for (int jobs : {1, Capture::CaptureReader::defaultJobs()}) {
            const Run r = readInProcess(path, jobs);
            if (r.frames != frames)
                fail(QStringLiteral("read %1 frames of %2").arg(r.frames).arg(frames));
            std::printf("%8d %12lld %10.1f %8.2f %14.0f %10.1f %14.1f   (in process, %d thread(s); %lld rows; generated in "
                        "%.1f s)\n",
                        m, (long long)r.frames, mb(r.bytes), r.seconds, double(r.frames) / r.seconds,
                        mb(r.bytes) / r.seconds, mb(peakMemorySelf()), jobs, (long long)r.rows, genSeconds);
            std::fflush(stdout);
        }
    }
    {
        QString error;
        if (!ScanBench::blfFigures(path, dir.filePath(QStringLiteral("bus.blf")), minutes.last(), &error))
            fail(error);
    }
    std::printf("Threads: %d (the cores this process may use; other work on the machine counts against them)\n",
                Capture::CaptureReader::defaultJobs());
    // What the machine does with the same file for comparison: counting its
    // lines and copying it, each in a process of its own.
    const int64_t fileBytes = QFile(path).size();
    double wcSeconds = 0;
    for (const QStringList &cmd : {QStringList{"wc", "-l", path}, QStringList{"cat", path}}) {
        QProcess tool;
        tool.setStandardOutputFile(QProcess::nullDevice());
        QElapsedTimer t;
        t.start();
        tool.start(cmd.first(), cmd.mid(1));
        if (!tool.waitForFinished(-1) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
            std::printf("%-8s not run\n", qPrintable(cmd.first()));
            continue;
        }
        const double sec = double(t.nsecsElapsed()) / 1e9;
        if (cmd.first() == QLatin1String("wc"))
            wcSeconds = sec;
        std::printf("%-8s of %d minutes: %.2f s, %.1f MB/s\n", qPrintable(cmd.mid(0, cmd.size() - 1).join(' ')),
                    minutes.last(), sec, mb(fileBytes) / sec);
    }

    // The program itself, on the last capture: on one thread and on all.
    QByteArray firstOutput;
    for (const QString &jobs : {QStringLiteral("1"), QString::number(Capture::CaptureReader::defaultJobs())}) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        QElapsedTimer timer;
        timer.start();
        p.start(QStringLiteral(GW_CONFIGURATOR_EXE), {QStringLiteral("--scan"), path, QStringLiteral("--jobs"), jobs});
        if (!p.waitForFinished(-1) || p.exitCode() != 0)
            fail(QStringLiteral("--scan failed: ") + QString::fromLocal8Bit(p.readAllStandardError()));
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        const int64_t bytes = QFile(path).size();
        const QByteArray err = p.readAllStandardError();
        const QString summary = QString::fromLocal8Bit(err).section(QLatin1Char('\n'), 0, 0);
        const QByteArray output = p.readAllStandardOutput() + err;
        if (firstOutput.isEmpty())
            firstOutput = output;
        else if (output != firstOutput)
            fail(QStringLiteral("--scan --jobs %1 printed otherwise than --jobs 1").arg(jobs));
        const int64_t rows = output.left(output.size() - err.size()).count('\n') - 1;
        std::printf("--scan --jobs %s of %d minutes: %.3f s (%.1fx wc -l), %.1f MB/s, %.0f frames/s, peak memory %.1f MB, "
                    "%lld rows\n"
                    "  %s\n",
                    qPrintable(jobs), minutes.last(), seconds, wcSeconds > 0 ? seconds / wcSeconds : 0.0,
                    mb(bytes) / seconds, double(lastFrames) / seconds, mb(peakMemoryChildren()), (long long)rows,
                    qPrintable(summary));
    }

    std::printf("Hostile captures, each read in a process of its own:\n");
    const QString hostile = dir.filePath(QStringLiteral("hostile.log"));
    QString error;
    for (int64_t n : {int64_t(100000), int64_t(400000)})
        runHostile("time back and forth, 20000 transfers open", hostile,
                   checked(ScanBench::generateBackAndForth(hostile, n, &error), error));
    for (int64_t n : {int64_t(1000000), int64_t(3000000)})
        runHostile("one group, all gaps different", hostile,
                   checked(ScanBench::generateDistinctGaps(hostile, n, &error), error));
    for (int64_t n : {int64_t(200000), int64_t(2000000)})
        runHostile("transfers opened on many buses, never ended", hostile,
                   checked(ScanBench::generateManySessions(hostile, n, &error), error));
    // Inflated on the workers below their bound, and past it (then on the
    // reading thread): the peak memory stays that of a few containers.
    const QString blf = dir.filePath(QStringLiteral("hostile.blf"));
    for (int mib : {1, 3})
        runHostile(mib == 1 ? "BLF, 300 containers of 1 MiB of zeros each" : "BLF, 300 containers of 3 MiB of zeros each",
                   blf, checked(ScanBench::generateBlfInflating(blf, 300, (mib << 20) - 100, &error), error));
    return 0;
}
