// The bus analysis taking a reader's chunks whole gives what it gives with
// the frames one by one on one thread: every row, count and summary,
// whatever falls on a chunk boundary and whichever chunks go the other way.
#include "BusAnalysis.h"
#include "CaptureFiles.h"
#include "CaptureReader.h"
#include "CaptureSource.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTest>

using namespace Capture;

namespace {

// From a buffer (read ahead on one thread) or a file (read at offsets by
// the workers).
QByteArray analysisOf(const QByteArray &bytes, int jobs, int chunk, bool whole, bool fromFile = false)
{
    CaptureSource source(bytes, fromFile);
    if (!source.device())
        return "cannot put the bytes in a temporary file";
    CaptureReader reader(source.device());
    reader.setJobs(jobs);
    reader.setChunkSize(chunk);
    BusAnalysis a;
    if (whole)
        reader.setChunkConsumer(a.chunkConsumer());
    const CaptureReader::Result r = reader.read([&](const CanFrame &f) { a.addFrame(f); });
    const int open = a.openSessions();
    a.finish();
    QByteArray out;
    for (const ScanRow &row : a.results())
        out += QByteArray::number(row.dataPage) + ' ' + QByteArray::number(row.pgn, 16) + ' '
            + QByteArray::number(row.sourceAddress) + ' ' + QByteArray::number(row.channel) + ' '
            + QByteArray::number(row.length) + ' ' + QByteArray::number(qlonglong(row.count)) + ' '
            + row.transportText().toUtf8() + ' ' + QByteArray::number(qlonglong(row.incomplete)) + ' '
            + QByteArray::number(qlonglong(row.unannounced)) + ' ' + row.medianText().toUtf8() + ' '
            + row.minText().toUtf8() + ' ' + row.maxText().toUtf8() + '\n';
    const ReadStats &s = reader.stats();
    out += "result " + QByteArray::number(int(r)) + " open " + QByteArray::number(open) + " frames "
        + QByteArray::number(qlonglong(a.frames())) + " other " + QByteArray::number(qlonglong(a.otherGroupMessages()))
        + " unannounced " + QByteArray::number(qlonglong(a.unannouncedPackets())) + " dropped "
        + QByteArray::number(qlonglong(a.droppedSessions())) + " intervals "
        + QByteArray::number(qlonglong(a.intervalValues())) + "\nlines " + QByteArray::number(qlonglong(s.lines))
        + " frames " + QByteArray::number(qlonglong(s.frames)) + " unreadable "
        + QByteArray::number(qlonglong(s.unreadable)) + " untimed " + QByteArray::number(qlonglong(s.untimed))
        + " beyond " + QByteArray::number(qlonglong(s.beyondChannels)) + " at "
        + QByteArray::number(qlonglong(s.firstBeyondChannels)) + " skipped "
        + QByteArray::number(qlonglong(s.skipped.total())) + " fd " + QByteArray::number(qlonglong(s.skipped.fd))
        + "\nfirst unreadable";
    for (int64_t l : s.firstUnreadable)
        out += ' ' + QByteArray::number(qlonglong(l));
    out += "\nbuses " + reader.channelNames().join(QLatin1Char(',')).toUtf8() + '\n';
    return out;
}

bool sameAsOneByOne(const QByteArray &bytes, int jobs, int chunk, QByteArray *why)
{
    const QByteArray one = analysisOf(bytes, 1, CaptureReader::kDefaultChunk, false);
    QByteArray whole = analysisOf(bytes, jobs, chunk, true);
    if (one == whole) {
        whole = analysisOf(bytes, jobs, chunk, true, true);
        if (one == whole)
            return true;
        *why = "(from a file) ";
    }
    const QList<QByteArray> a = one.split('\n'), b = whole.split('\n');
    for (int i = 0; i < qMax(a.size(), b.size()); ++i)
        if (a.value(i) != b.value(i)) {
            *why += "chunk " + QByteArray::number(chunk) + ", line " + QByteArray::number(i + 1) + ": one by one \""
                + a.value(i) + "\", in chunks \"" + b.value(i) + '"';
            break;
        }
    return false;
}

QByteArray line(int64_t us, const char *bus, uint32_t id, const QByteArray &hex)
{
    return "(" + QByteArray::number(qlonglong(1700000000 + us / 1000000)) + '.'
        + QByteArray::number(qlonglong(us % 1000000)).rightJustified(6, '0') + ") " + bus + ' '
        + QByteArray::number(id, 16).toUpper().rightJustified(8, '0') + '#' + hex + '\n';
}

// A busy bus of two buses: periodic groups with jitter, a DM1 sent both as
// a single frame and by BAM (the same group both ways in one chunk),
// RTS/CTS transfers that complete, time out while single frames go on, or
// are left open; packets nobody announced; time going back while sessions
// are open; unreadable lines and error frames.
QByteArray busyBus(int rounds, quint32 seed)
{
    QRandomGenerator rng(seed);
    QByteArray t;
    int64_t us = 0;
    for (int r = 0; r < rounds; ++r) {
        const char *bus = r % 5 == 3 ? "can1" : "can0";
        for (int m = 0; m < 12; ++m) {
            us += 300 + int64_t(rng.bounded(400));
            t += line(us, bus, 0x18F00000u | (uint32_t(m) << 8) | uint32_t(m % 4), "0102030405060708");
        }
        switch (r % 7) {
        case 0: // DM1 as one frame
            t += line(us += 200, bus, 0x18FECA00, "FFFF123456780101");
            break;
        case 1: // DM1 by BAM, single frames of other groups between its packets
            t += line(us += 200, bus, 0x18ECFF00, "200E0002FFCAFE00");
            t += line(us += 100, bus, 0x18EBFF00, "0101020304050607");
            t += line(us += 100, bus, 0x18F00101, "0102030405060708");
            t += line(us += 100, bus, 0x18EBFF00, "0208090A0B0C0DFF");
            break;
        case 2: // RTS/CTS that completes
            t += line(us += 200, bus, 0x18EC1700, "100A0002FFEBFE00");
            t += line(us += 100, bus, 0x18EC0017, "110201FFFFEBFE00");
            t += line(us += 100, bus, 0x18EB1700, "0101020304050607");
            t += line(us += 100, bus, 0x18EB1700, "02080910FFFFFFFF");
            t += line(us += 100, bus, 0x18EC0017, "130A0002FFEBFE00");
            break;
        case 3: // RTS with no answer: times out while the bus goes on
            t += line(us += 200, bus, 0x18EC2133, "10200005FFE3FE00");
            break;
        case 4: // time back by half a second with the RTS above still open
            us -= 500000;
            t += line(us, bus, 0x18F00000, "01");
            t += "not a frame at all\n";
            break;
        case 5: // a packet without an announcement, an error frame
            t += line(us += 200, bus, 0x18EBFF00, "0101020304050607");
            t += "(1700000000.000001) can0 20000080#0000000000000000\n";
            break;
        case 6: // a long pause: every open session times out in a sweep
            us += int64_t(rng.bounded(3)) * 1000000;
            break;
        }
    }
    return t;
}

// Transfers whose answer comes about when they time out, while single
// frames go on at random gaps and time now and then steps back: whether a
// transfer completes hangs on exactly which frames swept the sessions.
QByteArray answersAtTheTimeout(quint32 seed)
{
    QRandomGenerator rng(seed);
    QByteArray t;
    int64_t base = 0;
    for (int r = 0; r < 150; ++r) {
        t += line(base, "can0", 0x18EC0017, "100A0002FFEBFE00"); // RTS 0x17 -> 0x00
        const int64_t answer = base + 1000000 + int64_t(rng.bounded(600000));
        int64_t us = base;
        while ((us += 1000 + int64_t(rng.bounded(30000))) < answer) {
            t += line(us, "can0", 0x18F00403, "0102030405060708");
            if (rng.bounded(40) == 0)
                us -= int64_t(rng.bounded(400000)); // back in time, the RTS still open
        }
        t += line(answer, "can0", 0x18EC1700, "110201FFFFEBFE00"); // CTS
        t += line(answer + 500, "can0", 0x18EB0017, "0101020304050607");
        t += line(answer + 1000, "can0", 0x18EB0017, "02080910FFFFFFFF");
        t += line(answer + 1500, "can0", 0x18EC1700, "130A0002FFEBFE00");
        base = answer + 400000;
    }
    return t;
}

// Bursts of transfers that are never answered, more than are kept open at
// once over two bursts, with a long run of single frames between them:
// which are given up hangs on exactly how many the sweeps among the single
// frames have ended.
QByteArray pastTheSessionBound(quint32 seed)
{
    QRandomGenerator rng(seed);
    QByteArray t;
    int64_t us = 0;
    int pair = 0;
    for (int burst = 0; burst < 6; ++burst) {
        for (int i = 0; i < 3000; ++i, ++pair) {
            const uint32_t src = uint32_t(pair % 251), dst = uint32_t((pair / 251) % 250);
            t += line(us += 100 + int64_t(rng.bounded(130)), "can0", 0x18EC0000u | (dst << 8) | src, "100A0002FFEBFE00");
        }
        const int64_t until = us + 800000 + int64_t(rng.bounded(300000));
        while ((us += 500 + int64_t(rng.bounded(2500))) < until) {
            t += line(us, "can0", 0x18F00403, "01");
            if (rng.bounded(300) == 0)
                us -= int64_t(rng.bounded(200000));
        }
    }
    return t;
}

// More groups than the analysis lists, new ones still coming after the
// bound, some of them by transfer.
QByteArray pastTheGroupBound()
{
    QByteArray t;
    int64_t us = 0;
    const int groups = BusAnalysis::kMaxGroups + 3000;
    for (int i = 0; i < groups; ++i) {
        const uint32_t id = 0x18000000u | (uint32_t(0xF000 + i / 256) << 8) | uint32_t(i % 256);
        t += line(us += 10, "can0", id, "01");
        if (i % 9000 == 8999) {
            t += line(us += 10, "can0", 0x18ECFF00u | uint32_t(i % 256), "20090002FF" + QByteArray::number(0x10 + i % 200, 16).toUpper() + "FE00");
            t += line(us += 10, "can0", 0x18EBFF00u | uint32_t(i % 256), "0101020304050607");
            t += line(us += 10, "can0", 0x18EBFF00u | uint32_t(i % 256), "0208FFFFFFFFFFFF");
        }
        if (i % 3 == 0)
            t += line(us += 10, "can0", id, "0102");
    }
    return t;
}

// One group whose gaps all differ: the intervals' buckets coarsen, in
// different chunks at different times.
QByteArray manyGaps()
{
    QByteArray t;
    int64_t us = 0;
    for (int i = 0; i < 9000; ++i) {
        us += 1000 + (int64_t(i) * 7919) % 20000;
        t += line(us, i % 2 ? "can0" : "can1", 0x18FEF100, "0102030405060708");
    }
    return t;
}

} // namespace

