// The signal map: which DBC message a frame row takes, which of its signals
// the gateway carries and where they land; the project's copies of DBC files.
#include "OutputsFixture.h"
#include "SignalMap.h"

using namespace OutputsFixture;

namespace {

DbcSource source(const QString &name, const QByteArray &text)
{
    DbcSource s;
    s.fileName = name;
    Dbc::ParseError e;
    if (!Dbc::parse(text, &s.file, &e))
        qWarning("fixture refused: %s", qPrintable(e.text()));
    return s;
}

QByteArray message(uint32_t rawId, const char *name, const QByteArray &signalLines = QByteArray(), int length = 8)
{
    return "BO_ " + QByteArray::number(rawId) + ' ' + name + ": " + QByteArray::number(length) + " E\n" + signalLines;
}

QByteArray sig(const char *name, const char *bits)
{
    return QByteArray(" SG_ ") + name + " : " + bits + " (1,0) [0|0] \"\" G\n";
}

// The map of receive and send rows against the sources, read as the
// command-line mode reads a project.
SignalMap mapOf(const std::vector<XmlElement> &rx, const std::vector<XmlElement> &tx, QVector<DbcSource> sources,
                bool statusBytes = false)
{
    const XmlElement p = parGen(false, statusBytes), r = rows(rx), t = rows(tx);
    ProjectDocuments docs(&p, &r, &t, nullptr);
    DataMap dm;
    QString error;
    if (!BuildDataMap(docs, &dm, &error))
        qWarning("%s", qPrintable(error));
    SignalMap map;
    SignalMapping::buildSignalMap(dm, &r, &t, std::move(sources), &map);
    return map;
}

QStringList lines(const SignalMap &map)
{
    QStringList l = QString::fromUtf8(map.toCsv()).split(QLatin1Char('\n'));
    l.removeFirst(); // header
    l.removeLast();  // after the last LF
    return l;
}

} // namespace

class TestSignalMap : public QObject
{
    Q_OBJECT
private slots:
    void matching_data();
    void matching();
    void transportWindow_data();
    void transportWindow();
    void carriedBits();
    void signalsOutsideMessage();
    void orderAndOffsets();
    void folderOrder();
    void copyIntoProject();
};

void TestSignalMap::matching_data()
{
    QTest::addColumn<int>("dataPage");
    QTest::addColumn<uint>("pgn");
    QTest::addColumn<int>("sa");
    QTest::addColumn<QString>("expected"); // "file:message" or empty
    // first.dbc: EEC1 from 0x00; PDU1 group 0xEF00 from 5 to 0x2A; data page 1 0xFE00.
    // second.dbc: EEC1 from 0x00 and 0x01; 0xEF00 from 7 to 0xFF; a standard id.
    QTest::newRow("exact, first file") << 0 << 0xF004u << 0 << "first.dbc:EEC1_00";
    QTest::newRow("exact in a later file beats a fallback") << 0 << 0xF004u << 1 << "second.dbc:EEC1_01";
    QTest::newRow("no address matches: first by file order") << 0 << 0xF004u << 9 << "first.dbc:EEC1_00";
    QTest::newRow("no address in the row") << 0 << 0xF004u << -1 << "first.dbc:EEC1_00";
    QTest::newRow("PDU1: destination ignored in the row") << 0 << 0xEF33u << 5 << "first.dbc:Prop_5";
    QTest::newRow("PDU1: and in the message") << 0 << 0xEF00u << 7 << "second.dbc:Prop_7";
    QTest::newRow("PDU2: the low byte counts") << 0 << 0xF005u << 0 << "";
    QTest::newRow("data page must match") << 1 << 0xF004u << 0 << "";
    QTest::newRow("data page 1") << 1 << 0xFE00u << 0x17 << "first.dbc:DP1";
    QTest::newRow("standard identifiers are not J1939") << 0 << 0x0000u << 0x64 << "";
}

void TestSignalMap::matching()
{
    QFETCH(int, dataPage);
    QFETCH(uint, pgn);
    QFETCH(int, sa);
    QFETCH(QString, expected);
    const QVector<DbcSource> sources = {
        source("first.dbc", message(0x8CF00400, "EEC1_00") + message(0x98EF2A05, "Prop_5") + message(0x99FE0017, "DP1")),
        source("second.dbc", message(0x8CF00401, "EEC1_01") + message(0x8CF00400, "EEC1_00_again") +
                                 message(0x98EFFF07, "Prop_7") + message(100, "Std"))};
    QString file;
    const Dbc::Message *m = SignalMapping::matchMessage(sources, dataPage, pgn, sa, &file);
    QCOMPARE(m ? file + QLatin1Char(':') + m->name() : QString(), expected);
}

