// --dbc and --signals, run as the real program, against hand-checked files.
#include "DbcFile.h"
#include "OutputsFixture.h"
#include "ProgramRun.h"

#include <QDir>
#include <QTemporaryDir>

using namespace OutputsFixture;
using ProgramRun::Result;

namespace {

QString dataDir() { return QStringLiteral(GW_TESTDATA_DIR "/dbc"); }

const QByteArray kSignalsHeader = "direction,row,mnemonic,message,signal,multiplex,spn,byte,bit,bits,byte_order,"
                                  "value_type,factor,offset,minimum,maximum,unit,complete\n";

// The fixture project in a folder of its own, so that a test may change it.
void copyProject(const Project &p)
{
    QDir().mkpath(p.path(QStringLiteral("dbc")));
    const QString from = dataDir() + QStringLiteral("/project");
    for (const QString &n : QDir(from).entryList(QDir::Files))
        p.write(n, readAll(from + QLatin1Char('/') + n));
    for (const QString &n : QDir(from + QStringLiteral("/dbc")).entryList(QDir::Files))
        p.write(QStringLiteral("dbc/") + n, readAll(from + QStringLiteral("/dbc/") + n));
}

} // namespace

class TestDbcCommandLine : public QObject
{
    Q_OBJECT
private slots:
    void messagesGolden_data();
    void messagesGolden();
    void messagesRefused_data();
    void messagesRefused();
    void messagesWithNotes();
    void nonAsciiNames();
    void signalsGolden();
    void signalsWithoutDbcFolder();
    void signalsRefused();
    void usage();
};

void TestDbcCommandLine::messagesGolden_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("identifiers, defaults") << "messages";
    QTest::newRow("no cycle time default") << "nocycle";
    // Everything a tool's J1939 export holds besides messages and signals.
    QTest::newRow("tool export layout") << "toolexport";
    // Long names, extended multiplexing, one identifier for two messages,
    // numbers beyond a double and a signal outside its message.
    QTest::newRow("tool names and limits") << "tools";
}

void TestDbcCommandLine::messagesGolden()
{
    QFETCH(QString, name);
    const Result r = ProgramRun::configurator({"--dbc", dataDir() + QLatin1Char('/') + name + QStringLiteral(".dbc")});
    QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
    QCOMPARE(r.code, 0);
    QCOMPARE(r.outBytes, readAll(dataDir() + QLatin1Char('/') + name + QStringLiteral(".csv")));
}

void TestDbcCommandLine::messagesRefused_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("where");
    QTest::newRow("bad signal") << QByteArray("VERSION \"\"\r\n\r\nBO_ 1 X: 8 N\r\n SG_ A : 0|8@1+ (1,0) [0|1] N\r\n")
                                << "line 4, column 29: expected the unit in quotes";
    QTest::newRow("unclosed comment") << QByteArray("BO_ 1 X: 8 N\nCM_ BO_ 1 \"open\n") << "line 2, column 11:";
    QTest::newRow("Windows-1252 unit, then a fault")
        << QByteArray("BO_ 1 X: 8 N\n SG_ A : 0|8@1+ (1,0) [0|1] \"\xB0" "C\" N\nBO_ 2 Y 8 N\n") << "line 3, column 9:";
    QTest::newRow("identifier of 32 bits") << QByteArray("VERSION \"\"\n\nBO_ 4294967295 X: 8 N\n")
                                           << "line 3, column 5: the message identifier 4294967295 is no CAN identifier";
    QTest::newRow("2^29 without the flag") << QByteArray("BO_ 536870912 X: 8 N\n") << "line 1, column 5:";
}

