// MF4 reading on several threads gives what it gives on one: the same
// frames in the same order, counts, faults at the same byte offsets, the
// same merge of data groups by time; for files of many DZ blocks (inflated
// ahead on worker threads), damaged and cut ones, and when stopped.
#include "CaptureFiles.h"
#include "Gzip.h"
#include "CaptureReading.h"
#include "FileContent.h"
#include "Mf4Fixture.h"
#include "TrickleDevice.h"

#include <QBuffer>
#include <QDir>
#include <QSemaphore>
#include <QTest>
#include <thread>

using namespace Capture;
using Mf4Fixture::Frame;
using Mf4Fixture::Options;

namespace {

QByteArray readBytes(const QByteArray &bytes, int jobs)
{
    QBuffer buf;
    buf.setData(bytes);
    buf.open(QIODevice::ReadOnly);
    return captureReading(&buf, jobs);
}

// The reading on one thread, compared with several numbers of threads.
QByteArray differenceFromOneThread(const QByteArray &bytes, QByteArray *one = nullptr)
{
    const QByteArray single = readBytes(bytes, 1);
    if (one)
        *one = single;
    for (int jobs : {2, 3, 8, 32}) {
        const QByteArray d = captureDifference(single, readBytes(bytes, jobs));
        if (!d.isEmpty())
            return QByteArray::number(jobs) + " threads, " + d;
    }
    return QByteArray();
}

// A busy bus of two channels: BAM transfers, every length, FD, remote,
// error and 11-bit frames, times now and then going back.
QVector<Frame> busyBus(int n)
{
    QVector<Frame> v;
    v.reserve(n);
    int64_t us = 0;
    for (int i = 0; i < n; ++i) {
        Frame f;
        us += i % 97 == 50 ? -300 : 250;
        f.timeUs = us;
        f.bus = 1 + (i / 3) % 2;
        const int kind = i % 41;
        f.kind = kind == 7 ? Frame::Remote : kind == 13 ? Frame::Error : kind == 29 ? Frame::Fd : Frame::Data;
        f.extended = kind != 19;
        const int step = i % 20;
        if (step == 0) {
            f.id = 0x1CECFF00;
            f.data = QByteArray::fromHex("20110003FFCAFE00");
        } else if (step <= 3) {
            f.id = 0x1CEBFF00;
            f.data = QByteArray(8, char(step));
            f.data[0] = char(step);
        } else {
            f.id = f.extended ? 0x18FEF100 + uint32_t(i % 11) : 0x123;
            f.data = QByteArray(i % 9, char(i & 0xFF));
        }
        if (f.kind == Frame::Fd)
            f.data = QByteArray(12, '\x5A');
        f.dlc = f.data.size() <= 8 ? f.data.size() : 9;
        f.sent = i % 5 == 0;
        v << f;
    }
    return v;
}

Options manyBlocks(std::function<void(Options &)> change)
{
    Options o;
    o.blocks = Options::DlDz;
    o.dzBlocks = 40;
    change(o);
    return o;
}

// The offset of the nth block of the kind.
int blockAt(const QByteArray &b, const char *id, int nth)
{
    int at = -1;
    for (int i = 0; i <= nth; ++i)
        at = b.indexOf(QByteArray("##") + id, at + 1);
    return at;
}


} // namespace

Q_DECLARE_METATYPE(Options)

class TestMf4Parallel : public QObject
{
    Q_OBJECT
private slots:
    void generated_data();
    void generated();
    void damaged_data();
    void damaged();
    void cut();
    void fixtures();
    void realFiles();
    void pipeAndGzip();
    void stop();
};

void TestMf4Parallel::generated_data()
{
    QTest::addColumn<Options>("options");
    QTest::newRow("unsorted, bytes in the record") << manyBlocks([](Options &) {});
    QTest::newRow("unsorted, VLSD group, values after their records")
        << manyBlocks([](Options &o) { o.bytes = Options::VlsdGroup; o.recordIdSize = 2; });
    QTest::newRow("unsorted, VLSD group, values before their records")
        << manyBlocks([](Options &o) { o.bytes = Options::VlsdGroup; o.vlsdAfter = false; });
    QTest::newRow("sorted, SD lists of DZ blocks too") << manyBlocks([](Options &o) {
        o.sorted = true;
        o.bytes = Options::Sd;
    });
    QTest::newRow("sorted, a data group per bus") << manyBlocks([](Options &o) {
        o.sorted = true;
        o.perBusGroups = true;
        o.extraGroup = true;
    });
    QTest::newRow("unsorted, SD lists, tiny blocks") << manyBlocks([](Options &o) {
        o.bytes = Options::Sd;
        o.dzBlocks = 3000;
    });
    QTest::newRow("two blocks") << manyBlocks([](Options &o) { o.dzBlocks = 2; o.recordIdSize = 8; });
}

