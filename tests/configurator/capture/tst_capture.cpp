// Capture files and the bus analysis: the readers' variants, the transport
// protocol rules, and "--scan" run as a separate process against fixtures.
#include "BlfFixture.h"
#include "Gzip.h"
#include "BusAnalysis.h"
#include "CaptureReader.h"
#include "FileContent.h"
#include "J1939Id.h"
#include "ProgramRun.h"
#include "TrickleDevice.h"

#include <QBuffer>
#include <zlib.h>
#include <algorithm>
#include <vector>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Capture;
using ProgramRun::Result;

namespace {

QString fixture(const QString &name) { return QStringLiteral(GW_TESTDATA_DIR "/capture/") + name; }

// "1000 1CECFF00 20 0E 00 02 FF CA FE 00": time in ms (may have decimals),
// 29-bit identifier, data bytes.
CanFrame frameOf(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    CanFrame f;
    const QStringList t = parts.at(0).split(QLatin1Char('.'));
    f.timestampUs = t.at(0).toLongLong() * 1000;
    if (t.size() > 1)
        f.timestampUs += t.at(1).leftJustified(3, QLatin1Char('0')).toLongLong();
    f.id = parts.at(1).toUInt(nullptr, 16);
    f.extended = true;
    f.dlc = uint8_t(parts.size() - 2);
    for (int i = 2; i < parts.size(); ++i)
        f.data[i - 2] = uint8_t(parts.at(i).toUInt(nullptr, 16));
    return f;
}

// A result row as the CSV gives it, without the name.
QString rowText(const ScanRow &r)
{
    return QStringList{QString::number(r.dataPage), J1939::pgnText(r.pgn), QString::number(r.sourceAddress),
                       QString::number(r.length), QString::number(r.count), r.transportText(), r.medianText(),
                       r.minText(), r.maxText(), QString::number(r.incomplete)}
        .join(QLatin1Char(','));
}

QList<qint64> lines(const ReadStats &s)
{
    QList<qint64> l;
    for (int64_t n : s.firstUnreadable)
        l << qint64(n);
    return l;
}

QStringList analyse(const QStringList &frames)
{
    BusAnalysis a;
    for (const QString &f : frames)
        a.addFrame(frameOf(f));
    a.finish();
    QStringList rows;
    for (const ScanRow &r : a.results())
        rows << rowText(r);
    return rows;
}

struct Read {
    CaptureReader::Result result;
    Format format;
    ReadStats stats;
    QStringList frames; // "t id e dlc data"
    QStringList channels; // the bus of each frame by its name
    QStringList names;    // channelNames()
};

Read readText(const QByteArray &bytes)
{
    QBuffer buf;
    buf.setData(bytes);
    buf.open(QIODevice::ReadOnly);
    CaptureReader reader(&buf);
    Read r;
    QList<int> indices;
    r.result = reader.read([&](const CanFrame &f) {
        QString s = QStringLiteral("%1 %2 %3").arg(f.timestampUs).arg(f.id, 8, 16, QLatin1Char('0')).arg(f.dlc);
        for (int i = 0; i < f.dlc; ++i)
            s += QStringLiteral(" %1").arg(f.data[i], 2, 16, QLatin1Char('0'));
        r.frames << s.toUpper();
        indices << f.channel;
    });
    r.format = reader.format();
    r.stats = reader.stats();
    r.names = reader.channelNames();
    for (int i : indices)
        r.channels << (i < 0 ? QStringLiteral("-") : r.names.value(i, QStringLiteral("?")));
    return r;
}



QByteArray eec1Bytes() { return Blf::bytes({0xF0, 0x7D, 0x7D, 0x00, 0x00, 0x00, 0xF0, 0x7D}); }

// Shorthand for the transport tests: DM1 from SA 0 by BAM, 14 bytes in two packets.
const char *bamCm = "1CECFF00 20 0E 00 02 FF CA FE 00";
const char *bamDt1 = "1CEBFF00 01 40 FF 64 00 04 01 FF";
const char *bamDt2 = "1CEBFF00 02 BE 00 03 01 FF FF FF";
// A 20-byte group 0xFEEB from SA 0 to SA 0xF9 by RTS/CTS, three packets.
const char *rts = "1CECF900 10 14 00 03 FF EB FE 00";
const char *cts3 = "1CEC00F9 11 03 01 FF FF EB FE 00";
const char *cts0 = "1CEC00F9 11 00 FF FF FF EB FE 00";
const char *eoma = "1CEC00F9 13 14 00 03 FF EB FE 00";
const char *dt1 = "1CEBF900 01 01 02 03 04 05 06 07";
const char *dt2 = "1CEBF900 02 08 09 0A 0B 0C 0D 0E";
const char *dt3 = "1CEBF900 03 0F 10 11 12 13 14 FF";

QString at(double ms, const char *frame) { return QString::number(ms, 'f', 3) + QLatin1Char(' ') + QLatin1String(frame); }

const QString bamOk = QStringLiteral("0,0xFECA,0,14,1,BAM,,,,0");
const QString bamLost = QStringLiteral("0,0xFECA,0,14,0,,,,,1");
const QString rtsOk = QStringLiteral("0,0xFEEB,0,20,1,RTS/CTS,,,,0");
const QString rtsLost = QStringLiteral("0,0xFEEB,0,20,0,,,,,1");

} // namespace

class TestCapture : public QObject
{
    Q_OBJECT
private slots:
    void transport_data();
    void transport();
    void intervals_data();
    void intervals();
    void notJ1939();
    void liveSweep();
    void busesApart();
    void sweepCostBounded();
    void intervalMemoryBounded();
    void groupCap();

    void readers_data();
    void readers();
    void linesBeforeTheFormat();
    void boundedLines();
    void stopAndProgress();
    void pipe();

    void channels_data();
    void channels();
    void blf_data();
    void blf();
    void blfStopAndProgress();
    void gzip();
    void gzipEnding_data();
    void gzipEnding();

    void scanGolden_data();
    void scanGolden();
    void scanForms_data();
    void scanForms();
    void scanMadeHere();
    void scanRefused_data();
    void scanRefused();
};

