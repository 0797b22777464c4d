// The capture reader on several threads gives what it gives on one: the
// same frames in the same order, the same counts, line numbers and buses,
// whatever falls on a chunk boundary.
#include "CaptureReader.h"
#include "CaptureFiles.h"
#include "CaptureReading.h"
#include "CaptureSource.h"
#include "FileContent.h"
#include "TrickleDevice.h"

#include <QBuffer>
#include <QDir>
#include <QTest>

using namespace Capture;

namespace {

QByteArray readBytes(const QByteArray &bytes, int jobs, int chunk, bool all = false)
{
    QBuffer buf;
    buf.setData(bytes);
    buf.open(QIODevice::ReadOnly);
    return captureReading(&buf, jobs, chunk, all);
}

// The same from a file, which the workers read at offsets themselves.
QByteArray readFile(const QByteArray &bytes, int jobs, int chunk, bool all = false)
{
    CaptureSource source(bytes, true);
    if (!source.device())
        return "cannot put the bytes in a temporary file";
    return captureReading(source.device(), jobs, chunk, all);
}

// Compares with the one-thread reading, line by line for a readable failure.
bool sameAsOneThread(const QByteArray &bytes, int jobs, int chunk, bool all, QByteArray *why)
{
    const QByteArray one = readBytes(bytes, 1, chunk, all);
    QByteArray many = readBytes(bytes, jobs, chunk, all);
    if (one == many) {
        many = readFile(bytes, jobs, chunk, all);
        if (one == many)
            return true;
        *why = "(from a file) ";
    }
    const QList<QByteArray> a = one.split('\n'), b = many.split('\n');
    for (int i = 0; i < qMax(a.size(), b.size()); ++i)
        if (a.value(i) != b.value(i)) {
            *why += "chunk " + QByteArray::number(chunk) + " jobs " + QByteArray::number(jobs) + ", line "
                + QByteArray::number(i + 1) + ": one thread \"" + a.value(i) + "\", " + QByteArray::number(jobs)
                + " threads \"" + b.value(i) + '"';
            break;
        }
    return false;
}

QByteArray candump(int64_t us, const char *bus, const char *idAndData)
{
    return "(" + QByteArray::number(qlonglong(1700000000 + us / 1000000)) + '.'
        + QByteArray::number(qlonglong(us % 1000000)).rightJustified(6, '0') + ") " + bus + ' ' + idAndData + '\n';
}

// A candump log whose lines hold what crosses chunks badly: a BAM and an
// RTS/CTS transfer, bus switches, a time going back, unreadable, blank,
// overlong and CRLF lines, CAN FD, error and 11-bit frames.
QByteArray trickyLog()
{
    QByteArray t;
    int64_t us = 0;
    const char *buses[] = {"can0", "can1", "vcan12"};
    for (int round = 0; round < 3; ++round) {
        const char *bus = buses[round];
        t += candump(us += 1000, bus, "18ECFF00#20110003FFCAFE00"); // BAM announce
        t += candump(us += 50, bus, "18EBFF00#0101020304050607");
        t += candump(us += 50, "can1", "0CF00400#F07D7D000000F07D"); // another bus in between
        t += candump(us += 50, bus, "18EBFF00#0208090A0B0C0D0E");
        t += "this is no frame\n";
        t += candump(us += 50, bus, "18EBFF00#030F1011FFFFFFFF");
        t += candump(us -= 400, bus, "18FEF100#FFFF0000FFFFFFFF"); // back in time
        t += "\r\n   \n";
        t += candump(us += 2000, bus, "18EC0017#10140003FFCAFE00").replace("\n", "\r\n"); // RTS
        t += candump(us += 10, bus, "18EC1700#110301FFFFCAFE00"); // CTS
        t += candump(us += 10, bus, "18EB0017#0101020304050607");
        t += QByteArray(CaptureReader::kMaxLineLength + 3, 'x') + '\n';
        t += candump(us += 10, bus, "18EB0017#0208090A0B0C0D0E");
        t += candump(us += 10, bus, "18EB0017#030F101112131415");
        t += candump(us += 10, bus, "18EC1700#13140003FFCAFE00"); // end of message
        t += candump(us += 10, bus, "123#0102");
        t += candump(us += 10, bus, "18FEF100##1010203040506070809");
        t += candump(us += 10, bus, "18FEF100#R");
        t += candump(us += 10, bus, "200000FF#0000000000000000");
        t += "(1700000099.000000) can0 18FEF1\n"; // cut short
    }
    t += candump(us += 10, "can0", "18FEF100#01"); // no line end at the end
    t.chop(1);
    return t;
}

// candump's text with short times: the first 64 frames decide whether
// they count from the start or from the previous frame.
QByteArray shortTimesText(bool deltas)
{
    QByteArray t;
    for (int i = 0; i < 90; ++i) {
        const int64_t us = deltas ? 1000 + (i % 3) * 7 : 1000 * i;
        t += " (" + QByteArray::number(qlonglong(us / 1000000)) + '.'
            + QByteArray::number(qlonglong(us % 1000000)).rightJustified(6, '0') + ")  can" + QByteArray::number(i % 2)
            + "  18FEF1" + QByteArray::number(i % 10).rightJustified(2, '0') + "   [2]  01 02\n";
        if (i % 17 == 0)
            t += "\t\terror-class = explanation\n";
        if (i % 23 == 0)
            t += " (x)  can0  bad\n";
    }
    return t;
}

// More buses than one file may name.
QByteArray manyBuses()
{
    QByteArray t;
    for (int i = 0; i < CaptureReader::kMaxChannels + 20; ++i)
        t += candump(i * 100, ("b" + QByteArray::number(i)).constData(), "18FEF100#01");
    t += candump(99999, "b3", "18FEF100#02");
    return t;
}

// TRC 2.1 whose columns change half way.
QByteArray trcWithHeaders()
{
    QByteArray t = ";$FILEVERSION=2.1\n;$COLUMNS=N,O,T,B,I,d,R,L,D\n";
    for (int i = 1; i <= 40; ++i)
        t += QByteArray::number(i).rightJustified(7) + ' ' + QByteArray::number(i * 10) + ".000 DT 1 18FEF100 Rx - 2 01 02\n";
    t += ";$COLUMNS=N,O,T,I,d,l,D\n";
    for (int i = 41; i <= 80; ++i)
        t += QByteArray::number(i).rightJustified(7) + ' ' + QByteArray::number(i * 10) + ".000 DT 18FEF100 Rx 2 01 02\n";
    return t;
}

QByteArray trc1()
{
    QByteArray t = ";$FILEVERSION=1.1\n;\n";
    for (int i = 1; i <= 60; ++i)
        t += QByteArray::number(i).rightJustified(6) + ")  " + QByteArray::number(i * 10) + ".0  Rx  18FEF1"
            + QByteArray::number(i % 7).rightJustified(2, '0') + "  2  01 02\n";
    return t;
}

// ASC: frames on two channels, comments, unreadable lines, and then a
// switch to decimal identifiers or to relative times half way.
QByteArray asc(const char *switchTo)
{
    QByteArray t = "date Tue Nov 14 10:13:20.000 pm 2023\nbase hex  timestamps absolute\n"
                   "internal events logged\nBegin Triggerblock Tue Nov 14 10:13:20.000 pm 2023\n";
    for (int i = 0; i < 60; ++i) {
        if (i == 30)
            t += QByteArray(switchTo) + '\n';
        const bool dec = i >= 30 && QByteArray(switchTo).contains("dec");
        t += "   " + QByteArray::number(i * 0.01 + (i % 9 == 4 ? -0.5 : 0.0), 'f', 6) + ' '
            + QByteArray::number(1 + i % 2) + "  " + (dec ? QByteArray("419361024") : QByteArray("18FEF100")) + "x  Rx   d 2 "
            + (dec ? "1 2" : "0A 0B") + '\n';
        if (i % 11 == 3)
            t += "// a comment\n";
        if (i % 13 == 5)
            t += "   0.5 1 bad line\n";
        if (i % 17 == 7)
            t += "   0.010000 CANFD   1 Rx    CF00400x 0 0 8  8 F0 7D 7D 00 00 00 F0 7D   130000  130 0 5a3c 0 0 0 0\n";
    }
    return t + "End TriggerBlock\n";
}

} // namespace

