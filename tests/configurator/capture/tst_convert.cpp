// Captures converted: each format written reads back through our own
// readers as the same frames (time to the microsecond, bus, id, flags,
// data), filters cut the frames down, and what may not be written is not.
// Where python-can is installed, it reads the written files too.
#include "CaptureConvert.h"
#include "CaptureReader.h"
#include "FileContent.h"

#include <QBuffer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace Capture;

namespace {

// Every kind of classic frame on two buses, with absolute times.
const QByteArray kCapture = "(1700000000.000100) can1 18FEF100#0102030405060708\n"
                            "(1700000000.001000) can2 0CF00400#F17D96E02EFFFFFF\n"
                            "(1700000000.002500) can1 18FECA00#\n"
                            "(1700000000.003000) can1 123#11223344\n"
                            "(1700000000.004000) can2 18EA00F9#R3\n"
                            "(1700000000.005000) can1 20000004#0000000000000000\n"
                            "(1700000000.006000) can2 1BFEF100#0102\n"
                            "(1700000001.250000) can1 1CECFF00#20140003FFCAFE00\n"
                            "(1700000001.250001) can1 1CEBFF00#0101020304050607\n"
                            "(1700000002.000000) can2 18FEF121#AABB\n";

// What one reading of a capture gives, flattened to text so that two readings can be compared with
// one QCOMPARE whatever file format each came from. The direction of a frame is not part of a
// line; direction() checks that by itself.
struct Frames {
    CaptureReader::Result result;
    Format format;
    QStringList lines; // "time bus id flags data", bus by its order of first sight
};

// Reads bytes of any format and adds shiftUs to each time, which brings files that count from
// their start second back to the absolute times of kCapture. The bytes go to the reader as they
// are, so gzip data has to be unpacked by the reader itself.
Frames readFrames(const QByteArray &bytes, int64_t shiftUs = 0)
{
    QBuffer buf;
    buf.setData(bytes);
    buf.open(QIODevice::ReadOnly);
    CaptureReader reader(&buf);
    // Without the error frames the lists in roundTrip() would lack the sixth frame of kCapture, so
    // this reading asks for all frames.
    reader.setAllFrames(true);
    Frames out;
    out.result = reader.read([&](const CanFrame &f) {
        QString flags = QString(f.extended ? QStringLiteral("X") : QString()) + (f.remote ? QStringLiteral("R") : QString());
        QString data = f.error ? QStringLiteral("error") : QString();
        // A remote frame carries no data, only the length it asks for, so that length stands in
        // the data's place: 18EA00F9#R3 becomes id 18ea00f9, flags XR, data 3. An error frame has
        // just the word error, as its identifier and bytes are not compared.
        if (!f.error && !f.remote)
            data = QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(f.data), f.dlc).toHex());
        else if (f.remote)
            data = QString::number(f.dlc);
        // The first frame of kCapture starts with 1700000000000100 and ends with "18fef100 X
        // 0102030405060708". Flags and data go in through one arg() call, which fills %4 and %5
        // together.
        out.lines << QStringLiteral("%1 bus%2 %3 %4 %5")
                         .arg(f.timestampUs + shiftUs)
                         .arg(f.channel)
                         .arg(f.error ? QStringLiteral("-") : QString::number(f.id, 16))
                         .arg(f.error ? QString() : flags, data);
    });
    out.format = reader.format();
    return out;
}

// A file that cannot be opened reads as empty bytes, so a missing output shows up as a failed
// comparison in the caller and not as an error of its own.
QByteArray readBack(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Runs convertCapture() and prints its error text when the outcome is not Done, so that a failing
// QCOMPARE in the caller has the reason beside it in the log. Callers that don't need the counts
// may leave out result; a local one is filled then.
ConvertOutcome convert(const QString &in, const QString &out, OutFormat format, bool gzip, const ConvertFilter &filter = {},
                       ConvertResult *result = nullptr)
{
    ConvertResult r;
    QString error;
    const ConvertOutcome o = convertCapture(in, out, format, gzip, filter, result ? result : &r, &error);
    if (o != ConvertOutcome::Done)
        qWarning("%s", qPrintable(error));
    return o;
}

} // namespace