void TestCapture::transport_data()
{
    QTest::addColumn<QStringList>("frames");
    QTest::addColumn<QStringList>("rows");

    QTest::newRow("BAM complete") << QStringList{at(0, bamCm), at(50, bamDt1), at(100, bamDt2)} << QStringList{bamOk};
    QTest::newRow("BAM missing packet") << QStringList{at(0, bamCm), at(50, bamDt2)} << QStringList{bamLost};
    QTest::newRow("BAM repeated packet")
        << QStringList{at(0, bamCm), at(50, bamDt1), at(60, bamDt1), at(100, bamDt2)} << QStringList{bamLost};
    QTest::newRow("BAM gaps of exactly 750 ms")
        << QStringList{at(0, bamCm), at(750, bamDt1), at(1500, bamDt2)} << QStringList{bamOk};
    QTest::newRow("BAM gap after TP.CM over 750 ms")
        << QStringList{at(0, bamCm), at(750.001, bamDt1), at(800, bamDt2)} << QStringList{bamLost};
    QTest::newRow("BAM gap between packets over 750 ms")
        << QStringList{at(0, bamCm), at(10, bamDt1), at(761, bamDt2)} << QStringList{bamLost};
    QTest::newRow("BAM ended by the capture") << QStringList{at(0, bamCm), at(50, bamDt1)} << QStringList{bamLost};
    QTest::newRow("new BAM from the same sender before the old ended")
        << QStringList{at(0, bamCm), at(50, bamDt1), at(60, bamCm), at(110, bamDt1), at(160, bamDt2)}
        << QStringList{"0,0xFECA,0,14,1,BAM,,,,1"};
    QTest::newRow("BAM from two senders at once")
        << QStringList{at(0, bamCm), at(1, "1CECFF03 20 0A 00 02 FF CA FE 00"), at(50, bamDt1),
                       at(51, "1CEBFF03 01 01 02 03 04 05 06 07"), at(100, bamDt2),
                       at(101, "1CEBFF03 02 08 09 0A FF FF FF FF")}
        << QStringList{bamOk, "0,0xFECA,3,10,1,BAM,,,,0"};
    QTest::newRow("single frames and BAM read BAM; length is the largest")
        << QStringList{at(0, "18FECA00 00 FF 00 00 00 00 FF FF"), at(1000, bamCm), at(1050, bamDt1), at(1100, bamDt2)}
        << QStringList{"0,0xFECA,0,14,2,BAM,1100.0,1100.0,1100.0,0"};
    QTest::newRow("packets without a session are not listed") << QStringList{at(0, bamDt1), at(10, dt1)} << QStringList{};

    QTest::newRow("RTS/CTS with acknowledge")
        << QStringList{at(0, rts), at(1, cts3), at(2, dt1), at(3, dt2), at(4, dt3), at(5, eoma)} << QStringList{rtsOk};
    QTest::newRow("RTS/CTS complete without acknowledge")
        << QStringList{at(0, rts), at(1, cts3), at(2, dt1), at(3, dt2), at(4, dt3)} << QStringList{rtsOk};
    QTest::newRow("acknowledge before the last packet")
        << QStringList{at(0, rts), at(1, cts3), at(2, dt1), at(3, dt2), at(5, eoma), at(6, dt3)} << QStringList{rtsLost};
    QTest::newRow("CTS asks for a packet again")
        << QStringList{at(0, rts), at(1, cts3), at(2, dt1), at(3, dt2),
                       at(4, "1CEC00F9 11 02 02 FF FF EB FE 00"), at(5, dt2), at(6, dt3)}
        << QStringList{rtsOk};
    QTest::newRow("packet again without a CTS asking")
        << QStringList{at(0, rts), at(1, cts3), at(2, dt1), at(3, dt2), at(4, dt2), at(5, dt3)} << QStringList{rtsLost};
    QTest::newRow("missing packet") << QStringList{at(0, rts), at(1, cts3), at(2, dt1), at(4, dt3)} << QStringList{rtsLost};
    QTest::newRow("CTS asking past the packets seen")
        << QStringList{at(0, rts), at(1, "1CEC00F9 11 01 03 FF FF EB FE 00"), at(2, dt3)} << QStringList{rtsLost};
    QTest::newRow("CTS for 0 packets holds the session")
        << QStringList{at(0, rts), at(1, cts0), at(1000, cts0), at(2000, cts0), at(3000, cts3), at(3001, dt1),
                       at(3002, dt2), at(3003, dt3)}
        << QStringList{rtsOk};
    QTest::newRow("RTS/CTS gap of exactly 1250 ms")
        << QStringList{at(0, rts), at(1250, cts3), at(2500, dt1), at(2501, dt2), at(2502, dt3)} << QStringList{rtsOk};
    QTest::newRow("hold longer than 1250 ms")
        << QStringList{at(0, rts), at(1, cts0), at(1251.001, cts3), at(1252, dt1), at(1253, dt2), at(1254, dt3)}
        << QStringList{rtsLost};
    QTest::newRow("no CTS within 1250 ms") << QStringList{at(0, rts), at(1251, cts3)} << QStringList{rtsLost};
    QTest::newRow("abort from the receiver")
        << QStringList{at(0, rts), at(1, cts3), at(2, dt1), at(3, "1CEC00F9 FF 03 FF FF FF EB FE 00"), at(4, dt2), at(5, dt3)}
        << QStringList{rtsLost};
    QTest::newRow("abort from the sender")
        << QStringList{at(0, rts), at(1, cts3), at(2, dt1), at(3, "1CECF900 FF 01 FF FF FF EB FE 00"), at(4, dt2), at(5, dt3)}
        << QStringList{rtsLost};
    QTest::newRow("abort of another PGN does not match")
        << QStringList{at(0, rts), at(1, cts3), at(2, dt1), at(3, "1CEC00F9 FF 03 FF FF FF CA FE 00"), at(4, dt2), at(5, dt3)}
        << QStringList{rtsOk};
    QTest::newRow("abort from a third node does not match")
        << QStringList{at(0, rts), at(1, cts3), at(2, dt1), at(3, "1CEC0022 FF 03 FF FF FF EB FE 00"), at(4, dt2), at(5, dt3)}
        << QStringList{rtsOk};
    QTest::newRow("abort of a BAM by its sender")
        << QStringList{at(0, bamCm), at(50, bamDt1), at(60, "1CECFF00 FF 03 FF FF FF CA FE 00"), at(100, bamDt2)}
        << QStringList{bamLost};
    QTest::newRow("new RTS to the same receiver before the old ended")
        << QStringList{at(0, rts), at(1, cts3), at(2, dt1), at(3, rts), at(4, cts3), at(5, dt1), at(6, dt2), at(7, dt3)}
        << QStringList{"0,0xFEEB,0,20,1,RTS/CTS,,,,1"};
    QTest::newRow("sessions are one direction")
        << QStringList{at(0, rts), at(1, cts3), at(2, "1CEC00F9 10 14 00 03 FF EB FE 00"),
                       at(3, "1CECF900 11 03 01 FF FF EB FE 00"), at(4, dt1), at(5, "1CEB00F9 01 00 00 00 00 00 00 00"),
                       at(6, dt2), at(7, "1CEB00F9 02 00 00 00 00 00 00 00"), at(8, dt3),
                       at(9, "1CEB00F9 03 00 00 00 00 00 00 00")}
        << QStringList{rtsOk, "0,0xFEEB,249,20,1,RTS/CTS,,,,0"};
    QTest::newRow("RTS/CTS from two senders to one receiver at once")
        << QStringList{at(0, rts), at(0.5, "1CECF901 10 14 00 03 FF EB FE 00"), at(1, cts3),
                       at(1.5, "1CEC01F9 11 03 01 FF FF EB FE 00"), at(2, dt1), at(2.5, "1CEBF901 01 01 02 03 04 05 06 07"),
                       at(3, dt2), at(3.5, "1CEBF901 02 08 09 0A 0B 0C 0D 0E"), at(4, dt3),
                       at(4.5, "1CEBF901 03 0F 10 11 12 13 14 FF")}
        << QStringList{rtsOk, "0,0xFEEB,1,20,1,RTS/CTS,,,,0"};
    QTest::newRow("abort matched by its PGN with the PDU1 rule")
        << QStringList{at(0, "1CECF900 10 14 00 03 FF 12 EF 00"), at(1, "1CEC00F9 11 03 01 FF FF 34 EF 00"), at(2, dt1),
                       at(3, "1CEC00F9 FF 03 FF FF FF 56 EF 00"), at(4, dt2), at(5, dt3)}
        << QStringList{"0,0xEF00,0,20,0,,,,,1"};
    QTest::newRow("abort of the other data page does not match")
        << QStringList{at(0, rts), at(1, cts3), at(2, dt1), at(3, "1CEC00F9 FF 03 FF FF FF EB FE 01"), at(4, dt2), at(5, dt3)}
        << QStringList{rtsOk};
    QTest::newRow("an RTS to another receiver leaves the session alone")
        << QStringList{at(0, rts), at(1, cts3), at(2, dt1), at(3, "1CEC2200 10 0A 00 02 FF EB FE 00"), at(4, dt2), at(5, dt3)}
        << QStringList{"0,0xFEEB,0,20,1,RTS/CTS,,,,1"};
    QTest::newRow("BAM and RTS/CTS of the same group")
        << QStringList{at(0, rts), at(1, cts3), at(2, dt1), at(3, dt2), at(4, dt3),
                       at(100, "1CECFF00 20 0E 00 02 FF EB FE 00"), at(150, bamDt1), at(200, bamDt2)}
        << QStringList{"0,0xFEEB,0,20,2,BAM+RTS/CTS,196.0,196.0,196.0,0"};
    QTest::newRow("PDU1 rule on the PGN of TP.CM")
        << QStringList{at(0, "1CECFF00 20 0E 00 02 FF 12 EF 00"), at(50, bamDt1), at(100, bamDt2)}
        << QStringList{"0,0xEF00,0,14,1,BAM,,,,0"};
    QTest::newRow("data page 1 announced in TP.CM")
        << QStringList{at(0, "1CECFF00 20 0E 00 02 FF CA FE 01"), at(50, bamDt1), at(100, bamDt2)}
        << QStringList{"1,0xFECA,0,14,1,BAM,,,,0"};
    QTest::newRow("data page 1 with PF 0xEC and 0xEB is an ordinary group")
        << QStringList{at(0, "1DECFF00 20 0E 00 02 FF CA FE 00"), at(50, "1DEBFF00 01 40 FF 64 00 04 01 FF"),
                       at(100, "1DEBFF00 02 BE 00 03 01 FF FF FF")}
        << QStringList{"1,0xEB00,0,8,2,,50.0,50.0,50.0,0", "1,0xEC00,0,8,1,,,,,0"};
    QTest::newRow("only incomplete: the largest announced size")
        << QStringList{at(0, "1CECFF00 20 14 00 03 FF CA FE 00"), at(10, bamDt1),
                       at(2000, "1CECFF00 20 1E 00 05 FF CA FE 00"), at(2010, bamDt1)}
        << QStringList{"0,0xFECA,0,30,0,,,,,2"};
    QTest::newRow("announcements the protocol does not allow start nothing")
        << QStringList{at(0, "1CECFF00 20 0E 00 03 FF CA FE 00"), at(1, "1CECFF00 20 00 00 00 FF CA FE 00"),
                       at(2, "1CECFF00 20 FA 06 FF FF CA FE 00"), at(50, bamDt1), at(100, bamDt2)}
        << QStringList{};
    QTest::newRow("a bad announcement leaves the open session alone")
        << QStringList{at(0, bamCm), at(50, bamDt1), at(60, "1CECFF00 20 0E 00 03 FF CA FE 00"), at(100, bamDt2)}
        << QStringList{bamOk};
    QTest::newRow("TP.CM without its 8 bytes is ignored")
        << QStringList{at(0, "1CECFF00 20 0E 00 02"), at(50, bamDt1)} << QStringList{};
}