void TestDbcCommandLine::messagesRefused()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, where);
    QTemporaryDir tmp;
    const QString file = tmp.filePath(QStringLiteral("broken.dbc"));
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(text);
    f.close();
    const Result r = ProgramRun::configurator({"--dbc", file});
    QCOMPARE(r.code, 1);
    QVERIFY(r.outBytes.isEmpty());
    QVERIFY2(r.err.contains(where) && r.err.contains(QStringLiteral("broken.dbc")), qPrintable(r.err));

    const Result missing = ProgramRun::configurator({"--dbc", tmp.filePath(QStringLiteral("missing.dbc"))});
    QCOMPARE(missing.code, 1);
    QVERIFY(missing.outBytes.isEmpty());
    QVERIFY2(missing.err.contains(QStringLiteral("missing.dbc")), qPrintable(missing.err));
}

// What the reader passes over goes to standard error as notes with their
// lines; the list is the one the file gives without those statements.
void TestDbcCommandLine::messagesWithNotes()
{
    const QByteArray plain = "VERSION \"\"\n\nBU_: ECU\nBO_ 2364540158 EEC1: 8 ECU\n"
                             " SG_ EngSpeed : 24|16@1+ (0.125,0) [0|8031.875] \"rpm\" ECU\n";
    const QByteArray noted = "BA_DEF_ BO_ \"Flag\" BOOL;\n" + plain
                             + "BA_ \"SystemMessageLongSymbol\" BO_ 2364540158 \"Electronic Engine Controller 1\";\n";
    QTemporaryDir tmp;
    const QString plainFile = tmp.filePath(QStringLiteral("plain.dbc"));
    const QString notedFile = tmp.filePath(QStringLiteral("noted.dbc"));
    for (const auto &[path, bytes] : {std::pair{plainFile, plain}, std::pair{notedFile, noted}}) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
    }
    const Result expected = ProgramRun::configurator({"--dbc", plainFile});
    QCOMPARE(expected.code, 0);
    QVERIFY(expected.err.isEmpty());
    const Result r = ProgramRun::configurator({"--dbc", notedFile});
    QCOMPARE(r.code, 0);
    QCOMPARE(r.outBytes, expected.outBytes);
    QVERIFY(r.outBytes.contains("\nEEC1,0x0CF004FE,"));
    const QString name = QDir::toNativeSeparators(notedFile);
    const QStringList lines = r.err.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0].trimmed(), name + QStringLiteral(": note: line 1: the attribute definition \"Flag\" has the "
                                                       "unknown type BOOL: passed over"));
    QCOMPARE(lines[1].trimmed(), name + QStringLiteral(": note: line 7: the long name \"Electronic Engine Controller 1\" of "
                                                       "message EEC1 is not a name (letters, digits and _ only): EEC1 is kept"));
}

// Names in letters beyond ASCII read, and print as UTF-8, in both the
// file's encodings.
void TestDbcCommandLine::nonAsciiNames()
{
    QTemporaryDir tmp;
    const QString text = QString::fromUtf8("BU_: Motor\n"
                                           "BO_ 2364539904 K\xC3\xBChlung: 8 Motor\n"
                                           " SG_ \xC3\x96ldruck : 0|8@1+ (1,0) [0|250] \"kPa\" Motor\n");
    const QString expected = QString::fromUtf8("K\xC3\xBChlung,0x0CF00400,1,0xF004,0,0,3,8,,1\n");
    for (const bool cp1252 : {false, true}) {
        const QString file = tmp.filePath(cp1252 ? QStringLiteral("cp1252.dbc") : QStringLiteral("utf8.dbc"));
        QVERIFY(writeAll(file, cp1252 ? text.toLatin1() : text.toUtf8()));
        const Result r = ProgramRun::configurator({"--dbc", file});
        QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
        QCOMPARE(r.code, 0);
        QVERIFY2(r.outBytes.endsWith(expected.toUtf8()), r.outBytes.constData());
    }
    Dbc::File f;
    Dbc::ParseError e;
    QVERIFY(Dbc::parse(text.toUtf8(), &f, &e));
    QCOMPARE(f.messages.size(), 1);
    QCOMPARE(f.messages[0].signalList.size(), 1);
    QCOMPARE(f.messages[0].signalList[0].name, QString::fromUtf8("\xC3\x96ldruck"));
}