// Qt Test runs each slot once for every row its _data slot adds; csv() has no such slot and runs
// once. Every test works in a temporary folder of its own, so no row sees files of another.
class TestConvert : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void direction_data();
    void direction();
    void csv();
    void filters_data();
    void filters();
    void refused_data();
    void refused();
    void byExtension_data();
    void byExtension();
    void pythonCan_data();
    void pythonCan();
};

void TestConvert::roundTrip_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("gzip");
    QTest::addColumn<QString>("readAs");
    QTest::addColumn<bool>("sinceStart"); // times counted from the start's second (the header holds the date)
    QTest::addColumn<bool>("errorsKept");
    QTest::newRow("candump") << int(OutFormat::Candump) << false << "candump log" << false << true;
    QTest::newRow("candump, gzip") << int(OutFormat::Candump) << true << "candump log" << false << true;
    QTest::newRow("ASC") << int(OutFormat::Asc) << false << "Vector ASC" << true << true;
    QTest::newRow("ASC, gzip") << int(OutFormat::Asc) << true << "Vector ASC" << true << true;
    // TRC is the one format here that loses the error frame, hence errorsKept is false.
    QTest::newRow("TRC 2.1") << int(OutFormat::Trc) << false << "PEAK TRC 2.x" << true << false;
    QTest::newRow("BLF") << int(OutFormat::Blf) << false << "Vector BLF" << true << true;
}

// Written, then read back: the same frames, and written again from what was
// read, the same bytes.
void TestConvert::roundTrip()
{
    QFETCH(int, format);
    QFETCH(bool, gzip);
    QFETCH(QString, readAs);
    QFETCH(bool, sinceStart);
    QFETCH(bool, errorsKept);
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in.log"));
    QVERIFY(writeAll(in, kCapture));
    const QString out = dir.filePath(QStringLiteral("out"));
    ConvertResult result;
    QCOMPARE(convert(in, out, OutFormat(format), gzip, {}, &result), ConvertOutcome::Done);
    // Written and left out must add up to the ten frames of kCapture: 10 and 0, or 9 and 1 where
    // the error frame is dropped.
    QCOMPARE(result.written, int64_t(errorsKept ? 10 : 9));
    QCOMPARE(result.leftOut, int64_t(errorsKept ? 0 : 1));
    const QByteArray written = readBack(out);
    // 1F 8B are the first two bytes of every gzip file. The output name has no extension, so the
    // packing follows from the gzip argument alone.
    if (gzip)
        QVERIFY(written.startsWith("\x1f\x8b"));
    // A format that counts from the start second gives the first frame as 100 us; adding
    // 1700000000 s in microseconds makes it 1700000000000100, as in kCapture.
    const Frames back = readFrames(written, sinceStart ? int64_t(1700000000) * 1000000 : 0);
    QCOMPARE(back.result, CaptureReader::Result::Done);
    QCOMPARE(formatName(back.format), readAs);
    QStringList want = readFrames(kCapture).lines;
    // Index 5 is the error frame, 20000004 in kCapture. Moving or adding frames there means
    // changing this index and the counts above.
    if (!errorsKept)
        want.removeAt(5);
    QCOMPARE(back.lines, want);

    const QString again = dir.filePath(QStringLiteral("again"));
    QCOMPARE(convert(out, again, OutFormat(format), gzip), ConvertOutcome::Done);
    // Absolute times survive the first pass, so the second must give equal bytes, for gzip the
    // packed bytes too. With times since the start, the second conversion gets its input from a
    // file that reads back with small times, so only the frames are compared, both sides without a
    // shift.
    if (!sinceStart)
        QCOMPARE(readBack(again), written);
    else
        QCOMPARE(readFrames(readBack(again)).lines, readFrames(written).lines);
}

// Sent and received, where the input tells: kept by every format that has
// a place for it (candump's flag, ASC's and TRC's Rx/Tx, BLF's flag, CSV's T).
void TestConvert::direction_data()
{
    QTest::addColumn<int>("format");
    QTest::newRow("candump") << int(OutFormat::Candump);
    QTest::newRow("ASC") << int(OutFormat::Asc);
    QTest::newRow("TRC") << int(OutFormat::Trc);
    QTest::newRow("BLF") << int(OutFormat::Blf);
}

