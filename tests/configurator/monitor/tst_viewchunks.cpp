// The gateway view taking a capture reader's chunks whole gives what it
// gives with the frames one by one: every signal change, data change and
// DM message at the same time with the same values, rows going stale and
// coming back, transfers, whatever falls on a chunk boundary.
#include "CaptureReader.h"
#include "CaptureSource.h"
#include "GatewayView.h"

#include <QRandomGenerator>
#include <QtTest>

namespace {

QString fixture(const QString &name) { return QStringLiteral(GW_TESTDATA_DIR "/monitor/") + name; }

QByteArray line(int64_t us, uint32_t id, const QByteArray &hex)
{
    return "(" + QByteArray::number(qlonglong(1700000000 + us / 1000000)) + '.'
        + QByteArray::number(qlonglong(us % 1000000)).rightJustified(6, '0') + ") can0 "
        + QByteArray::number(id, 16).toUpper().rightJustified(8, '0') + '#' + hex + '\n';
}

QByteArray randomHex(QRandomGenerator &rng, int bytes)
{
    QByteArray b(bytes, '\0');
    for (int i = 0; i < bytes; ++i)
        b[i] = char(rng.bounded(3) == 0 ? 0xFF : rng.bounded(256));
    return b.toHex().toUpper();
}

// Frames for the fixture project's rows (engine speed, temperatures, a
// PDU1 row to address 5, a transport row, a multiplexed row) with others
// between them: gaps that make rows stale and bring them back, BAM
// transfers for the transport row, DM1 single and by BAM, time stepping back.
QByteArray busFor(quint32 seed)
{
    QRandomGenerator rng(seed);
    QByteArray t;
    int64_t us = 0;
    for (int i = 0; i < 3000; ++i) {
        us += 200 + int64_t(rng.bounded(3000));
        switch (rng.bounded(12)) {
        case 0: t += line(us, 0x0CF00400, randomHex(rng, 8)); break;
        case 1: t += line(us, 0x18FEEE00, rng.bounded(4) ? QByteArray("5AFF10FEFFFFFFFF") : randomHex(rng, 8)); break;
        case 2: t += line(us, 0x18EF0521, randomHex(rng, 8)); break;
        case 3: t += line(us, 0x18EF0621, randomHex(rng, 8)); break; // to another address
        case 4: t += line(us, 0x18FF1021, randomHex(rng, 8)); break;
        case 5: // the transport row's message by BAM
            t += line(us, 0x1CECFF00u | rng.bounded(3), "20090002FFE3FE00");
            t += line(us += 500, 0x1CEBFF00u | 0, "01" + randomHex(rng, 7));
            t += line(us += 500, 0x1CEBFF00u | 0, "02" + randomHex(rng, 2) + "FFFFFFFFFF");
            break;
        case 6: t += line(us, 0x18FECA21, "04FF000DC382FFFF"); break;
        case 7: // DM1 with two codes by BAM
            t += line(us, 0x1CECFF17, "200A0002FFCAFE00");
            t += line(us += 500, 0x1CEBFF17, "0104FF6E00030100");
            t += line(us += 500, 0x1CEBFF17, "026E000301FFFFFF");
            break;
        case 8: us += 2500000 + int64_t(rng.bounded(2000000)); break; // rows go stale
        case 9:
            if (rng.bounded(10) == 0)
                us -= int64_t(rng.bounded(500000));
            t += line(us, 0x18FEF100, randomHex(rng, 8));
            break;
        default: t += line(us, 0x18F00000u | (rng.bounded(64) << 8) | rng.bounded(4), randomHex(rng, 8)); break;
        }
    }
    return t;
}

// Everything the view tells and holds, as text. byRow: told by row, as
// --replay has it (the rows' signal bytes and staleness, no decoding).
QByteArray viewing(const QByteArray &bytes, int jobs, int chunk, bool whole, bool fromFile, bool byRow = false)
{
    Monitor::GatewayView v;
    QString error;
    if (!v.load(fixture(QStringLiteral("project")), &error))
        return "cannot load the project: " + error.toUtf8();
    QByteArray out;
    if (byRow) {
        v.onRowSignals = [&](int row, int64_t us) {
            QByteArray b(v.signalSpan(row).size, '\0');
            v.copySignalBytes(row, reinterpret_cast<uint8_t *>(b.data()));
            out += "row signals " + QByteArray::number(row) + ' ' + QByteArray::number(qlonglong(us)) + ' '
                + b.toHex() + '\n';
        };
        v.onRowStale = [&](int row, int64_t us) {
            out += "row stale " + QByteArray::number(row) + ' ' + QByteArray::number(qlonglong(us)) + '\n';
        };
    }
    v.onSignal = [&](int i, int64_t us) {
        const Monitor::SignalState &s = v.signalStates().at(i);
        out += "signal " + QByteArray::number(i) + ' ' + QByteArray::number(qlonglong(us)) + ' '
            + QByteArray::number(qulonglong(s.raw)) + ' ' + QByteArray::number(int(s.validity)) + ' '
            + QByteArray::number(int(s.valid(v.rows().at(s.frameRow)))) + '\n';
    };
    v.onBytes = [&](bool input, int64_t us) {
        out += "bytes " + QByteArray::number(int(input)) + ' ' + QByteArray::number(qlonglong(us)) + ' '
            + (input ? v.inputData() : v.outputData()).toHex() + '\n';
    };
    v.onDm = [&](int i, int64_t us) {
        out += "dm " + QByteArray::number(i) + ' ' + QByteArray::number(qlonglong(us)) + ' '
            + v.dms().at(i).payload.toHex() + '\n';
    };
    CaptureSource source(bytes, fromFile);
    if (!source.device())
        return "cannot put the bytes in a temporary file";
    Capture::CaptureReader reader(source.device());
    reader.setJobs(jobs);
    reader.setChunkSize(chunk);
    if (whole)
        reader.setChunkConsumer(v.chunkConsumer());
    reader.read([&](const Capture::CanFrame &f) { v.addFrame(f); });
    v.finish();
    out += "frames " + QByteArray::number(qlonglong(v.framesTaken())) + " now " + QByteArray::number(qlonglong(v.nowUs()))
        + '\n';
    for (const Monitor::FrameRow &r : v.rows())
        out += "row " + QByteArray::number(r.row) + ' ' + QByteArray::number(qlonglong(r.count)) + ' '
            + QByteArray::number(qlonglong(r.lastUs)) + ' ' + QByteArray::number(qlonglong(r.intervalUs)) + ' '
            + QByteArray::number(int(r.stale)) + ' ' + QByteArray::number(r.channel) + '\n';
    return out;
}

} // namespace