void TestCapture::transport()
{
    QFETCH(QStringList, frames);
    QFETCH(QStringList, rows);
    QCOMPARE(analyse(frames), rows);
}

void TestCapture::intervals_data()
{
    QTest::addColumn<QStringList>("times");
    QTest::addColumn<QString>("row");
    // Median, shortest, longest in ms with one decimal, halves away from zero.
    QTest::newRow("one arrival") << QStringList{"0"} << "0,0xFEEE,0,8,1,,,,,0";
    QTest::newRow("one interval rounds down") << QStringList{"0", "12.349"} << "0,0xFEEE,0,8,2,,12.3,12.3,12.3,0";
    QTest::newRow("one interval half rounds up") << QStringList{"0", "12.35"} << "0,0xFEEE,0,8,2,,12.4,12.4,12.4,0";
    QTest::newRow("even count: mean of the middle two")
        << QStringList{"0", "10", "20.05"} << "0,0xFEEE,0,8,3,,10.0,10.0,10.1,0";
    QTest::newRow("even count: mean on a half")
        << QStringList{"0", "10", "20.1"} << "0,0xFEEE,0,8,3,,10.1,10.0,10.1,0";
    QTest::newRow("odd count: the middle one")
        << QStringList{"0", "5", "105", "106"} << "0,0xFEEE,0,8,4,,5.0,1.0,100.0,0";
    QTest::newRow("even count of four")
        << QStringList{"0", "5", "105", "106", "1106"} << "0,0xFEEE,0,8,5,,52.5,1.0,1000.0,0";
    QTest::newRow("intervals of 0.05 and 0.15 ms")
        << QStringList{"0", "0.05", "0.2"} << "0,0xFEEE,0,8,3,,0.1,0.1,0.2,0";
    QTest::newRow("many equal intervals and one outlier")
        << QStringList{"0", "100", "200", "300", "400", "5400"} << "0,0xFEEE,0,8,6,,100.0,100.0,5000.0,0";
}

void TestCapture::intervals()
{
    QFETCH(QStringList, times);
    QFETCH(QString, row);
    QStringList frames;
    for (const QString &t : times)
        frames << t + QStringLiteral(" 18FEEE00 01 02 03 04 05 06 07 08");
    QCOMPARE(analyse(frames), QStringList{row});
}

void TestCapture::notJ1939()
{
    BusAnalysis a;
    CanFrame f = frameOf("0 18FEEE00 01 02");
    CanFrame edp = frameOf("0 1AFEEE00 01 02");
    CanFrame std11 = frameOf("0 123 01 02");
    std11.extended = false;
    CanFrame remote = f;
    remote.remote = true;
    CanFrame error = f;
    error.error = true;
    for (const CanFrame &x : {f, edp, std11, remote, error, edp})
        a.addFrame(x);
    a.finish();
    QCOMPARE(a.frames(), int64_t(1));
    QCOMPARE(a.skipped().extendedDataPage, int64_t(2));
    QCOMPARE(a.skipped().standard, int64_t(1));
    QCOMPARE(a.skipped().remote, int64_t(1));
    QCOMPARE(a.skipped().error, int64_t(1));
    QCOMPARE(a.results().size(), 1);
    QCOMPARE(a.results().at(0).length, 2);
    a.clear();
    QCOMPARE(a.results().size(), 0);
    QCOMPARE(a.frames(), int64_t(0));
}

// A node flooding the bus with distinct groups: the listed groups stop at
// the cap, what comes for others is counted in one figure, and the groups
// listed go on being counted.
void TestCapture::groupCap()
{
    BusAnalysis a;
    const int distinct = BusAnalysis::kMaxGroups + 4000;
    CanFrame f;
    f.extended = true;
    f.dlc = 8;
    for (int i = 0; i < distinct; ++i) {
        // PDU2 groups 0xF000.. from every source address.
        const uint32_t pgn = 0xF000 + uint32_t(i / 256);
        f.id = (6u << 26) | (pgn << 8) | uint32_t(i % 256);
        f.timestampUs = i;
        a.addFrame(f);
    }
    f.id = (6u << 26) | (0xF000u << 8);
    f.timestampUs = distinct;
    a.addFrame(f);
    a.finish();
    const QVector<ScanRow> rows = a.results();
    QCOMPARE(rows.size(), BusAnalysis::kMaxGroups);
    QCOMPARE(a.otherGroupMessages(), int64_t(distinct - BusAnalysis::kMaxGroups));
    QCOMPARE(rows.first().count, int64_t(2));
    QCOMPARE(a.frames(), int64_t(distinct + 1));
}

void TestCapture::liveSweep()
{
    // A live scan sees a stalled session as incomplete once time moves on,
    // before the capture ends.
    BusAnalysis a;
    a.addFrame(frameOf(at(0, bamCm)));
    a.addFrame(frameOf(at(50, bamDt1)));
    QCOMPARE(a.openSessions(), 1);
    a.addFrame(frameOf("900 18FEEE00 01 02 03 04 05 06 07 08"));
    QCOMPARE(a.openSessions(), 0);
    QCOMPARE(rowText(a.results().at(0)), bamLost);
    a.finish();
    QCOMPARE(rowText(a.results().at(0)), bamLost); // counted once

    // A quiet bus: the scan's clock alone ends the session.
    a.clear();
    a.addFrame(frameOf(at(0, rts)));
    a.expire(1250000);
    QCOMPARE(a.openSessions(), 1);
    a.expire(1250001);
    QCOMPARE(a.openSessions(), 0);
    QCOMPARE(QStringList{rowText(a.results().at(0))}, QStringList{rtsLost});
}

void TestCapture::busesApart()
{
    // One group sent on two buses, 100 ms apart on each but 0.2 ms between
    // the buses, and a BAM of the same sender on both at once.
    BusAnalysis a;
    for (int i = 0; i < 10; ++i) {
        for (int16_t ch : {int16_t(0), int16_t(1)}) {
            CanFrame f = frameOf(at(i * 100 + ch * 0.2, "18FEEE00 01 02 03 04 05 06 07 08"));
            f.channel = ch;
            a.addFrame(f);
        }
    }
    const char *bam[] = {bamCm, bamDt1, bamDt2};
    for (int k = 0; k < 3; ++k)
        for (int16_t ch : {int16_t(1), int16_t(0)}) {
            CanFrame f = frameOf(at(2000 + k * 50 + ch, bam[k]));
            f.channel = ch;
            a.addFrame(f);
        }
    a.finish();
    QStringList rows;
    for (const ScanRow &r : a.results())
        rows << rowText(r) + QLatin1Char('@') + QString::number(r.channel);
    QCOMPARE(rows, (QStringList{"0,0xFECA,0,14,1,BAM,,,,0@0", "0,0xFECA,0,14,1,BAM,,,,0@1",
                                "0,0xFEEE,0,8,10,,100.0,100.0,100.0,0@0", "0,0xFEEE,0,8,10,,100.0,100.0,100.0,0@1"}));
}