void TestConvert::direction()
{
    QFETCH(int, format);
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in.log"));
    // The trailing T marks a sent frame and R a received one; the reader gives them as direction 1
    // and 0.
    QVERIFY(writeAll(in, "(1700000000.000100) can1 18FEF100#0102 T\n(1700000000.000200) can1 18FEF200#03 R\n"));
    const QString out = dir.filePath(QStringLiteral("out"));
    QCOMPARE(convert(in, out, OutFormat(format), false), ConvertOutcome::Done);
    QBuffer buf;
    const QByteArray bytes = readBack(out);
    buf.setData(bytes);
    buf.open(QIODevice::ReadOnly);
    CaptureReader reader(&buf);
    QList<int> dirs;
    QCOMPARE(reader.read([&](const CanFrame &f) { dirs << f.direction; }), CaptureReader::Result::Done);
    QCOMPARE(dirs, (QList<int>{1, 0}));
    const QString csv = dir.filePath(QStringLiteral("out.csv"));
    // The CSV is made from the converted file, not from in.log, so the direction has passed
    // through the format under test before it gets here.
    QCOMPARE(convert(out, csv, OutFormat::Csv, false), ConvertOutcome::Done);
    // A sent frame adds T to the flags, a received one adds nothing. The match starts at the comma
    // before the identifier, which leaves time and bus name out of the check.
    QVERIFY(readBack(csv).contains(",18FEF100,XT,2,0102\n"));
    QVERIFY(readBack(csv).contains(",18FEF200,X,1,03\n"));
}

void TestConvert::csv()
{
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in.log"));
    QVERIFY(writeAll(in, kCapture));
    const QString out = dir.filePath(QStringLiteral("out.csv"));
    QCOMPARE(convert(in, out, OutFormat::Csv, false), ConvertOutcome::Done);
    const QList<QByteArray> lines = readBack(out).split('\n');
    QCOMPARE(lines.value(0), QByteArray("time_s,bus,id,flags,length,data"));
    QCOMPARE(lines.value(1), QByteArray("1700000000.000100,can1,18FEF100,X,8,0102030405060708"));
    // A frame without data still has its last comma, so each row keeps six fields.
    QCOMPARE(lines.value(3), QByteArray("1700000000.002500,can1,18FECA00,X,0,"));
    // An 11-bit identifier is written with three digits and without the X flag; extended ones have
    // eight digits.
    QCOMPARE(lines.value(4), QByteArray("1700000000.003000,can1,123,,4,11223344"));
    QCOMPARE(lines.value(5), QByteArray("1700000000.004000,can2,18EA00F9,XR,3,"));
    // In 20000004 the bit 0x20000000 marks an error frame. It becomes the E flag and is gone from
    // the identifier, leaving 00000004; the length stays 8 but the data field is empty.
    QCOMPARE(lines.value(6), QByteArray("1700000000.005000,can1,00000004,XE,8,"));
    QCOMPARE(lines.size(), 12); // ten frames, the header, the last line end
}

// An empty text or a negative time means that this filter is not set. Where several are set, a
// frame has to pass them all.
void TestConvert::filters_data()
{
    QTest::addColumn<QString>("channel");
    QTest::addColumn<QString>("pgns");
    QTest::addColumn<QString>("sources");
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::addColumn<QList<int>>("kept"); // frames of kCapture, from 0
    QTest::newRow("one bus") << "can2" << "" << "" << -1.0 << -1.0 << QList<int>{1, 4, 6, 9};
    // 61444 is 0xF004, the PGN of 0CF00400. Frame 6, 1BFEF100, is not kept although it contains
    // FEF1, because its data page bits are set.
    QTest::newRow("PGN, hexadecimal and decimal") << "" << "0xFEF1,61444" << "" << -1.0 << -1.0 << QList<int>{0, 1, 9};
    // In 1CECFF00 the PF byte EC is below F0, so the FF after it is a destination address and not
    // part of the PGN.
    QTest::newRow("a PDU1 PGN takes every destination") << "" << "0xEC00" << "" << -1.0 << -1.0 << QList<int>{7};
    // 1BFEF100 has both page bits set, which puts 0x30000 on top of 0xFEF1.
    QTest::newRow("a PGN with its data page bits") << "" << "0x3FEF1" << "" << -1.0 << -1.0 << QList<int>{6};
    // The source is the lowest identifier byte. Frame 4 falls out with F9, and so do the 11-bit
    // frame 3 and the error frame 5.
    QTest::newRow("source") << "" << "" << "0x21,0" << -1.0 << -1.0 << QList<int>{0, 1, 2, 6, 7, 8, 9};
    QTest::newRow("PGN and source") << "" << "0xFEF1" << "33" << -1.0 << -1.0 << QList<int>{9};
    // Seconds since the first frame (at .000100).
    QTest::newRow("from, to: both ends kept") << "" << "" << "" << 0.0029 << 1.2499 << QList<int>{3, 4, 5, 6, 7};
    // Frame 9 is late enough but on can2, so only the two can1 frames after one second remain.
    QTest::newRow("bus and time") << "can1" << "" << "" << 1.0 << -1.0 << QList<int>{7, 8};
}