class TestAnalysisChunks : public QObject
{
    Q_OBJECT
private slots:
    void generated_data();
    void generated();
    void files();
};

void TestAnalysisChunks::generated_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QList<int>>("chunks");
    QTest::newRow("busy bus") << busyBus(400, 1) << QList<int>{61, 200, 509, 1024, 4096, 20000};
    QTest::newRow("busy bus, other seed") << busyBus(300, 7) << QList<int>{97, 777, 3000};
    QTest::newRow("answers at the timeout") << answersAtTheTimeout(3) << QList<int>{61, 500, 3000, 20000};
    QTest::newRow("answers at the timeout, other seed") << answersAtTheTimeout(11) << QList<int>{200, 9000};
    QTest::newRow("past the session bound") << pastTheSessionBound(5) << QList<int>{3000, 40000};
    QTest::newRow("past the group bound") << pastTheGroupBound() << QList<int>{4096, 65536, 1 << 20};
    QTest::newRow("gaps past the bucket bound") << manyGaps() << QList<int>{1000, 8192, 100000};
}

void TestAnalysisChunks::generated()
{
    QFETCH(QByteArray, text);
    QFETCH(QList<int>, chunks);
    QByteArray why;
    for (int chunk : chunks)
        QVERIFY2(sameAsOneByOne(text, 4, chunk, &why), why.constData());
}

// Every capture of the tests, with chunks small enough to cut transfers.
void TestAnalysisChunks::files()
{
    const QStringList list = captureTestFiles();
    QVERIFY(list.size() > 20);
    QByteArray why;
    for (const QString &path : list) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        for (int chunk : {64, 333, 4096, CaptureReader::kDefaultChunk})
            QVERIFY2(sameAsOneByOne(bytes, 3, chunk, &why), qPrintable(path + QLatin1String(": ") + QString::fromUtf8(why)));
    }
}

QTEST_GUILESS_MAIN(TestAnalysisChunks)
#include "tst_analysischunks.moc"