class TestCaptureParallel : public QObject
{
    Q_OBJECT
private slots:
    void generated_data();
    void generated();
    void files();
    void pipe();
    void longestLine();
    void stop_data();
    void stop();
};

void TestCaptureParallel::generated_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("candump log") << trickyLog();
    QTest::newRow("candump text, deltas") << shortTimesText(true);
    QTest::newRow("candump text, since the start") << shortTimesText(false);
    QTest::newRow("more buses than kept") << manyBuses();
    QTest::newRow("TRC 2.1, columns changed") << trcWithHeaders();
    QTest::newRow("TRC 1.1") << trc1();
    QTest::newRow("ASC, base switched to decimal") << asc("base dec  timestamps absolute");
    QTest::newRow("ASC, times switched to relative") << asc("BASE hex  timestamps relative");
    QTest::newRow("ASC, no switch") << asc("// nothing");
    QTest::newRow("format after unknown lines") << QByteArray("junk\nmore junk\n") + trickyLog();
}

// Every chunk size up to a few lines puts each line end both on a chunk's
// end and inside one.
void TestCaptureParallel::generated()
{
    QFETCH(QByteArray, text);
    QByteArray why;
    for (int chunk = 1; chunk <= 160; ++chunk)
        for (bool all : {false, true})
            QVERIFY2(sameAsOneThread(text, 3, chunk, all, &why), why.constData());
    for (int chunk : {4095, 4096, 4097, 4100, 5000, CaptureReader::kDefaultChunk})
        QVERIFY2(sameAsOneThread(text, 4, chunk, false, &why), why.constData());
    // The small chunks change nothing either: one thread as it reads by default.
    QCOMPARE(readBytes(text, 4, 37), readBytes(text, 1, CaptureReader::kDefaultChunk));
}