void TestSignalMap::transportWindow_data()
{
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("count");
    QTest::addColumn<QStringList>("expected"); // signal:byte:bit:complete
    // Signals of a 20-byte message: a (bytes 0-1 intel), b (byte 9 motorola),
    // c (bytes 9-10 motorola, start bit in 9), d (bytes 18-19 intel).
    QTest::newRow("whole message") << "1" << "20"
                                   << QStringList{"a:8:4:1", "b:17:7:1", "c:17:3:1", "d:26:4:1"};
    QTest::newRow("window on b and c") << "10" << "2" << QStringList{"b:8:7:1", "c:8:3:1"};
    QTest::newRow("edge inside c, start bit carried") << "10" << "1" << QStringList{"b:8:7:1", "c:8:3:0"};
    QTest::newRow("edge inside c, start bit not carried") << "11" << "5" << QStringList{"c:::0"};
    QTest::newRow("edges inside a and c") << "2" << "9" << QStringList{"a:::0", "b:16:7:1", "c:16:3:0"};
    QTest::newRow("window past the message") << "25" << "4" << QStringList{};
    QTest::newRow("start byte not a number") << "x" << "4" << QStringList{};
}

void TestSignalMap::transportWindow()
{
    QFETCH(QString, start);
    QFETCH(QString, count);
    QFETCH(QStringList, expected);
    const QVector<DbcSource> sources = {source(
        "a.dbc", message(0x98FECA00, "DM1", sig("a", "4|12@1+") + sig("b", "79|8@0+") + sig("c", "75|8@0+") +
                                                  sig("d", "148|12@1-"), 20))};
    // A single frame before, so that the window starts at offset 8.
    const SignalMap map = mapOf({receiveRow("0", "1", "0"), receiveRow("0", "65226", "", "Y", start, count)}, {}, sources);
    QStringList got;
    for (const SignalMapRow &r : map.rows) {
        QCOMPARE(r.row, 2);
        got << QStringLiteral("%1:%2:%3:%4")
                   .arg(r.signal.name, r.byte >= 0 ? QString::number(r.byte) : QString(),
                        r.bit >= 0 ? QString::number(r.bit) : QString(), r.complete ? QStringLiteral("1") : QStringLiteral("0"));
    }
    QCOMPARE(got, expected);
}

void TestSignalMap::carriedBits()
{
    SignalMapRow r;
    r.frameOffset = 100;
    r.firstCarried = 1;
    r.carriedBytes = 2; // message bytes 1 and 2 at 100 and 101
    using Bits = QVector<QPair<int64_t, int>>;

    // Intel from bit 14 over 4 bits: 14, 15 in byte 1, then 16, 17 in byte 2.
    r.signal.byteOrder = Dbc::ByteOrder::Intel;
    r.signal.startBit = 14;
    r.signal.length = 4;
    QCOMPARE(SignalMap::carriedBits(r), (Bits{{100, 6}, {100, 7}, {101, 0}, {101, 1}}));
    // Across the window's end: only what lies in bytes 1 and 2.
    r.signal.startBit = 20;
    r.signal.length = 8;
    QCOMPARE(SignalMap::carriedBits(r), (Bits{{101, 4}, {101, 5}, {101, 6}, {101, 7}}));

    // Motorola, start bit 9 (the most significant) over 4 bits: 9, 8 in byte 1,
    // then 23, 22 in byte 2; least significant first.
    r.signal.byteOrder = Dbc::ByteOrder::Motorola;
    r.signal.startBit = 9;
    r.signal.length = 4;
    QCOMPARE(SignalMap::carriedBits(r), (Bits{{101, 6}, {101, 7}, {100, 0}, {100, 1}}));
    // Starting before the window (byte 0): its top bits are not carried.
    r.signal.startBit = 1;
    r.signal.length = 4;
    QCOMPARE(SignalMap::carriedBits(r), (Bits{{100, 6}, {100, 7}}));
    r.signal.length = 0;
    QVERIFY(SignalMap::carriedBits(r).isEmpty());
}

