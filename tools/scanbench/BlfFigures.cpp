/*
 * Times the reading of a BLF file in this process, and builds another whose small containers
 * unpack to a chosen, far larger size. blfFigures converts the log, then runs readBlf on the
 * result with one thread and again with the default number; the first pass is the yardstick for
 * the second. generateBlfInflating stands apart: it assembles its file byte by byte through le and
 * object and packs each container with zlib.
 */
#include "BlfFigures.h"

#include "BusAnalysis.h"
#include "CaptureConvert.h"
#include "CaptureReader.h"

#include <QElapsedTimer>
#include <QFile>
#include <zlib.h>

#include <cstdio>

namespace ScanBench {

namespace {

// Outcome of one pass. done starts false, so a file that cannot be opened counts as refused.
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
        // Multiplying before adding makes the sum depend on the order, so the same frames
        // delivered in another sequence give another value. It wraps at 64 bits, which is harmless
        // for a comparison.
        r.sum = r.sum * 1000003u + (uint64_t(fr.timestampUs) ^ (uint64_t(fr.id) << 20) ^ uint64_t(fr.channel) ^ data);
        analysis.addFrame(fr);
    });
    // The analysis has to be closed before its rows are counted; this work is part of the measured
    // time.
    analysis.finish();
    r.rows = analysis.results().size();
    r.seconds = double(timer.nsecsElapsed()) / 1e9;
    r.frames = reader.stats().frames;
    // A pass that reached the end but skipped unreadable parts is not accepted either.
    r.done = result == Capture::CaptureReader::Result::Done && reader.stats().unreadable == 0;
    return r;
}

// Appends the low bytes of v, lowest first: 0x98FEF100 in 4 bytes becomes 00 F1 FE 98. Higher
// bytes are dropped without notice, so the width must fit the value.
void le(QByteArray &b, uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        b += char((v >> (8 * i)) & 0xFF);
}

// An object header of version 1 (times in nanoseconds) and its payload.
QByteArray object(uint32_t type, const QByteArray &payload, uint64_t ns)
{
    // The fields up to the time add up to 32 bytes, the header size stated next. The object size
    // counts header and payload, 48 for the 16-byte frame used below.
    QByteArray o("LOBJ");
    le(o, 32, 2);
    le(o, 1, 2);
    le(o, 32 + uint64_t(payload.size()), 4);
    le(o, type, 4);
    le(o, 2, 4); // flags: nanoseconds
    le(o, 0, 4);
    le(o, ns, 8);
    return o + payload;
}

} // namespace

int64_t generateBlfInflating(const QString &path, int containers, int zeros, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, f.errorString());
        return -1;
    }
    // The file header states its own length: 4 + 4 + 136 = 144 bytes, the rest left zero.
    QByteArray head("LOGG");
    le(head, 144, 4);
    head += QByteArray(136, '\0');
    bool ok = f.write(head) == head.size();
    for (int i = 0; i < containers && ok; ++i) {
        QByteArray frame;
        le(frame, 1, 2);          // channel
        frame += char(0);         // flags
        frame += char(8);         // DLC
        // Bit 31 marks the identifier as extended; the 29 bits on the bus are 0x18FEF100.
        le(frame, 0x98FEF100u, 4); // extended identifier
        frame += QByteArray(8, char(i));
        const QByteArray content = object(1, frame, uint64_t(i) * 1000000) + QByteArray(zeros, '\0');
        // n goes in as the room available, here zlib's worst case, and comes back as the length
        // used, hence the truncate below.
        uLongf n = compressBound(uLong(content.size()));
        QByteArray packed(int(n), '\0');
        if (compress2(reinterpret_cast<Bytef *>(packed.data()), &n, reinterpret_cast<const Bytef *>(content.constData()),
                      uLong(content.size()), 9)
            != Z_OK) {
            *error = QStringLiteral("compressing failed");
            return -1;
        }
        packed.truncate(int(n));
        QByteArray c("LOBJ");
        le(c, 16, 2);
        le(c, 1, 2);
        // Size of the 32-byte container header plus the packed data, without the padding added at
        // the end.
        le(c, 32 + uint64_t(packed.size()), 4);
        le(c, 10, 4); // log container
        le(c, 2, 2);  // zlib
        le(c, 0, 2);
        le(c, 0, 4);
        le(c, uint64_t(content.size()), 4);
        le(c, 0, 4);
        c += packed;
        // The next object starts on a multiple of 4: 101 packed bytes make 133 with the header, so
        // three zeros follow.
        while (c.size() % 4)
            c += '\0';
        ok = f.write(c) == c.size();
    }
    // QFile buffers writes, so a full disk may show only at the flush.
    if (!ok || !f.flush()) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, f.errorString());
        return -1;
    }
    return containers;
}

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
    // One thread must come first, as its reading is what the other is compared with.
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