void TestCaptureParallel::files()
{
    const QStringList list = captureTestFiles();
    QVERIFY(list.size() > 20);
    QByteArray why;
    for (const QString &path : list) {
        const QByteArray bytes = readAll(path);
        for (int chunk : {1, 13, 100, 1000, CaptureReader::kDefaultChunk})
            QVERIFY2(sameAsOneThread(bytes, 4, chunk, false, &why), qPrintable(path + QLatin1String(": ") + QString::fromUtf8(why)));
        QVERIFY2(sameAsOneThread(bytes, 2, 64, true, &why), qPrintable(path + QLatin1String(": ") + QString::fromUtf8(why)));
    }
}

// A pipe hands over a few bytes at a time: many chunks without a line end.
void TestCaptureParallel::pipe()
{
    const QByteArray text = trickyLog();
    const QByteArray expected = readBytes(text, 1, CaptureReader::kDefaultChunk);
    for (int step : {1, 5, 200}) {
        TrickleDevice p(text, step);
        QCOMPARE(captureReading(&p, 4, 64, false), expected);
    }
}

// A frame on a line of the longest length kept, with a CR before its line
// end: whole when a chunk ends inside it, too long (like any line cut after
// more than the longest length) when one ends between the CR and the LF.
void TestCaptureParallel::longestLine()
{
    QByteArray longest = candump(2000, "can0", "18FEF100#0102");
    longest.chop(1);
    longest += QByteArray(CaptureReader::kMaxLineLength - longest.size(), ' ') + "\r\n";
    const QByteArray text = candump(1000, "can0", "18FEF100#01") + longest + candump(3000, "can1", "18FEF100#03");
    QByteArray why;
    for (int chunk = CaptureReader::kMaxLineLength; chunk < CaptureReader::kMaxLineLength + 100; ++chunk)
        QVERIFY2(sameAsOneThread(text, 3, chunk, false, &why), why.constData());
}

void TestCaptureParallel::stop_data()
{
    QTest::addColumn<bool>("fromFile");
    QTest::newRow("read ahead") << false;
    QTest::newRow("read at offsets") << true;
}

// Stopped from the sink: what was handed on is the start of the whole,
// in order, and the reading ends before the end.
void TestCaptureParallel::stop()
{
    QByteArray text;
    for (int i = 0; i < 100000; ++i)
        text += candump(i * 100, i % 3 ? "can0" : "can1", "0CF00400#F07D7D000000F07D");
    QList<int64_t> whole;
    {
        QBuffer buf(&text);
        buf.open(QIODevice::ReadOnly);
        CaptureReader r(&buf);
        r.setJobs(1);
        r.read([&](const CanFrame &f) { whole << f.timestampUs * 2 + f.channel; });
    }
    QCOMPARE(whole.size(), 100000);
    QFETCH(bool, fromFile);
    CaptureSource source(text, fromFile);
    QVERIFY(source.device());
    CaptureReader reader(source.device());
    reader.setJobs(4);
    reader.setChunkSize(4096);
    QList<int64_t> seen;
    QCOMPARE(reader.read([&](const CanFrame &f) {
        seen << f.timestampUs * 2 + f.channel;
        if (seen.size() == 20000)
            reader.stop();
    }),
             CaptureReader::Result::Stopped);
    QVERIFY(seen.size() >= 20000 && seen.size() < 100000);
    QCOMPARE(seen, whole.mid(0, seen.size()));
    QVERIFY(reader.stats().lines >= 20000 && reader.stats().lines < 100000);
    QVERIFY(reader.bytesDone() < text.size());
}

QTEST_GUILESS_MAIN(TestCaptureParallel)
#include "tst_captureparallel.moc"