// Many DZ blocks: on any number of threads the reading of one DZ block
// holding all, and no fault.
void TestMf4Parallel::generated()
{
    QFETCH(Options, options);
    const QVector<Frame> frames = busyBus(6000);
    const QByteArray file = Mf4Fixture::write(frames, options);
    QVERIFY(file.count("##DZ") >= std::min(options.dzBlocks / 2, 2));
    QByteArray one;
    const QByteArray why = differenceFromOneThread(file, &one);
    QVERIFY2(why.isEmpty(), why.constData());
    Options single = options;
    single.blocks = Options::Dz;
    const QByteArray whole = readBytes(Mf4Fixture::write(frames, single), 1);
    QVERIFY2(whole == one, captureDifference(whole, one).constData());
    QVERIFY(one.contains("unreadable 0 "));
}

void TestMf4Parallel::damaged_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("first"); // the DZ block (by number) of the first fault
    const QVector<Frame> frames = busyBus(6000);
    const QByteArray clean = Mf4Fixture::write(frames, manyBlocks([](Options &) {}));
    const int dzs = clean.count("##DZ");
    const int mid = dzs / 2;
    {
        QByteArray b = clean;
        const int dz = blockAt(b, "DZ", mid);
        b[dz + 48 + 6] = char(b[dz + 48 + 6] ^ 0x55); // inside the deflate stream
        QTest::newRow("a DZ block in the middle that does not inflate") << b << mid;
    }
    {
        QByteArray b = clean;
        const int dz = blockAt(b, "DZ", mid);
        b[dz + 32] = char(b[dz + 32] + 1); // a longer length than it inflates to
        QTest::newRow("a DZ block in the middle of another length") << b << mid;
    }
    {
        QByteArray b = clean;
        for (int n : {1, mid, dzs - 1}) {
            const int dz = blockAt(b, "DZ", n);
            b[dz + 48 + 2] = char(b[dz + 48 + 2] ^ 0x0F);
        }
        QTest::newRow("three damaged, the last one of all") << b << 1;
    }
    {
        QByteArray b = Mf4Fixture::write(frames, manyBlocks([](Options &o) {
            o.sorted = true;
            o.bytes = Options::Sd;
        }));
        const int sds = b.count("##DZ");
        const int dz = blockAt(b, "DZ", sds / 3);
        b[dz + 48 + 6] = char(b[dz + 48 + 6] ^ 0x55);
        QTest::newRow("sorted, a damaged DZ among the lists") << b << sds / 3;
    }
}

// The first fault at the damaged block, the frames before it read, and
// all the same on any number of threads.
void TestMf4Parallel::damaged()
{
    QFETCH(QByteArray, file);
    QFETCH(int, first);
    QByteArray one;
    const QByteArray why = differenceFromOneThread(file, &one);
    QVERIFY2(why.isEmpty(), why.constData());
    const QByteArray want = "first unreadable " + QByteArray::number(blockAt(file, "DZ", first));
    QVERIFY2(one.contains(want + '\n') || one.contains(want + ' '), one.right(300).constData());
    QVERIFY(one.contains("result 0 "));
    QVERIFY(one.count('\n') > 100);
}

// Cut anywhere: whatever is left reads the same on any number of threads.
void TestMf4Parallel::cut()
{
    const QVector<Frame> frames = busyBus(2000);
    for (const Options &o : {manyBlocks([](Options &x) { x.bytes = Options::VlsdGroup; }),
                             manyBlocks([](Options &x) { x.sorted = true; x.bytes = Options::Sd; x.dzBlocks = 12; })}) {
        const QByteArray whole = Mf4Fixture::write(frames, o);
        for (int n = 0; n < whole.size(); n += 997) {
            const QByteArray why = differenceFromOneThread(whole.left(n));
            QVERIFY2(why.isEmpty(), qPrintable(QStringLiteral("cut at %1: ").arg(n) + QString::fromUtf8(why)));
        }
    }
}

// Every MF4 capture the tests hold: the MF4 files among the fixtures, and
// the fixture builder's forms (those the MF4 fuzz seeds name and their
// combinations), each with a few blocks.
void TestMf4Parallel::fixtures()
{
    for (const QString &path : captureTestFiles()) {
        const QByteArray bytes = readAll(path);
        if (!bytes.startsWith("MDF     ") && !bytes.startsWith("UnFinMF "))
            continue;
        const QByteArray why = differenceFromOneThread(bytes);
        QVERIFY2(why.isEmpty(), qPrintable(path + QLatin1String(": ") + QString::fromUtf8(why)));
    }
    const QVector<Frame> frames = busyBus(300);
    for (int blocks = Options::Dt; blocks <= Options::DlDz; ++blocks)
        for (int bytes = 0; bytes < 4; ++bytes)
            for (int flags = 0; flags < 16; ++flags) {
                Options o;
                o.blocks = Options::Blocks(blocks);
                o.dzBlocks = 5;
                o.bytes = Options::Bytes(std::min(bytes, 2));
                o.vlsdAfter = bytes != 3;
                o.sorted = flags & 1;
                o.perBusGroups = flags & 2;
                o.finalized = !(flags & 4) || o.blocks == Options::DlDz;
                o.extraGroup = flags & 8;
                o.time = Options::Time(flags % 3);
                o.recordIdSize = 1 << (flags % 4);
                const QByteArray why = differenceFromOneThread(Mf4Fixture::write(frames, o));
                QVERIFY2(why.isEmpty(), qPrintable(QStringLiteral("blocks %1 bytes %2 flags %3: ").arg(blocks).arg(bytes).arg(flags)
                                                   + QString::fromUtf8(why)));
            }
}

