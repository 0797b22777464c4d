// BLF log containers inflated on several threads give what one thread
// gives: the same frames in the same order, buses, counts, fault offsets,
// result and error text, whatever the containers hold and wherever an
// object, a fault or the file's end falls.
#include "BlfFixture.h"
#include "Gzip.h"
#include "CaptureFiles.h"
#include "CaptureReading.h"
#include "CaptureReader.h"
#include "FileContent.h"
#include "TrickleDevice.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <zlib.h>

using namespace Capture;

namespace {

QByteArray readBytes(const QByteArray &bytes, int jobs, bool all = false)
{
    QBuffer buf;
    buf.setData(bytes);
    buf.open(QIODevice::ReadOnly);
    return captureReading(&buf, jobs, CaptureReader::kDefaultChunk, all);
}

// The first line where two readings differ, for a readable failure.
QByteArray difference(const QByteArray &one, const QByteArray &many, const QByteArray &what)
{
    const QList<QByteArray> a = one.split('\n'), b = many.split('\n');
    for (int i = 0; i < qMax(a.size(), b.size()); ++i)
        if (a.value(i) != b.value(i))
            return what + ", line " + QByteArray::number(i + 1) + ": one thread \"" + a.value(i) + "\", else \""
                + b.value(i) + '"';
    return QByteArray();
}

// One thread against several, from memory and through a pipe.
bool sameOnThreads(const QByteArray &bytes, QByteArray *why)
{
    for (bool all : {false, true}) {
        const QByteArray one = readBytes(bytes, 1, all);
        for (int jobs : {2, 3, 8}) {
            const QByteArray many = readBytes(bytes, jobs, all);
            if (many != one) {
                *why = difference(one, many, "jobs " + QByteArray::number(jobs));
                return false;
            }
        }
        if (all)
            continue;
        for (int step : {7, 4096}) {
            TrickleDevice pipe(bytes, step);
            const QByteArray piped = captureReading(&pipe, 4, CaptureReader::kDefaultChunk, all);
            TrickleDevice pipe1(bytes, step);
            const QByteArray piped1 = captureReading(&pipe1, 1, CaptureReader::kDefaultChunk, all);
            if (piped != piped1) {
                *why = difference(piped1, piped, "a pipe of " + QByteArray::number(step) + " bytes");
                return false;
            }
        }
    }
    return true;
}


const QByteArray kEec = Blf::bytes({0xF0, 0x7D, 0x7D, 0x00, 0x00, 0x00, 0xF0, 0x7D});

// Objects of every kind the reader tells apart, on a few channels: frames
// of both message types and header versions, CAN FD objects (classic and
// FD), error frames, remote and 11-bit frames, objects of other types.
QByteArray objects(int n, int channels = 3)
{
    using namespace Blf;
    QByteArray o;
    for (int i = 0; i < n; ++i) {
        const uint64_t ns = uint64_t(i) * 524000;
        const int ch = 1 + i % channels;
        const uint32_t id = 0x98FE0000u | uint32_t((i % 7) << 8) | uint32_t(i % 5);
        switch (i % 11) {
        case 0: o += object(86, canMessage(ch, id, kEec) + QByteArray(8, '\0'), ns / 10000, 2, 1); break;
        case 1: o += object(100, canFd(ch, id, kEec, false), ns); break;
        case 2: o += object(101, canFd64(ch, id, QByteArray(12, '\3'), 0x1000, 9), ns); break;
        case 3: o += object(2, bytes({ch, 0, 0, 0}), ns); break;
        case 4: o += object(1, canMessage(ch, 0x123, bytes({i & 0xFF})), ns); break;
        case 5: o += object(1, canMessage(ch, id, QByteArray(), true, 8), ns); break;
        case 6: o += object(65, QByteArray(i % 40, 'x'), ns); break;
        default: o += object(1, canMessage(ch, id, kEec.left(1 + i % 8)), ns); break;
        }
    }
    return o;
}

// content cut every `every` bytes into containers, compressed or stored
// as compress says for the k-th (objects split between them).
QByteArray containers(const QByteArray &content, int every, const std::function<bool(int)> &compress)
{
    QByteArray body;
    for (int at = 0, k = 0; at < content.size(); at += every, ++k)
        body += Blf::container(content.mid(at, every), compress(k));
    return body;
}

// A container with its compression method set to m.
QByteArray withMethod(QByteArray c, int m)
{
    c[16] = char(m);
    return c;
}

// A container with bytes after its compressed data.
QByteArray withTail(const QByteArray &c)
{
    const uint32_t size = uint8_t(c[8]) | uint32_t(uint8_t(c[9])) << 8 | uint32_t(uint8_t(c[10])) << 16;
    QByteArray o = c.left(8);
    Blf::u32(o, size + 4);
    o += c.mid(12, int(size) - 12) + "tail";
    while (o.size() % 4)
        o += '\0';
    return o;
}

// A pipe that has nothing more at `gap` until the reader waits for it.
class GapDevice : public QIODevice
{
public:
    GapDevice(const QByteArray &data, int gap, std::function<void()> waiting)
        : m_data(data), m_gap(gap), m_waiting(std::move(waiting))
    {
        open(QIODevice::ReadOnly);
    }
    bool isSequential() const override { return true; }
    bool atEnd() const override { return m_pos >= m_data.size() && QIODevice::atEnd(); }
    qint64 bytesAvailable() const override { return (qMin(m_open, int(m_data.size())) - m_pos) + QIODevice::bytesAvailable(); }
    bool waitForReadyRead(int) override
    {
        if (m_open < m_data.size()) {
            m_waiting();
            m_open = int(m_data.size());
        }
        return m_pos < m_data.size();
    }

protected:
    qint64 readData(char *out, qint64 max) override
    {
        const qint64 n = qMin<qint64>(max, qMin(m_open, int(m_data.size())) - m_pos);
        if (n <= 0)
            return m_pos >= m_data.size() ? -1 : 0;
        std::memcpy(out, m_data.constData() + m_pos, size_t(n));
        m_pos += int(n);
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_data;
    int m_gap;
    int m_open = m_gap;
    int m_pos = 0;
    std::function<void()> m_waiting;
};

} // namespace

class TestBlfParallel : public QObject
{
    Q_OBJECT
private slots:
    void generated_data();
    void generated();
    void cut();
    void files();
    void stop();
    void progress();
    void waitingPipe();
};

void TestBlfParallel::generated_data()
{
    using namespace Blf;
    QTest::addColumn<QByteArray>("bytes");
    const QByteArray plain = objects(3000);
    const auto always = [](int) { return true; };
    const auto inTurn = [](int k) { return k % 2 == 0; };
    const auto never = [](int) { return false; };
    QTest::newRow("whole objects, one a container") << file(containers(objects(1), 1 << 20, always));
    QTest::newRow("many containers, objects split, 1 byte each") << file(containers(plain.left(3000), 1, inTurn));
    for (int every : {13, 64, 500, 4099, 65536})
        QTest::newRow(qPrintable(QStringLiteral("many containers of %1 bytes, compressed").arg(every)))
            << file(containers(plain, every, always));
    QTest::newRow("stored containers") << file(containers(plain, 777, never));
    QTest::newRow("compressed and stored in turn") << file(containers(plain, 1000, inTurn));
    QTest::newRow("more buses than one file may name")
        << file(containers(objects(3000, CaptureReader::kMaxChannels + 30), 2000, always));

    // Faults in the middle: each told at its container, the objects split
    // around it joined or dropped as one thread does.
    const QByteArray a = containers(plain.left(40000), 3001, always);
    const QByteArray b = containers(plain.mid(40000), 3001, always);
    QByteArray damaged = container(plain.mid(40000, 5000), true);
    damaged[60] = char(damaged[60] ^ 0x5A);
    QTest::newRow("a damaged container in the middle") << file(a + damaged + b);
    QTest::newRow("bytes after a container's compressed data") << file(a + withTail(container(plain.mid(40000, 5000), true)) + b);
    QTest::newRow("a compression not known") << file(a + withMethod(container(plain.mid(40000, 300), true), 5) + b);
    QTest::newRow("a container too short for its header")
        << file(a + QByteArray("LOBJ") + bytes({16, 0, 1, 0, 24, 0, 0, 0, 10, 0, 0, 0}) + QByteArray(8, '\0') + b);
    QTest::newRow("garbage and objects between containers")
        << file(a + QByteArray("garbage!garbage!") + objects(5) + QByteArray(8, '\0') + b);
    QTest::newRow("an empty compressed stream between split halves")
        << file(a + container(QByteArray(), true) + b);
    QTest::newRow("a container within a container") << file(a + container(containers(plain.left(9000), 3000, always), true) + b);

    // Containers the workers do not keep: read on the reading thread, in
    // their place among the others.
    QByteArray huge = objects(30000);
    while (huge.size() <= (1 << 20) + 4096)
        huge += huge;
    QTest::newRow("a stored container larger than kept") << file(a + container(huge, false) + b);
    QTest::newRow("a container that inflates to much")
        << file(a + container(plain.left(1000) + QByteArray(6 << 20, '\0') + plain.left(2000), true) + b);
}

void TestBlfParallel::generated()
{
    QFETCH(QByteArray, bytes);
    QByteArray why;
    QVERIFY2(sameOnThreads(bytes, &why), why.constData());
    QVERIFY2(sameOnThreads(gzipped(bytes), &why), ("through gzip: " + why).constData());
}

// Cut anywhere: inside a container's header, its compressed data, between
// containers, inside an object split between two.
void TestBlfParallel::cut()
{
    const QByteArray whole = Blf::file(containers(objects(400), 1500, [](int k) { return k % 3 != 1; }));
    QByteArray why;
    for (int at = 144; at < whole.size(); at += 37)
        QVERIFY2(sameOnThreads(whole.left(at), &why), ("cut at " + QByteArray::number(at) + ": " + why).constData());
    // Damaged compressed data through gzip ends in a read error.
    QByteArray gz = gzipped(Blf::file(containers(objects(20000), 4000, [](int) { return false; })));
    gz[gz.size() / 2] = char(gz[gz.size() / 2] ^ 0x77);
    gz[gz.size() / 2 + 1] = char(gz[gz.size() / 2 + 1] ^ 0x77);
    const QByteArray one = readBytes(gz, 1);
    QVERIFY2(one.contains("result 3"), one.right(300).constData());
    QCOMPARE(readBytes(gz, 4), one);
}

// The BLF captures the tests hold (the fixtures, the gzip seed of a BLF
// file), and the BLF fuzz target's seeds as the target puts them.
void TestBlfParallel::files()
{
    QList<QPair<QString, QByteArray>> inputs;
    for (const QString &path : captureTestFiles()) {
        const QByteArray bytes = readAll(path);
        if (readBytes(bytes, 1).contains("format Vector BLF"))
            inputs.append({path, bytes});
    }
    const QDir seeds(QStringLiteral(GW_SOURCE_DIR "/tests/fuzz/seeds/fuzz_capture_blf"));
    const QStringList names = seeds.entryList(QDir::Files, QDir::Name);
    QVERIFY(names.size() >= 4);
    for (const QString &f : names) {
        const QByteArray seed = readAll(seeds.filePath(f));
        inputs.append({f, Blf::fuzzInput(reinterpret_cast<const uint8_t *>(seed.constData()), size_t(seed.size()))});
        // The same objects in many containers.
        QByteArray many = seed;
        many[0] = Blf::manyContainers(21);
        inputs.append({f + QLatin1String(", many containers"),
                       Blf::fuzzInput(reinterpret_cast<const uint8_t *>(many.constData()), size_t(many.size()))});
    }
    QVERIFY(inputs.size() >= 8);
    QByteArray why;
    for (const auto &in : inputs)
        QVERIFY2(sameOnThreads(in.second, &why), qPrintable(in.first + QLatin1String(": ") + QString::fromUtf8(why)));
}

// Stopped from the sink: what was handed on is the start of the whole, in
// order, and the reading ends before the end.
void TestBlfParallel::stop()
{
    const QByteArray bytes = Blf::file(containers(objects(100000, 2), 128 * 1024, [](int) { return true; }));
    QList<int64_t> whole;
    {
        QBuffer buf;
        buf.setData(bytes);
        buf.open(QIODevice::ReadOnly);
        CaptureReader r(&buf);
        r.setJobs(1);
        r.read([&](const CanFrame &f) { whole << f.timestampUs * 2 + f.channel; });
    }
    QVERIFY(whole.size() > 50000);
    for (int jobs : {2, 6}) {
        QBuffer buf;
        buf.setData(bytes);
        buf.open(QIODevice::ReadOnly);
        CaptureReader reader(&buf);
        reader.setJobs(jobs);
        QList<int64_t> seen;
        QCOMPARE(reader.read([&](const CanFrame &f) {
            seen << f.timestampUs * 2 + f.channel;
            if (seen.size() == 10000)
                reader.stop();
        }),
                 CaptureReader::Result::Stopped);
        QVERIFY(seen.size() >= 10000 && seen.size() < whole.size());
        QCOMPARE(seen, whole.mid(0, seen.size()));
        QVERIFY(reader.bytesDone() < bytes.size());
    }
}

// Progress rises to the file's size as the containers are handed on, also
// through gzip, where it counts the compressed bytes.
void TestBlfParallel::progress()
{
    const QByteArray bytes = Blf::file(containers(objects(60000, 2), 64 * 1024, [](int) { return true; }));
    for (const QByteArray &input : {bytes, gzipped(bytes)}) {
        QBuffer buf;
        buf.setData(input);
        buf.open(QIODevice::ReadOnly);
        CaptureReader reader(&buf);
        reader.setJobs(4);
        QList<int64_t> seen;
        int64_t total = 0;
        int frames = 0;
        reader.setProgress([&](int64_t done, int64_t t) { seen << done; total = t; }, 4096);
        QCOMPARE(reader.read([&](const CanFrame &) { ++frames; }), CaptureReader::Result::Done);
        QVERIFY(frames > 0);
        QCOMPARE(total, int64_t(input.size()));
        QVERIFY2(seen.size() >= 3, qPrintable(QString::number(seen.size())));
        for (int i = 1; i < seen.size(); ++i)
            QVERIFY(seen[i] >= seen[i - 1]);
        QCOMPARE(seen.last(), int64_t(input.size()));
    }
}

// A pipe that has no more for now: what came is handed on before the
// reader waits, as one thread hands it on.
void TestBlfParallel::waitingPipe()
{
    const QByteArray first = Blf::file(containers(objects(5003), 3001, [](int) { return true; }));
    const QByteArray bytes = first + containers(objects(2000), 3001, [](int) { return true; });
    QList<int> handed;
    for (int jobs : {1, 4}) {
        int frames = 0, atWait = -1;
        GapDevice pipe(bytes, int(first.size()), [&] { atWait = frames; });
        CaptureReader reader(&pipe);
        reader.setJobs(jobs);
        QCOMPARE(reader.read([&](const CanFrame &) { ++frames; }), CaptureReader::Result::Done);
        QVERIFY(atWait > 1000 && atWait < frames);
        handed << atWait << frames;
    }
    QCOMPARE(handed[2], handed[0]);
    QCOMPARE(handed[3], handed[1]);
}

QTEST_GUILESS_MAIN(TestBlfParallel)
#include "tst_blfparallel.moc"