void TestCapture::sweepCostBounded()
{
    // Many transfers open while the time goes back and forth: each sweep
    // takes only what has expired, not every open session.
    BusAnalysis a;
    const int sessions = 2000, frames = 20000;
    for (int i = 0; i < sessions; ++i) {
        CanFrame rtsFrame = frameOf(at(10000, rts));
        rtsFrame.id = 0x1CEC0000u | uint32_t((i / 200) << 8) | uint32_t(i % 200); // distinct pairs
        a.addFrame(rtsFrame);
    }
    QCOMPARE(a.openSessions(), sessions);
    for (int i = 0; i < frames; ++i)
        a.addFrame(frameOf(at(i % 2 ? 9000 : 10001, "18FEEE00 01")));
    QCOMPARE(a.openSessions(), sessions); // none timed out
    QVERIFY2(a.sweepSteps() <= 4 * (sessions + frames), qPrintable(QString::number(a.sweepSteps())));
    // Time passes their deadline: all time out, once.
    a.addFrame(frameOf(at(11251, "18FEEE00 01")));
    QCOMPARE(a.openSessions(), 0);
    int64_t incomplete = 0;
    for (const ScanRow &r : a.results())
        incomplete += r.incomplete;
    QCOMPARE(incomplete, int64_t(sessions));
    QVERIFY2(a.sweepSteps() <= 6 * (sessions + frames), qPrintable(QString::number(a.sweepSteps())));
}

void TestCapture::intervalMemoryBounded()
{
    // An event-driven group whose gaps all differ keeps a bounded table;
    // the median stays within half a bucket and the extremes exact.
    BusAnalysis a;
    int64_t t = 0;
    const int n = 200001; // 200000 gaps: 1000 us + (i * 7919 mod 20000) us
    std::vector<int64_t> gaps;
    for (int i = 0; i < n; ++i) {
        CanFrame f = frameOf("0 18FEEE00 01");
        f.timestampUs = t;
        a.addFrame(f);
        const int64_t gap = 1000 + (int64_t(i) * 7919) % 20000;
        gaps.push_back(gap);
        t += gap;
    }
    gaps.pop_back();
    QVERIFY2(a.intervalValues() <= 2048, qPrintable(QString::number(a.intervalValues())));
    std::sort(gaps.begin(), gaps.end());
    const int64_t median = (gaps[gaps.size() / 2 - 1] + gaps[gaps.size() / 2] + 1) / 2;
    const ScanRow r = a.results().at(0);
    QVERIFY2(qAbs(r.medianTenthMs * 100 - median) <= 100, qPrintable(r.medianText()));
    QCOMPARE(r.minTenthMs, int64_t(10));  // 1000 us
    QCOMPARE(r.maxTenthMs, int64_t(210)); // 20999 us

    // Jitter of +-1 ms around 100 ms fits the exact table: the median is exact.
    BusAnalysis b;
    t = 0;
    gaps.clear();
    for (int i = 0; i < 20001; ++i) {
        CanFrame f = frameOf("0 18FEEE00 01");
        f.timestampUs = t;
        b.addFrame(f);
        const int64_t gap = 99000 + (int64_t(i) * 613) % 2001;
        gaps.push_back(gap);
        t += gap;
    }
    gaps.pop_back();
    std::sort(gaps.begin(), gaps.end());
    const int64_t exact = (gaps[gaps.size() / 2 - 1] + gaps[gaps.size() / 2]);
    QCOMPARE(b.results().at(0).medianTenthMs, (exact + 100) / 200);
}

