#include "BlfFigures.h"

#include "BusAnalysis.h"
#include "CaptureConvert.h"
#include "CaptureReader.h"

#include <QElapsedTimer>
#include <QFile>

#include <cstdio>

namespace ScanBench {

namespace {

struct Reading {
    double seconds = 0;
    int64_t frames = 0;
    int rows = 0;
    uint64_t sum = 0; // of every frame's time, identifier, bus and data, in order
    bool done = false;
};

Reading readBlf(const QString &path, int jobs)
{
    Reading r;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return r;
    Capture::BusAnalysis analysis;
    Capture::CaptureReader reader(&f);
    reader.setJobs(jobs);
    QElapsedTimer timer;
    timer.start();
    const auto result = reader.read([&](const Capture::CanFrame &fr) {
        uint64_t data = 0;
        for (int i = 0; i < fr.dlc; ++i)
            data = data << 8 | fr.data[i];
        r.sum = r.sum * 1000003u + (uint64_t(fr.timestampUs) ^ (uint64_t(fr.id) << 20) ^ uint64_t(fr.channel) ^ data);
        analysis.addFrame(fr);
    });
    analysis.finish();
    r.rows = analysis.results().size();
    r.seconds = double(timer.nsecsElapsed()) / 1e9;
    r.frames = reader.stats().frames;
    r.done = result == Capture::CaptureReader::Result::Done && reader.stats().unreadable == 0;
    return r;
}

} // namespace

bool blfFigures(const QString &logPath, const QString &blfPath, int minutes, QString *error)
{
    QElapsedTimer timer;
    timer.start();
    Capture::ConvertResult converted;
    if (Capture::convertCapture(logPath, blfPath, Capture::OutFormat::Blf, false, Capture::ConvertFilter(), &converted,
                                error)
        != Capture::ConvertOutcome::Done)
        return false;
    const double convertSeconds = double(timer.nsecsElapsed()) / 1e9;
    const double mb = double(QFile(blfPath).size()) / 1e6;
    std::printf("BLF of %d minutes: %.1f MB (written by the capture writer in %.2f s)\n", minutes, mb, convertSeconds);
    Reading first;
    for (int jobs : {1, Capture::CaptureReader::defaultJobs()}) {
        const Reading r = readBlf(blfPath, jobs);
        if (!r.done) {
            *error = QStringLiteral("the reader refused the BLF file");
            return false;
        }
        if (jobs == 1)
            first = r;
        else if (r.frames != first.frames || r.sum != first.sum || r.rows != first.rows) {
            *error = QStringLiteral("%1 threads read the BLF file otherwise than one").arg(jobs);
            return false;
        }
        std::printf("%8d %12lld %10.1f %8.2f %14.0f %10.1f   (BLF in process, %d thread(s); %d rows)\n", minutes,
                    (long long)r.frames, mb, r.seconds, double(r.frames) / r.seconds, mb / r.seconds, jobs, r.rows);
        std::fflush(stdout);
    }
    return true;
}

} // namespace ScanBench