// The real logger files beside the source tree, when they are there.
void TestMf4Parallel::realFiles()
{
    const QDir dir(QStringLiteral(GW_SOURCE_DIR "/../shared/mf4"));
    const QStringList files = dir.entryList({QStringLiteral("*.MF4"), QStringLiteral("*.mf4")}, QDir::Files, QDir::Name);
    if (files.isEmpty())
        QSKIP("no real MF4 files beside the source tree (../shared/mf4)");
    for (const QString &name : files) {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray one = captureReading(&f, 1);
        for (int jobs : {2, 8}) {
            QVERIFY(f.seek(0));
            const QByteArray d = captureDifference(one, captureReading(&f, jobs));
            QVERIFY2(d.isEmpty(), qPrintable(name + QLatin1String(": ") + QString::fromUtf8(d)));
        }
    }
}

// Through a pipe and gzip the file is copied first; then read as any.
void TestMf4Parallel::pipeAndGzip()
{
    const QByteArray file = Mf4Fixture::write(busyBus(3000), manyBlocks([](Options &o) { o.bytes = Options::VlsdGroup; }));
    const QByteArray one = readBytes(file, 1);
    TrickleDevice pipe(file, 4096);
    QCOMPARE(captureReading(&pipe, 4), one);
    const QByteArray gz = readBytes(gzipped(file), 4);
    QVERIFY2(gz == QByteArray(one).replace("compressed 0", "compressed 1"), captureDifference(one, gz).constData());
}

// Stopped from the sink: what was handed on is the start of the whole, in
// order, and the reading ends before the end (the workers left behind).
void TestMf4Parallel::stop()
{
    QVector<Frame> frames;
    for (int i = 0; i < 200000; ++i) {
        Frame f;
        f.timeUs = i * 100;
        f.id = 0x0CF00400 | uint32_t(i % 5);
        f.bus = 1 + i % 2;
        f.data = QByteArray::fromHex("F07D7D000000F07D");
        f.data[5] = char(i);
        f.dlc = 8;
        frames << f;
    }
    const QByteArray file = Mf4Fixture::write(frames, manyBlocks([](Options &o) { o.dzBlocks = 400; }));
    QList<int64_t> whole;
    {
        QBuffer buf;
        buf.setData(file);
        buf.open(QIODevice::ReadOnly);
        CaptureReader r(&buf);
        r.setJobs(1);
        QCOMPARE(r.read([&](const CanFrame &f) { whole << f.timestampUs * 256 + f.data[5]; }), CaptureReader::Result::Done);
    }
    QCOMPARE(whole.size(), frames.size());
    for (int stopAt : {1, 20000, 150000}) {
        QBuffer buf;
        buf.setData(file);
        buf.open(QIODevice::ReadOnly);
        CaptureReader reader(&buf);
        reader.setJobs(4);
        QList<int64_t> seen;
        QCOMPARE(reader.read([&](const CanFrame &f) {
            seen << f.timestampUs * 256 + f.data[5];
            if (seen.size() == stopAt)
                reader.stop();
        }),
                 CaptureReader::Result::Stopped);
        QVERIFY(seen.size() >= stopAt && seen.size() < frames.size());
        QCOMPARE(seen, whole.mid(0, seen.size()));
        QVERIFY(reader.stats().lines >= stopAt && reader.stats().lines < frames.size());
    }
    // From another thread, as a window's Stop button does.
    QBuffer buf;
    buf.setData(file);
    buf.open(QIODevice::ReadOnly);
    CaptureReader reader(&buf);
    reader.setJobs(8);
    QSemaphore started, stopped;
    std::thread stopper([&] {
        started.acquire();
        reader.stop();
        stopped.release();
    });
    QList<int64_t> seen;
    const CaptureReader::Result r = reader.read([&](const CanFrame &f) {
        seen << f.timestampUs * 256 + f.data[5];
        if (seen.size() == 5000) {
            started.release();
            stopped.acquire(); // the stop has come while the workers run on
        }
    });
    stopper.join();
    QCOMPARE(r, CaptureReader::Result::Stopped);
    QVERIFY(seen.size() >= 5000 && seen.size() < frames.size());
    QCOMPARE(seen, whole.mid(0, seen.size()));
}

QTEST_GUILESS_MAIN(TestMf4Parallel)
#include "tst_mf4parallel.moc"