void TestCapture::readers_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("format");
    QTest::addColumn<QStringList>("frames");
    QTest::addColumn<QString>("skipped"); // error remote standard edp fd
    QTest::addColumn<QList<qint64>>("unreadable");

    const QStringList eec1{"1000000 0CF00400 8 F0 7D 7D 00 00 00 F0 7D"};
    const QString none = QStringLiteral("0 0 0 0 0");

    QTest::newRow("candump log, LF")
        << QByteArray("(1.000000) can0 0CF00400#F07D7D000000F07D\n") << int(Format::CandumpLog) << eec1 << none
        << QList<qint64>{};
    QTest::newRow("candump log, CRLF, direction flags, raw DLC")
        << QByteArray("(1.000000) can0 0CF00400#F07D7D000000F07D R\r\n"
                      "(1.500000) vcan1 18FEF100#0102 T\r\n"
                      "(2.000000) can0 18FEF100#0102030405060708_C\r\n")
        << int(Format::CandumpLog)
        << QStringList{eec1.at(0), "1500000 18FEF100 2 01 02", "2000000 18FEF100 8 01 02 03 04 05 06 07 08"} << none
        << QList<qint64>{};
    QTest::newRow("candump log, frames that are not J1939")
        << QByteArray("(1.0) can0 123#11\n(1.1) can0 18EAFF00#R\n(1.2) can0 123#R4\n"
                      "(1.3) can0 20000080#0000000000000000\n(1.4) can0 18FEF100##10102\n"
                      "(1.5) can0 1AFEF100#01\n(1.6) can0 0CF00400#F07D7D000000F07D\n")
        << int(Format::CandumpLog) << QStringList{"1600000 0CF00400 8 F0 7D 7D 00 00 00 F0 7D"} << "1 2 1 1 1"
        << QList<qint64>{};
    QTest::newRow("candump log, unreadable lines")
        << QByteArray("(1.000000) can0 0CF00400#F07D7D000000F07D\n"
                      "(1.1) can0 0CF00400#F07D7\n"            // odd digits
                      "(1.2) can0 0CF00400#F07D7D000000F07D00\n" // nine bytes
                      "(1.3) can0 0CF00400#F0 X\n"               // bad flag
                      "(1.4) can0 4FFFFFFF#00\n"                 // beyond 29 bits
                      "(1.5) can0 800#00\n"                      // beyond 11 bits
                      "can0 0CF00400#F0\n"                       // no time
                      "\n"
                      "(1.6)can0 0CF00400#F0\n")
        << int(Format::CandumpLog) << eec1 << none << QList<qint64>{2, 3, 4, 5, 6, 7, 9};
    QTest::newRow("candump text, plain, -x, -a, remote, error, FD")
        << QByteArray("(1.000000)  can0  0CF00400   [8]  F0 7D 7D 00 00 00 F0 7D\n"
                      "(1.100000)  can0  RX - -  18FEF100   [2]  01 02\n"
                      "(1.200000)  can0  18FEF100   [2]  41 42   'AB'\n"
                      "(1.300000)  can0  18EAFF00   [3]  remote request\n"
                      "(1.400000)  can0  20000004   [8]  00 04 00 00 00 00 00 00   ERRORFRAME\n"
                      "\tcontroller-problem{rx-error-warning}\n"
                      "(1.500000)  can0  18FEF100  [12]  01 02 03 04 05 06 07 08 09 0A 0B 0C\n"
                      "(1.600000)  can0  18FEF100   [8]  01 02\n")
        << int(Format::CandumpText)
        << QStringList{eec1.at(0), "1100000 18FEF100 2 01 02", "1200000 18FEF100 2 41 42"} << "1 1 0 0 1"
        << QList<qint64>{8};
    QTest::newRow("ASC, header, events, relative time, decimal base")
        << QByteArray("date Tue Nov 14 10:13:20.000 pm 2023\r\n"
                      "base dec  timestamps relative\r\n"
                      "no internal events logged\r\n"
                      "Begin Triggerblock Tue Nov 14 10:13:20.000 pm 2023\r\n"
                      "   0.000000 Start of measurement\r\n"
                      "   1.000000 1  217056256x      Rx   d 8 240 125 125 0 0 0 240 125\r\n"
                      "   0.500000 1  Statistic: D 1 R 0 XD 0 XR 0 E 0 O 0 B 0.10%\r\n"
                      "   0.250000 CAN 1 Status:chip status error active\r\n"
                      "   0.250000 1  ErrorFrame\r\n"
                      "End TriggerBlock\r\n")
        << int(Format::VectorAsc) << eec1 << "1 0 0 0 0" << QList<qint64>{};
    QTest::newRow("ASC, hexadecimal, remote, 11-bit, CAN FD, broken frame line")
        << QByteArray("base hex  timestamps absolute\n"
                      "// a comment\n"
                      "   1.000000 1  CF00400x        Rx   d 8 F0 7D 7D 00 00 00 F0 7D  Length = 272000 BitCount = 140\n"
                      "   1.100000 2  123             Tx   d 2 11 22\n"
                      "   1.200000 1  18EAFF00x       Rx   r 3\n"
                      "   1.300000 CANFD   1 Rx 18FEF100x  1 0 8 8 01 02 03 04 05 06 07 08\n"
                      "   1.400000 1  18FEF100x       Rx   d 8 01 02\n"
                      "   1.500000 1  18FEF1G0x       Rx   d 1 01\n"
                      "something else\n"
                      "   1.600000 CANFD   1 Rx ErrorFrame                                   0 0 0 0 0 0\n")
        << int(Format::VectorAsc) << eec1 << "1 1 1 0 1" << QList<qint64>{7, 8, 9};
    QTest::newRow("TRC 1.1, short identifiers, remote, error, warning")
        << QByteArray(";$FILEVERSION=1.1\r\n;$STARTTIME=45244.9\r\n;   comment\r\n"
                      "     1)      1000.0  Rx     0CF00400  8  F0 7D 7D 00 00 00 F0 7D\r\n"
                      "     2)      1000.1  Rx         0123  1  11\r\n"
                      "     3)      1000.2  Rx        1F004  1  22\r\n"   // five digits: 29-bit
                      "     4)      1000.3  Tx         0800  1  33\r\n"   // beyond 11 bits: 29-bit
                      "     5)      1000.4  Rx     18EAFF00  3  RTR\r\n"
                      "     6)      1000.5  Error  00000004  5  00 04 00 00 00\r\n"
                      "     7)      1000.6  Warng  FFFFFFFF  4  00 00 00 08  BUSHEAVY\r\n"
                      "     8)      1000.7  Rx     18FEF100  8  01 02 03\r\n")
        << int(Format::PeakTrc1)
        << QStringList{eec1.at(0), "1000200 0001F004 1 22", "1000300 00000800 1 33"} << "1 1 1 0 0"
        << QList<qint64>{11};
    QTest::newRow("TRC 1.0 and 1.3 layouts without a header")
        << QByteArray("     1)      1000  0CF00400  8  F0 7D 7D 00 00 00 F0 7D\n"
                      "     2)      1000.500 1  Rx     18FEF100 -  2    01 02\n")
        << int(Format::PeakTrc1) << QStringList{eec1.at(0), "1000500 18FEF100 2 01 02"} << none << QList<qint64>{};
    QTest::newRow("TRC 1.0, error frame and error warning")
        << QByteArray("     1)        10  0CF00400  8  F0 7D 7D 00 00 00 F0 7D\r\n"
                      "     2)        20      0008  4  ERROR 00 19 08 08\r\n"
                      "     3)        30  FFFFFFFF  4  00 00 00 04 -- -- -- --  BUSLIGHT\r\n"
                      "     4)        40      0100  3  RTR\r\n")
        << int(Format::PeakTrc1) << QStringList{"10000 0CF00400 8 F0 7D 7D 00 00 00 F0 7D"} << "1 1 0 0 0"
        << QList<qint64>{};
    QTest::newRow("TRC 2.0, fixed columns")
        << QByteArray(";$FILEVERSION=2.0\n;$STARTTIME=45244.9\n"
                      "      1      1000.000 DT 0CF00400 Rx 8  F0 7D 7D 00 00 00 F0 7D\n"
                      "      2      1000.100 DT     0123 Rx 1  11\n"
                      "      3      1000.200 RR 18EAFF00 Rx 3\n"
                      "      4      1000.300 FD 18FEF100 Rx 12 01 02 03 04 05 06 07 08 09 0A 0B 0C\n"
                      "      5      1000.400 ST          Rx 00 00 00 08\n"
                      "      6      1000.500 XX 18FEF100 Rx 1  01\n")
        << int(Format::PeakTrc2) << eec1 << "0 1 1 0 1" << QList<qint64>{8};
    QTest::newRow("TRC 2.1, named columns")
        << QByteArray(";$FILEVERSION=2.1\n;$COLUMNS=N,O,T,B,I,d,R,L,D\n"
                      "      1      1000.000 DT 1 0CF00400 Rx - 8    F0 7D 7D 00 00 00 F0 7D\n"
                      "      2      1000.100 ER 1        - Rx - 5    00 04 00 00 00\n"
                      "      3      1000.200 EV Bus load 10 %\n"
                      "      4      1000.300 DT 1 18FEF100 Rx - 8    01\n")
        << int(Format::PeakTrc2) << eec1 << "1 0 0 0 0" << QList<qint64>{6};
    QTest::newRow("byte order mark, last line without line end")
        << QByteArray("\xEF\xBB\xBF(1.000000) can0 0CF00400#F07D7D000000F07D\n(1.5) can0 18FEF100#01") << int(Format::CandumpLog)
        << QStringList{eec1.at(0), "1500000 18FEF100 1 01"} << none << QList<qint64>{};
    // A line of spaces or tabs is blank after the format is known too (an
    // editor's trailing whitespace), as it is before.
    QTest::newRow("candump log, lines of blanks")
        << QByteArray("   \n(1.000000) can0 0CF00400#F07D7D000000F07D\n   \n\t\r\n \t \n(1.5) can0 18FEF100#01\n  ")
        << int(Format::CandumpLog) << QStringList{eec1.at(0), "1500000 18FEF100 1 01"} << none << QList<qint64>{};
    QTest::newRow("candump text, lines of blanks")
        << QByteArray("(1.000000)  can0  0CF00400   [8]  F0 7D 7D 00 00 00 F0 7D\n  \r\n\t\n"
                      "(1.500000)  can0  18FEF100   [1]  01\n")
        << int(Format::CandumpText) << QStringList{eec1.at(0), "1500000 18FEF100 1 01"} << none << QList<qint64>{};
    QTest::newRow("empty file") << QByteArray() << int(Format::Unknown) << QStringList{} << none << QList<qint64>{};
    QTest::newRow("blank lines and comments only")
        << QByteArray("\n   \n; a comment\n") << int(Format::Unknown) << QStringList{} << none << QList<qint64>{};
    QTest::newRow("no known line") << QByteArray("hello\nworld 1 2 3\n") << int(Format::Unknown) << QStringList{} << none
                                   << QList<qint64>{};
}

void TestCapture::readers()
{
    QFETCH(QByteArray, text);
    QFETCH(int, format);
    QFETCH(QStringList, frames);
    QFETCH(QString, skipped);
    QFETCH(QList<qint64>, unreadable);
    const Read r = readText(text);
    QCOMPARE(int(r.format), format);
    QCOMPARE(r.result, format == int(Format::Unknown) ? CaptureReader::Result::UnknownFormat : CaptureReader::Result::Done);
    QCOMPARE(r.frames, frames);
    const SkipCounts &s = r.stats.skipped;
    QCOMPARE(QStringLiteral("%1 %2 %3 %4 %5").arg(s.error).arg(s.remote).arg(s.standard).arg(s.extendedDataPage).arg(s.fd),
             skipped);
    QCOMPARE(lines(r.stats), unreadable);
    QCOMPARE(r.stats.unreadable, int64_t(unreadable.size()));
    QCOMPARE(r.stats.frames, int64_t(frames.size()));
}