void TestConvert::filters()
{
    QFETCH(QString, channel);
    QFETCH(QString, pgns);
    QFETCH(QString, sources);
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(QList<int>, kept);
    ConvertFilter f;
    f.channel = channel;
    QString why;
    if (!pgns.isEmpty())
        QVERIFY2(f.setPgns(pgns, &why), qPrintable(why));
    if (!sources.isEmpty())
        QVERIFY2(f.setSources(sources, &why), qPrintable(why));
    // The row's -1.0 leaves the limit switched off; the value is still stored in fromS, but
    // hasFrom says whether it counts.
    f.hasFrom = from >= 0;
    f.fromS = from;
    f.hasTo = to >= 0;
    f.toS = to;
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in.log"));
    QVERIFY(writeAll(in, kCapture));
    const QString out = dir.filePath(QStringLiteral("out.log"));
    QCOMPARE(convert(in, out, OutFormat::Candump, false, f), ConvertOutcome::Done);
    const QList<QByteArray> all = kCapture.split('\n');
    QByteArray want;
    for (int i : kept)
        want += all[i] + '\n';
    // The kept lines are compared byte for byte with the input, so the candump writer must
    // reproduce bus names, upper-case hex digits and six decimals exactly, in the input's order.
    QCOMPARE(readBack(out), want);
}

void TestConvert::refused_data()
{
    QTest::addColumn<QString>("name"); // "<in>": the input itself
    QTest::addColumn<bool>("link");
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("gzip");
    QTest::newRow("the input") << "<in>" << false << int(OutFormat::Candump) << false;
    QTest::newRow("a project document") << "Receive_Frame.xml" << false << int(OutFormat::Csv) << false;
    QTest::newRow("the image") << "bank.bin" << false << int(OutFormat::Blf) << false;
    QTest::newRow("a link") << "link.log" << true << int(OutFormat::Candump) << false;
    QTest::newRow("a folder") << "sub" << false << int(OutFormat::Candump) << false;
    // Here the name is acceptable and the pairing of format and packing is what gets refused.
    QTest::newRow("BLF in gzip") << "out.blf.gz" << false << int(OutFormat::Blf) << true;
}

// Nothing is written, and what stood there stays.
void TestConvert::refused()
{
    QFETCH(QString, name);
    QFETCH(bool, link);
    QFETCH(int, format);
    QFETCH(bool, gzip);
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in.log"));
    QVERIFY(writeAll(in, kCapture));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    const QString target = dir.filePath(QStringLiteral("target.txt"));
    QVERIFY(writeAll(target, "keep"));
    const QString out = name == QLatin1String("<in>") ? in : dir.filePath(name);
    if (link) {
#ifdef Q_OS_WIN
        QSKIP("a link made by Qt on Windows is a shortcut file, not a link of the file system");
#endif
        QVERIFY(QFile::link(target, out));
    }
    ConvertResult r;
    QString error;
    // Called directly and not through convert(), since the error text itself is checked next.
    QCOMPARE(convertCapture(in, out, OutFormat(format), gzip, {}, &r, &error), ConvertOutcome::CannotWrite);
    QVERIFY2(error.startsWith(QStringLiteral("Not written: ")), qPrintable(error));
    // For the link row this is the real check: writing through the link would have replaced the
    // target's content.
    QCOMPARE(readBack(target), QByteArray("keep"));
    QCOMPARE(readBack(in), kCapture);
    // The input, the link and the folder were there before the call, so only for the other names
    // does a file at this path mean that something was written.
    if (name != QLatin1String("<in>") && !link && name != QLatin1String("sub"))
        QVERIFY(!QFile::exists(out));
}