void TestSignalMap::signalsOutsideMessage()
{
    // About 1 MB: 20,000 signals of 65,535 bits in a message of 8 bytes,
    // beside one that fits. None of the huge ones is carried, so the map
    // holds one row and its bits are those of that signal alone.
    QByteArray text = sig("Fits", "0|8@1+");
    for (int i = 0; i < 20000; ++i)
        text += " SG_ Signal_" + QByteArray::number(i) + " : 0|65535@1+ (1,0) [0|1] \"bits\" Gateway\n";
    QVERIFY(text.size() > 1000 * 1000);
    const QVector<DbcSource> sources = {source("huge.dbc", message(0x98FEF100, "Huge", text) +
                                                               message(0x98FEF200, "Transport", sig("Beyond", "152|16@1+"), 20))};
    const SignalMap map = mapOf({receiveRow("0", "0xFEF1", "0"), receiveRow("0", "0xFEF2", "", "Y", "1", "20")}, {}, sources);
    QCOMPARE(map.rows.size(), 1);
    QCOMPARE(map.rows[0].signal.name, QStringLiteral("Fits"));
    QCOMPARE(SignalMap::carriedBits(map.rows[0]).size(), 8);
    QCOMPARE(lines(map).size(), 1);
}

void TestSignalMap::orderAndOffsets()
{
    const QVector<DbcSource> sources = {source(
        "a.dbc", message(0x8CF00400, "EEC1", sig("speed", "24|16@1+") + sig("mode", "0|4@1+")) +
                     message(0x8C000027, "TSC1", sig("req", "8|16@1+")) +
                     "BA_DEF_ SG_ \"SPN\" INT 0 524287;\nBA_DEF_DEF_ \"SPN\" 0;\nBA_ \"SPN\" SG_ 2364539904 speed 190;\n")};
    // Status bytes after the frames do not move them; inputs, then outputs,
    // each by offset, signals in file order.
    const SignalMap map = mapOf({receiveRow("0", "0xF004", "0"), transportReceive("12"), receiveRow("0", "61444", "0")},
                                {plainSend(), sendRow("3", "0", "0", "39", "0", "req, \"A\"")}, sources, true);
    QCOMPARE(lines(map), (QStringList{
                             "input,1,,EEC1,speed,,190,3,0,16,intel,unsigned,1,0,0,0,,1",
                             "input,1,,EEC1,mode,,,0,0,4,intel,unsigned,1,0,0,0,,1",
                             "input,3,,EEC1,speed,,190,23,0,16,intel,unsigned,1,0,0,0,,1",
                             "input,3,,EEC1,mode,,,20,0,4,intel,unsigned,1,0,0,0,,1",
                             "output,2,\"req, \"\"A\"\"\",TSC1,req,,,9,0,16,intel,unsigned,1,0,0,0,,1",
                         }));
}

void TestSignalMap::folderOrder()
{
    QTemporaryDir tmp;
    const QString dir = tmp.filePath(QStringLiteral("dbc"));
    QVector<DbcSource> sources;
    QString error;
    QVERIFY(SignalMapping::readDbcFolder(dir, &sources, &error)); // no folder: nothing, no fault
    QVERIFY(sources.isEmpty());
    QDir().mkpath(dir);
    QDir().mkpath(dir + QStringLiteral("/folder.dbc"));
    const QByteArray text = message(0x8CF00400, "EEC1");
    for (const char *n : {"b.dbc", "B.dbc", "a.DBC", "A.dbc", "_x.Dbc", "z.dbc.bak", "notes.txt", ".dbc"}) {
        QFile f(dir + QLatin1Char('/') + QLatin1String(n));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // Hidden names are no "*.dbc": the binary companions some systems leave
    // beside copied files, and a hidden file of any content.
    for (const char *n : {"._b.dbc", ".hidden.DBC"}) {
        QFile f(dir + QLatin1Char('/') + QLatin1String(n));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("\0\5\26\7\0\2\0\0Mac OS X        ", 24));
    }
    QVERIFY2(SignalMapping::readDbcFolder(dir, &sources, &error), qPrintable(error));
    QStringList names;
    for (const DbcSource &s : sources)
        names << s.fileName;
    // Byte order of the names: capitals before "_" before small letters.
#ifdef Q_OS_WIN
    // Names that differ only in case are one file there, named as first made.
    QCOMPARE(names, (QStringList{"_x.Dbc", "a.DBC", "b.dbc"}));
#else
    QCOMPARE(names, (QStringList{"A.dbc", "B.dbc", "_x.Dbc", "a.DBC", "b.dbc"}));
#endif
    QCOMPARE(sources.first().file.messages.size(), 1);

    QFile bad(dir + QStringLiteral("/c.dbc"));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write("BO_ 1 X: 8 N\nSG_ 5\n");
    bad.close();
    QVERIFY(!SignalMapping::readDbcFolder(dir, &sources, &error));
    QVERIFY(sources.isEmpty());
    QVERIFY2(error.contains(QStringLiteral("c.dbc: line 2, column 5:")), qPrintable(error));
}