void TestCapture::linesBeforeTheFormat()
{
    // Lines before the first one that shows the format are judged by it
    // once it is known: a TRC comment is fine, garbage is unreadable.
    Read r = readText("; exported\ngarbage\n     1)      1000.0  Rx     0CF00400  1  F0\n");
    QCOMPARE(r.format, Format::PeakTrc1);
    QCOMPARE(lines(r.stats), (QList<qint64>{2}));
    QCOMPARE(r.frames.size(), 1);

    // More garbage than is kept: every line still counts, the first few by number.
    QByteArray big;
    for (int i = 0; i < 6000; ++i)
        big += "x\n";
    big += "(1.0) can0 0CF00400#F0\n";
    r = readText(big);
    QCOMPARE(r.format, Format::CandumpLog);
    QCOMPARE(r.stats.unreadable, int64_t(6000));
    QCOMPARE(lines(r.stats), (QList<qint64>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    QCOMPARE(r.frames.size(), 1);
}

void TestCapture::boundedLines()
{
    QByteArray text = "(1.0) can0 0CF00400#F0\n";
    text += QByteArray(CaptureReader::kMaxLineLength + 10, 'A') + "\n";
    text += QByteArray(600000, 'B') + "\n"; // longer than a read chunk
    text += "(2.0) can0 0CF00400#F1\n";
    text += QByteArray(600000, 'C'); // and unfinished at the end
    const Read r = readText(text);
    QCOMPARE(r.frames.size(), 2);
    QCOMPARE(lines(r.stats), (QList<qint64>{2, 3, 5}));
    QCOMPARE(r.stats.lines, int64_t(5));
}

void TestCapture::stopAndProgress()
{
    QByteArray text;
    for (int i = 0; i < 200000; ++i)
        text += "(1.000000) can0 0CF00400#F07D7D000000F07D\n";
    QBuffer buf(&text);
    buf.open(QIODevice::ReadOnly);
    CaptureReader reader(&buf);
    QList<qint64> seen;
    int64_t totalSeen = 0;
    reader.setProgress([&](int64_t done, int64_t total) { seen << done; totalSeen = total; }, 1 << 20);
    int frames = 0;
    QCOMPARE(reader.read([&](const CanFrame &) {
        if (++frames == 50000)
            reader.stop();
    }),
             CaptureReader::Result::Stopped);
    QVERIFY(frames < 200000);
    QVERIFY(!seen.isEmpty());
    QCOMPARE(totalSeen, int64_t(text.size()));
    QVERIFY(reader.bytesDone() < text.size());
    // What was read before the stop is counted: lines and frames.
    QVERIFY2(reader.stats().lines >= 50000, qPrintable(QString::number(reader.stats().lines)));
    QVERIFY(reader.stats().frames >= 50000);
}

void TestCapture::pipe()
{
    const QByteArray text = readAll(fixture(QStringLiteral("bus.asc")));
    const Read whole = readText(text);
    TrickleDevice p(text, 7); // a pipe: a few bytes per read
    CaptureReader reader(&p);
    int64_t total = 0;
    reader.setProgress([&](int64_t, int64_t t) { total = t; }, 100);
    QStringList frames;
    QCOMPARE(reader.read([&](const CanFrame &f) { frames << QString::number(f.id, 16); }), CaptureReader::Result::Done);
    QCOMPARE(total, int64_t(-1)); // a pipe has no size
    QCOMPARE(reader.format(), Format::VectorAsc);
    QCOMPARE(frames.size(), whole.frames.size());
    QCOMPARE(reader.stats().lines, whole.stats.lines);
    QCOMPARE(lines(reader.stats()), lines(whole.stats));
}

void TestCapture::scanGolden_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("summary");
    QTest::newRow("candump log") << "bus.log" << "candump log, 65 lines, 60 J1939 frames.\n";
    QTest::newRow("candump text") << "bus.txt" << "candump text, 65 lines, 60 J1939 frames.\n";
    QTest::newRow("Vector ASC") << "bus.asc" << "Vector ASC, 73 lines, 60 J1939 frames.\n";
    QTest::newRow("PEAK TRC 1.1") << "bus11.trc" << "PEAK TRC 1.x, 78 lines, 60 J1939 frames.\n";
    QTest::newRow("PEAK TRC 2.1") << "bus21.trc" << "PEAK TRC 2.x, 77 lines, 60 J1939 frames.\n";
}

void TestCapture::scanGolden()
{
    QFETCH(QString, file);
    QFETCH(QString, summary);
    const Result r = ProgramRun::configurator({"--scan", fixture(file)});
    QCOMPARE(r.code, 0);
    QCOMPARE(r.outBytes, readAll(fixture(file + QStringLiteral(".csv"))));
    const QString &err = r.err;
    QVERIFY2(err.contains(summary), qPrintable(err));
    QVERIFY2(err.contains(QStringLiteral("Skipped: 1 error frame, 1 remote frame, 1 11-bit frame, "
                                         "1 extended data page frame, 0 CAN FD frames.\n")),
             qPrintable(err));
    QVERIFY2(err.contains(QRegularExpression(QStringLiteral("Unreadable lines: 1 \\(line \\d+\\)\\.\n"))), qPrintable(err));
}

void TestCapture::scanForms_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QString>("csv"); // fixture holding the rows; channel: only its rows
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QString>("summary");
    QTest::newRow("candump output, two buses") << "buses.txt" << QStringList{} << "buses.txt.csv" << ""
                                               << "candump text, 30 lines, 28 J1939 frames.\nSkipped: 1 error frame,";
    QTest::newRow("one bus of two") << "buses.txt" << QStringList{"--channel", "can1"} << "buses.txt.csv" << "can1"
                                    << "candump text, 30 lines, 28 J1939 frames.";
    QTest::newRow("candump -tA") << "dated.txt" << QStringList{} << "dated.txt.csv" << "" << "5 J1939 frames.";
    QTest::newRow("candump -td") << "delta.txt" << QStringList{} << "delta.txt.csv" << "" << "10 J1939 frames.";
    QTest::newRow("candump -tz") << "zero.txt" << QStringList{} << "zero.txt.csv" << "" << "10 J1939 frames.";
    QTest::newRow("candump without timestamps")
        << "untimed.txt" << QStringList{} << "untimed.txt.csv" << ""
        << "Without timestamps: 6 frames (counts only, no intervals).\nUnreadable lines: 0.";
    QTest::newRow("ASC of a CAN FD channel")
        << "fd.asc" << QStringList{} << "fd.asc.csv" << ""
        << "Skipped: 0 error frames, 1 remote frame, 0 11-bit frames, 0 extended data page frames, 2 CAN FD frames.";
}

void TestCapture::scanForms()
{
    QFETCH(QString, file);
    QFETCH(QStringList, extra);
    QFETCH(QString, csv);
    QFETCH(QString, channel);
    QFETCH(QString, summary);
    const Result r = ProgramRun::configurator(QStringList{"--scan", fixture(file)} + extra);
    QCOMPARE(r.code, 0);
    QByteArray expected = readAll(fixture(csv));
    if (!channel.isEmpty()) {
        QList<QByteArray> lines = expected.split('\n');
        expected = lines.takeFirst() + '\n';
        for (const QByteArray &l : lines)
            if (l.endsWith(',' + channel.toUtf8()))
                expected += l + '\n';
    }
    QCOMPARE(r.outBytes, expected);
    QVERIFY2(r.err.contains(summary), qPrintable(r.err));
}

void TestCapture::scanMadeHere()
{
    QTemporaryDir dir;
    // A gzipped log under a name that does not say so, in two members: as the plain log.
    const QByteArray log = readAll(fixture(QStringLiteral("bus.log")));
    const QString gz = dir.filePath(QStringLiteral("capture.dat"));
    {
        QFile f(gz);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(gzipped(log, log.size() / 2));
    }
    Result r = ProgramRun::configurator({"--scan", gz});
    QCOMPARE(r.code, 0);
    QCOMPARE(r.outBytes, readAll(fixture(QStringLiteral("bus.log.csv"))));
    QVERIFY2(r.err.contains(QStringLiteral("capture.dat: candump log (gzip), 65 lines, 60 J1939 frames.")), qPrintable(r.err));

    // The J1939 frames of the same log as BLF, on channel 1, half of them
    // compressed, some objects split between containers: the same rows.
    QBuffer buf;
    buf.setData(log);
    buf.open(QIODevice::ReadOnly);
    CaptureReader reader(&buf);
    QByteArray objects;
    QVERIFY(reader.read([&](const CanFrame &f) {
        const QByteArray data(reinterpret_cast<const char *>(f.data), f.dlc);
        const QByteArray payload = Blf::canMessage(1, f.id | 0x80000000u, data);
        objects += (f.timestampUs / 1000) % 2 ? Blf::object(1, payload, uint64_t(f.timestampUs) * 1000)
                                              : Blf::object(86, payload + QByteArray(8, '\0'), uint64_t(f.timestampUs) / 10, 2, 1);
    }) == CaptureReader::Result::Done);
    objects += Blf::object(65, QByteArray(20, 'x'), 0); // another type
    QByteArray body;
    for (int at = 0, k = 0; at < objects.size(); at += 700, ++k)
        body += Blf::container(objects.mid(at, 700), k % 2);
    const QString blf = dir.filePath(QStringLiteral("capture.blf"));
    {
        QFile f(blf);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(Blf::file(body));
    }
    r = ProgramRun::configurator({"--scan", blf});
    QCOMPARE(r.code, 0);
    QCOMPARE(QString::fromUtf8(r.outBytes), QString::fromUtf8(readAll(fixture(QStringLiteral("bus.log.csv")))).replace(QLatin1String(",can0\n"), QLatin1String(",1\n")));
    QVERIFY2(r.err.contains(QStringLiteral("capture.blf: Vector BLF, 61 objects, 60 J1939 frames.")), qPrintable(r.err));
    QVERIFY2(r.err.contains(QStringLiteral("Other objects: 1.\nUnreadable objects: 0.")), qPrintable(r.err));

    // A bus the file does not name.
    r = ProgramRun::configurator({"--scan", fixture(QStringLiteral("buses.txt")), "--channel", "can7"});
    QCOMPARE(r.code, 1);
    QVERIFY(r.outBytes.isEmpty());
    QVERIFY2(r.err.contains(QStringLiteral("names no bus \"can7\" (it names can0, can1).")), qPrintable(r.err));
    r = ProgramRun::configurator({"--scan", fixture(QStringLiteral("buses.txt")), "--bus", "can1"});
    QCOMPARE(r.code, 2);
    QVERIFY2(r.err.contains(QStringLiteral("--scan takes one capture file.")), qPrintable(r.err));
}