class TestViewChunks : public QObject
{
    Q_OBJECT
private slots:
    void sameAsOneByOne_data()
    {
        QTest::addColumn<quint32>("seed");
        QTest::addColumn<bool>("byRow");
        QTest::newRow("seed 1") << 1u << false;
        QTest::newRow("seed 2") << 2u << false;
        QTest::newRow("seed 3") << 3u << false;
        QTest::newRow("seed 1, by row") << 1u << true;
        QTest::newRow("seed 4, by row") << 4u << true;
    }
    void sameAsOneByOne()
    {
        QFETCH(quint32, seed);
        QFETCH(bool, byRow);
        const QByteArray bus = busFor(seed);
        const QByteArray one = viewing(bus, 1, Capture::CaptureReader::kDefaultChunk, false, false, byRow);
        QVERIFY(one.count(byRow ? "row signals " : "signal ") > 100 && one.count("dm ") > 10
                && one.count("bytes ") > 100);
        if (byRow)
            QVERIFY(one.count("row stale ") > 5);
        for (int chunk : {97, 1000, 8000, 60000})
            for (bool fromFile : {false, true}) {
                const QByteArray whole = viewing(bus, 3, chunk, true, fromFile, byRow);
                if (whole == one)
                    continue;
                const QList<QByteArray> a = one.split('\n'), b = whole.split('\n');
                for (int i = 0; i < qMax(a.size(), b.size()); ++i)
                    QVERIFY2(a.value(i) == b.value(i),
                             qPrintable(QStringLiteral("chunk %1%2, line %3: one by one \"%4\", in chunks \"%5\"")
                                            .arg(chunk)
                                            .arg(fromFile ? QStringLiteral(" (from a file)") : QString())
                                            .arg(i + 1)
                                            .arg(QString::fromUtf8(a.value(i)), QString::fromUtf8(b.value(i)))));
            }
    }
};

QTEST_GUILESS_MAIN(TestViewChunks)
#include "tst_viewchunks.moc"