void TestSignalMap::copyIntoProject()
{
    Project p;
    const QString src = p.tmp.filePath(QStringLiteral("Engine.dbc"));
    const QByteArray one = message(0x8CF00400, "EEC1"), two = message(0x8CF00401, "EEC1b");
    QVERIFY(writeAll(src, one));
    QString stored, error;
    QVERIFY2(SignalMapping::copyIntoProject(p.dir, src, &stored, &error), qPrintable(error));
    QCOMPARE(stored, QStringLiteral("Engine.dbc"));
    QCOMPARE(readAll(p.path(QStringLiteral("dbc/Engine.dbc"))), one);

    // Same content again: the copy is reused, nothing new is written.
    QVERIFY(SignalMapping::copyIntoProject(p.dir, src, &stored, &error));
    QCOMPARE(stored, QStringLiteral("Engine.dbc"));
    // Other content of the same name: a new name, then the next one.
    QVERIFY(SignalMapping::copyIntoProject(p.dir, QStringLiteral("Engine.dbc"), two, &stored, &error));
    QCOMPARE(stored, QStringLiteral("Engine-2.dbc"));
    QVERIFY(SignalMapping::copyIntoProject(p.dir, QStringLiteral("x/Engine.dbc"), "third", &stored, &error));
    QCOMPARE(stored, QStringLiteral("Engine-3.dbc"));
    QVERIFY(SignalMapping::copyIntoProject(p.dir, QStringLiteral("Engine.dbc"), two, &stored, &error));
    QCOMPARE(stored, QStringLiteral("Engine-2.dbc"));
    QCOMPARE(readAll(p.path(QStringLiteral("dbc/Engine.dbc"))), one);
    QCOMPARE(readAll(p.path(QStringLiteral("dbc/Engine-2.dbc"))), two);
    // A name without the extension gets it, so the signal map reads the copy.
    QVERIFY(SignalMapping::copyIntoProject(p.dir, QStringLiteral("export"), one, &stored, &error));
    QCOMPARE(stored, QStringLiteral("export.dbc"));
    QCOMPARE(QDir(p.path(QStringLiteral("dbc"))).entryList(QDir::Files),
             (QStringList{"Engine-2.dbc", "Engine-3.dbc", "Engine.dbc", "export.dbc"}));
    // So does a hidden name lose its leading dots.
    QVERIFY(SignalMapping::copyIntoProject(p.dir, QStringLiteral(".Body.dbc"), two, &stored, &error));
    QCOMPARE(stored, QStringLiteral("Body.dbc"));
    QVERIFY(SignalMapping::copyIntoProject(p.dir, QStringLiteral(".dbc"), "x", &stored, &error));
    QCOMPARE(stored, QStringLiteral("dbc.dbc"));


    QVERIFY(!SignalMapping::copyIntoProject(p.dir, p.tmp.filePath(QStringLiteral("missing.dbc")), &stored, &error));
    QVERIFY2(error.contains(QStringLiteral("missing.dbc")), qPrintable(error));
    // A project folder that cannot hold a dbc folder.
    QVERIFY(writeAll(p.tmp.filePath(QStringLiteral("file")), "x"));
    QVERIFY(!SignalMapping::copyIntoProject(p.tmp.filePath(QStringLiteral("file")), src, &stored, &error));
    QVERIFY(!error.isEmpty());
}

QTEST_GUILESS_MAIN(TestSignalMap)
#include "tst_signalmap.moc"