void TestCapture::channels_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("channels");
    QTest::addColumn<QStringList>("names");
    const QByteArray eec1 = "0CF00400   [8]  F0 7D 7D 00 00 00 F0 7D";
    QTest::newRow("candump log, leading blanks")
        << QByteArray("  (1.0) can1 0CF00400#F0\n\t(1.1) can0 0CF00400#F0\n (1.2) can1 0CF00400#F0\n")
        << QStringList{"can1", "can0", "can1"} << QStringList{"can1", "can0"};
    QTest::newRow("candump text as candump prints it")
        << QByteArray(" (1.000000)  vcan0  " + eec1 + "\n (1.100000)  can1  " + eec1 + "\n")
        << QStringList{"vcan0", "can1"} << QStringList{"vcan0", "can1"};
    QTest::newRow("ASC channels, classic and CANFD lines")
        << QByteArray("base hex  timestamps absolute\n"
                      "   1.000000 2  CF00400x        Rx   d 8 F0 7D 7D 00 00 00 F0 7D\n"
                      "   1.100000 CANFD   1 Rx CF00400x 0 0 8 8 F0 7D 7D 00 00 00 F0 7D 1000 130 0 0 0 0 0 0\n")
        << QStringList{"2", "1"} << QStringList{"2", "1"};
    QTest::newRow("TRC 1.3 bus")
        << QByteArray(";$FILEVERSION=1.3\n     1)      1000.500 2  Rx     0CF00400 -  8    F0 7D 7D 00 00 00 F0 7D\n")
        << QStringList{"2"} << QStringList{"2"};
    QTest::newRow("TRC 2.1 bus")
        << QByteArray(";$FILEVERSION=2.1\n;$COLUMNS=N,O,T,B,I,d,R,L,D\n"
                      "      1      1000.000 DT 3 0CF00400 Rx - 8    F0 7D 7D 00 00 00 F0 7D\n")
        << QStringList{"3"} << QStringList{"3"};
    QTest::newRow("TRC 1.1 names none")
        << QByteArray(";$FILEVERSION=1.1\n     1)      1000.0  Rx     0CF00400  8  F0 7D 7D 00 00 00 F0 7D\n")
        << QStringList{"-"} << QStringList{};
}

void TestCapture::channels()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, channels);
    QFETCH(QStringList, names);
    const Read r = readText(text);
    QCOMPARE(r.channels, channels);
    QCOMPARE(r.names, names);
    QCOMPARE(r.stats.unreadable, int64_t(0));

    // More buses than are kept: the frames past them are counted as such
    // (not as unreadable lines), with the line of the first.
    if (QTest::currentDataTag() == QByteArray("candump log, leading blanks")) {
        QByteArray many;
        for (int i = 0; i < CaptureReader::kMaxChannels + 5; ++i)
            many += "(1.0) bus" + QByteArray::number(i) + " 0CF00400#F0\n";
        many += "(1.0) bus0 0CF00400#F0\n";
        const Read m = readText(many);
        QCOMPARE(m.names.size(), CaptureReader::kMaxChannels);
        QCOMPARE(m.frames.size(), CaptureReader::kMaxChannels + 1);
        QCOMPARE(m.stats.unreadable, int64_t(0));
        QCOMPARE(m.stats.beyondChannels, int64_t(5));
        QCOMPARE(m.stats.firstBeyondChannels, int64_t(CaptureReader::kMaxChannels + 1));
        QTemporaryDir tmp;
        QFile f(tmp.filePath(QStringLiteral("many.log")));
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(many) == many.size());
        f.close();
        const ProgramRun::Result scan = ProgramRun::configurator({QStringLiteral("--scan"), f.fileName()});
        QCOMPARE(scan.code, 0);
        QVERIFY2(scan.err.contains(QStringLiteral("Beyond the 256 buses one file may name: 5 frames (left out, the first on line 257).\n"
                                                  "Unreadable lines: 0.")),
                 qPrintable(scan.err));
    }
}

void TestCapture::blf_data()
{
    using namespace Blf;
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("frames");
    QTest::addColumn<QStringList>("channels");
    QTest::addColumn<QString>("counts"); // objects other fd error remote unreadable
    QTest::addColumn<QList<qint64>>("offsets");

    const QByteArray eec = eec1Bytes();
    const QString eecAt1 = QStringLiteral("1000000 0CF00400 8 F0 7D 7D 00 00 00 F0 7D");
    const QByteArray msg = object(1, canMessage(1, 0x8CF00400u, eec), 1000000000ull);
    QTest::newRow("stored container, nanoseconds")
        << file(container(msg, false)) << QStringList{eecAt1} << QStringList{"1"} << "1 0 0 0 0 0" << QList<qint64>{};
    QTest::newRow("compressed container, header v2 in 10 us")
        << file(container(object(86, canMessage(2, 0x8CF00400u, eec) + QByteArray(8, '\0'), 100000, 2, 1), true))
        << QStringList{eecAt1} << QStringList{"2"} << "1 0 0 0 0 0" << QList<qint64>{};
    const QByteArray two = msg + object(1, canMessage(3, 0x98FEF100u, bytes({1, 2})), 2000000000ull);
    QTest::newRow("an object split between two containers")
        << file(container(two.left(40), true) + container(two.mid(40), false))
        << QStringList{eecAt1, "2000000 18FEF100 2 01 02"} << QStringList{"1", "3"} << "2 0 0 0 0 0" << QList<qint64>{};
    QTest::newRow("objects outside containers")
        << file(msg) << QStringList{eecAt1} << QStringList{"1"} << "1 0 0 0 0 0" << QList<qint64>{};
    QTest::newRow("CAN FD objects: classic frames kept, FD skipped")
        << file(container(object(100, canFd(1, 0x8CF00400u, eec, false), 1000000000ull)
                              + object(100, canFd(1, 0x98FEF100u, QByteArray(12, '\1'), true, 9), 1100000000ull)
                              + object(101, canFd64(1, 0x8CF00400u, eec, 0x0000), 1200000000ull)
                              + object(101, canFd64(1, 0x98FEF100u, QByteArray(16, '\2'), 0x3000, 10), 1300000000ull)
                              + object(101, canFd64(1, 0x98EAFF00u, QByteArray(), 0x0010, 3), 1400000000ull),
                          true))
        << QStringList{eecAt1, "1200000 0CF00400 8 F0 7D 7D 00 00 00 F0 7D"} << QStringList{"1", "1"} << "5 0 2 0 1 0"
        << QList<qint64>{};
    QTest::newRow("remote, 11-bit, DLC 9..15, error frames, other objects")
        << file(container(object(1, canMessage(1, 0x98EAFF00u, bytes({0, 0, 0}), true), 1000)
                              + object(1, canMessage(1, 0x123, bytes({0x11})), 2000)
                              + object(1, canMessage(1, 0x98FEF100u, eec, false, 12), 1000000000ull)
                              + object(73, QByteArray(40, '\1'), 3000) + object(2, bytes({1, 0, 0, 0}), 4000)
                              + object(65, QByteArray(100, 'a'), 5000) + object(96, QByteArray(7, 'b'), 6000),
                          false))
        << QStringList{"1000000 18FEF100 8 F0 7D 7D 00 00 00 F0 7D"} << QStringList{"1"} << "7 2 0 2 1 0"
        << QList<qint64>{};
    const QByteArray good = container(msg, false);
    QTest::newRow("garbage between objects: reported once, reading goes on")
        << file(good + QByteArray("garbage!garbage!garbage!") + good)
        << QStringList{eecAt1, eecAt1} << QStringList{"1", "1"} << "2 0 0 0 0 1" << QList<qint64>{144 + good.size()};
    QTest::newRow("cut in the middle of an object")
        << file(good + good.left(good.size() - 6)) << QStringList{eecAt1} << QStringList{"1"} << "1 0 0 0 0 1"
        << QList<qint64>{144 + good.size()};
    QByteArray badZip = container(msg, true);
    badZip[40] = char(badZip[40] ^ 0x55);
    // What inflated before the fault showed is read (here an object of
    // another type); the fault is told at the container.
    QTest::newRow("damaged compressed data") << file(badZip + good) << QStringList{eecAt1} << QStringList{"1"}
                                             << "2 1 0 0 0 1" << QList<qint64>{144};
    QTest::newRow("object too short for its type")
        << file(object(1, bytes({1, 0, 0}), 0)) << QStringList{} << QStringList{} << "1 0 0 0 0 1" << QList<qint64>{144};
    QTest::newRow("a huge object claimed, passed over")
        << file(QByteArray("LOBJ") + bytes({16, 0, 1, 0, 0, 0, 0, 0x40, 65, 0, 0, 0}) + QByteArray(1000, '\0'))
        << QStringList{} << QStringList{} << "1 1 0 0 0 1" << QList<qint64>{144};
    QTest::newRow("header only") << file(QByteArray()) << QStringList{} << QStringList{} << "0 0 0 0 0 0" << QList<qint64>{};
}