void TestDbcCommandLine::signalsGolden()
{
    Project p;
    copyProject(p);
    const Result r = ProgramRun::configurator({"--signals", p.dir});
    QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
    QCOMPARE(r.code, 0);
    QCOMPARE(r.outBytes, readAll(dataDir() + QStringLiteral("/signals.csv")));
    // The documents and the dbc folder are read, never written.
    QCOMPARE(readAll(p.path(QStringLiteral("Receive_Frame.xml"))),
             readAll(dataDir() + QStringLiteral("/project/Receive_Frame.xml")));
    QCOMPARE(QDir(p.path(QStringLiteral("dbc"))).entryList(QDir::Files).size(), 7);
}

void TestDbcCommandLine::signalsWithoutDbcFolder()
{
    Project p;
    copyProject(p);
    QDir(p.path(QStringLiteral("dbc"))).removeRecursively();
    Result r = ProgramRun::configurator({"--signals", p.dir});
    QCOMPARE(r.code, 0);
    QCOMPARE(r.outBytes, kSignalsHeader);
    QVERIFY(r.err.isEmpty());

    QDir().mkpath(p.path(QStringLiteral("dbc")));
    p.write(QStringLiteral("dbc/readme.txt"), QByteArray("not a DBC"));
    r = ProgramRun::configurator({"--signals", p.dir});
    QCOMPARE(r.code, 0);
    QCOMPARE(r.outBytes, kSignalsHeader);

    // An empty project: no documents at all.
    Project empty;
    r = ProgramRun::configurator({"--signals", empty.dir});
    QCOMPARE(r.code, 0);
    QCOMPARE(r.outBytes, kSignalsHeader);
}

void TestDbcCommandLine::signalsRefused()
{
    Project p;
    copyProject(p);
    p.write(QStringLiteral("dbc/z_last.DBC"), QByteArray("BO_ 1 X: 8 N\n\nBO_ 2 Y 8 N\n"));
    Result r = ProgramRun::configurator({"--signals", p.dir});
    QCOMPARE(r.code, 1);
    QVERIFY(r.outBytes.isEmpty());
    QVERIFY2(r.err.contains(QStringLiteral("z_last.DBC: line 3, column 9:")), qPrintable(r.err));

    Project q;
    copyProject(q);
    q.write(QStringLiteral("Send_Frame.xml"), QByteArray("<Receive_Frames><row"));
    r = ProgramRun::configurator({"--signals", q.dir});
    QCOMPARE(r.code, 1);
    QVERIFY(r.outBytes.isEmpty());
    QVERIFY2(r.err.contains(QStringLiteral("Send_Frame.xml")) && r.err.contains(QStringLiteral("column")),
             qPrintable(r.err));

    r = ProgramRun::configurator({"--signals", q.path(QStringLiteral("missing"))});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(QStringLiteral("does not exist")), qPrintable(r.err));
    r = ProgramRun::configurator({"--signals", q.path(QStringLiteral("Send_Frame.xml"))});
    QCOMPARE(r.code, 1);
    QVERIFY2(r.err.contains(QStringLiteral("is not a folder")), qPrintable(r.err));
}

void TestDbcCommandLine::usage()
{
    Result r = ProgramRun::configurator({"--help"});
    QCOMPARE(r.code, 0);
    for (const char *o : {"--dbc <file.dbc>", "--signals <project-folder>"})
        QVERIFY2(r.outBytes.contains(o), r.outBytes.constData());
    for (const QStringList &args : {QStringList{"--dbc"}, QStringList{"--dbc", "a", "b"}, QStringList{"--signals"},
                                    QStringList{"--signals", ""}}) {
        r = ProgramRun::configurator(args);
        QCOMPARE(r.code, 2);
        QVERIFY(r.outBytes.isEmpty());
        QVERIFY2(r.err.contains(QStringLiteral("--dbc <file.dbc>")), qPrintable(r.err));
    }
}

QTEST_GUILESS_MAIN(TestDbcCommandLine)
#include "tst_dbccli.moc"