void TestConvert::byExtension_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("known");
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("gzip");
    QTest::newRow(".log") << "a.log" << true << int(OutFormat::Candump) << false;
    QTest::newRow(".ASC") << "a.ASC" << true << int(OutFormat::Asc) << false;
    QTest::newRow(".trc.gz") << "a.trc.gz" << true << int(OutFormat::Trc) << true;
    // The dot in the folder name must not be taken for the start of an extension.
    QTest::newRow(".csv") << "dir.x/a.csv" << true << int(OutFormat::Csv) << false;
    QTest::newRow(".blf") << "a.blf" << true << int(OutFormat::Blf) << false;
    // For names that are not known the last two columns are mere fillers; byExtension() does not
    // compare them.
    QTest::newRow(".txt") << "a.txt" << false << 0 << false;
    QTest::newRow("no extension") << "a" << false << 0 << false;
}

void TestConvert::byExtension()
{
    QFETCH(QString, name);
    QFETCH(bool, known);
    QFETCH(int, format);
    QFETCH(bool, gzip);
    OutFormat f = OutFormat::Candump;
    bool gz = false;
    QCOMPARE(outFormatOfPath(name, &f, &gz), known);
    if (known) {
        QCOMPARE(int(f), format);
        QCOMPARE(gz, gzip);
    }
}

void TestConvert::pythonCan_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("reader");
    QTest::newRow("candump") << int(OutFormat::Candump) << "CanutilsLogReader";
    QTest::newRow("ASC") << int(OutFormat::Asc) << "ASCReader";
    QTest::newRow("TRC") << int(OutFormat::Trc) << "TRCReader";
    QTest::newRow("BLF") << int(OutFormat::Blf) << "BLFReader";
}

// python-can's readers take the files as they are written: every frame,
// the same identifiers.
void TestConvert::pythonCan()
{
    QFETCH(int, format);
    QFETCH(QString, reader);
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    QProcess probe;
    if (!python.isEmpty()) {
        probe.start(python, {"-c", "import can"});
        probe.waitForFinished(60000);
    }
    // The empty path has to be tested first: a QProcess that was never started reports a normal
    // exit with code 0, which would look like a successful import.
    if (python.isEmpty() || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        QSKIP("python-can is not installed");
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("in.log"));
    QVERIFY(writeAll(in, kCapture));
    const QString out = dir.filePath(QStringLiteral("out"));
    QCOMPARE(convert(in, out, OutFormat(format), false), ConvertOutcome::Done);
    QProcess p;
    // Only %1 is replaced, by the reader class; arg() leaves Python's own %x and %d alone because
    // no digit follows the percent sign. The file path goes in as sys.argv[1], so it needs no
    // quoting inside the script.
    p.start(python, {"-c",
                     QStringLiteral("import can,sys\n"
                                    "for m in can.%1(sys.argv[1]):\n"
                                    "    print('E' if m.is_error_frame else '%x %d %d' % (m.arbitration_id, m.is_remote_frame, m.dlc))\n")
                         .arg(reader),
                     out});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);
    const QStringList got = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // One entry per frame of kCapture in its order: identifier in hex, 1 for a remote frame, and
    // the length. The remote frame therefore reads "18ea00f9 1 3".
    QStringList want{"18fef100 0 8", "cf00400 0 8", "18feca00 0 0", "123 0 4", "18ea00f9 1 3", "E",
                     "1bfef100 0 2", "1cecff00 0 8", "1cebff00 0 8", "18fef121 0 2"};
    if (format == int(OutFormat::Trc))
        want.removeAll(QStringLiteral("E"));
    QCOMPARE(got, want);
}

// No test needs a GUI, so the main function sets up just a core application and runs without a
// display.
QTEST_GUILESS_MAIN(TestConvert)
#include "tst_convert.moc"