void TestCapture::blf()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, frames);
    QFETCH(QStringList, channels);
    QFETCH(QString, counts);
    QFETCH(QList<qint64>, offsets);
    Read r = readText(bytes);
    QCOMPARE(r.result, CaptureReader::Result::Done);
    QCOMPARE(r.format, Format::VectorBlf);
    QCOMPARE(r.frames, frames);
    QCOMPARE(r.channels, channels);
    const ReadStats &s = r.stats;
    QCOMPARE(QStringLiteral("%1 %2 %3 %4 %5 %6").arg(s.lines).arg(s.otherObjects).arg(s.skipped.fd).arg(s.skipped.error)
                 .arg(s.skipped.remote).arg(s.unreadable),
             counts);
    QCOMPARE(lines(s), offsets);

    // The same through a pipe a few bytes at a time, and through gzip.
    TrickleDevice p(bytes, 5);
    CaptureReader reader(&p);
    QStringList piped;
    QCOMPARE(reader.read([&](const CanFrame &f) { piped << QString::number(f.id, 16); }), CaptureReader::Result::Done);
    QCOMPARE(piped.size(), frames.size());
    QCOMPARE(reader.stats().unreadable, s.unreadable);
    r = readText(gzipped(bytes));
    QCOMPARE(r.frames, frames);
    QVERIFY(r.stats.compressed);
}

void TestCapture::blfStopAndProgress()
{
    QByteArray objects;
    for (int i = 0; i < 100000; ++i)
        objects += Blf::object(1, Blf::canMessage(1, 0x8CF00400u, eec1Bytes()), uint64_t(i) * 1000000);
    QByteArray body;
    for (int at = 0; at < objects.size(); at += 128 * 1024)
        body += Blf::container(objects.mid(at, 128 * 1024), true);
    const QByteArray bytes = Blf::file(body);
    QBuffer buf;
    buf.setData(bytes);
    buf.open(QIODevice::ReadOnly);
    CaptureReader reader(&buf);
    int64_t last = 0, total = 0;
    reader.setProgress([&](int64_t done, int64_t t) { last = done; total = t; }, 1024);
    int frames = 0;
    QCOMPARE(reader.read([&](const CanFrame &) {
        if (++frames == 20000)
            reader.stop();
    }),
             CaptureReader::Result::Stopped);
    QVERIFY(frames < 100000);
    QVERIFY(last > 0 && last < bytes.size());
    QCOMPARE(total, int64_t(bytes.size()));
}

void TestCapture::gzip()
{
    const QByteArray text = readAll(fixture(QStringLiteral("bus.asc")));
    const Read plain = readText(text);
    // Any member size, through a pipe a few bytes at a time.
    for (int member : {1 << 30, 1000, 1}) {
        const QByteArray gz = gzipped(text, member);
        TrickleDevice p(gz, 7);
        CaptureReader reader(&p);
        QStringList frames;
        QCOMPARE(reader.read([&](const CanFrame &f) { frames << QString::number(f.timestampUs); }),
                 CaptureReader::Result::Done);
        QCOMPARE(reader.format(), Format::VectorAsc);
        QCOMPARE(frames.size(), plain.frames.size());
        QCOMPARE(reader.stats().lines, plain.stats.lines);
        QCOMPARE(lines(reader.stats()), lines(plain.stats));
    }
    // Progress counts the compressed bytes, to the file's size.
    QByteArray big;
    for (int i = 0; i < 100000; ++i)
        big += "(1.000000) can0 0CF00400#F07D7D000000F07D\n";
    const QByteArray gz = gzipped(big);
    QBuffer buf;
    buf.setData(gz);
    buf.open(QIODevice::ReadOnly);
    CaptureReader reader(&buf);
    int64_t last = 0, total = 0;
    reader.setProgress([&](int64_t done, int64_t t) { last = done; total = t; }, 1000);
    QCOMPARE(reader.read([](const CanFrame &) {}), CaptureReader::Result::Done);
    QCOMPARE(total, int64_t(gz.size()));
    QCOMPARE(last, int64_t(gz.size()));
    QCOMPARE(reader.stats().frames, int64_t(100000));

    // Damaged or cut compressed data is a read error, not a short capture.
    QByteArray damaged = gz;
    damaged[damaged.size() / 2] = char(damaged[damaged.size() / 2] ^ 0xFF);
    Read r = readText(damaged);
    QCOMPARE(r.result, CaptureReader::Result::ReadError);
    r = readText(gz.left(gz.size() / 2));
    QCOMPARE(r.result, CaptureReader::Result::ReadError);
    // An empty gzip stream holds no known format.
    r = readText(gzipped(QByteArray()));
    QCOMPARE(r.result, CaptureReader::Result::UnknownFormat);
}

void TestCapture::gzipEnding_data()
{
    QTest::addColumn<QByteArray>("tail"); // after the last member
    QTest::addColumn<bool>("read");
    QTest::newRow("one zero byte") << QByteArray(1, '\0') << true;
    QTest::newRow("a block of zeros") << QByteArray(512 - 37, '\0') << true;
    // Past the reader's 64 KB pieces of the compressed file.
    QTest::newRow("zeros over several pieces") << QByteArray(200000, '\0') << true;
    QTest::newRow("zeros, then another byte") << QByteArray(100, '\0') + "x" << false;
    QTest::newRow("another byte") << QByteArray("x") << false;
}

// gzip passes over zero bytes after the last member (loggers that pad the
// file to a block write them); anything else there is damage.
void TestCapture::gzipEnding()
{
    QFETCH(QByteArray, tail);
    QFETCH(bool, read);
    const QByteArray text = readAll(fixture(QStringLiteral("bus.log")));
    const Read plain = readText(text);
    for (int member : {1 << 30, 500}) {
        const Read r = readText(gzipped(text, member) + tail);
        QCOMPARE(r.result, read ? CaptureReader::Result::Done : CaptureReader::Result::ReadError);
        if (read)
            QCOMPARE(r.frames, plain.frames);
    }
}

void TestCapture::scanRefused_data()
{
    QTest::addColumn<QByteArray>("content"); // empty name: no file at all
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing file") << QByteArray() << QStringList{"missing"} << 1 << "Cannot open the capture file";
    QTest::newRow("empty file") << QByteArray("") << QStringList{} << 1 << "is in no known format";
    QTest::newRow("unknown format") << QByteArray("<xml/>\n") << QStringList{} << 1 << "is in no known format";
    QTest::newRow("no file named") << QByteArray() << QStringList{"-"} << 2 << "--scan takes one capture file.";
    QTest::newRow("two files") << QByteArray("") << QStringList{"other"} << 2 << "--scan takes one capture file.";
}

void TestCapture::scanRefused()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, extra);
    QFETCH(int, code);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("capture.log"));
    QStringList args{"--scan"};
    if (extra == QStringList{"missing"}) {
        args << path;
    } else if (extra == QStringList{"-"}) {
        // nothing more
    } else {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        args << path << extra;
    }
    const Result r = ProgramRun::configurator(args);
    QCOMPARE(r.code, code);
    QVERIFY(r.outBytes.isEmpty());
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    if (code == 2)
        QVERIFY(r.err.contains(QStringLiteral("--scan <capture-file>")));
}

QTEST_GUILESS_MAIN(TestCapture)
#include "tst_capture.moc"
