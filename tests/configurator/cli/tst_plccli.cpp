// --plc: the three formats written whole, the refusals and their exit
// codes, an existing file left alone when nothing is written.
#include "CommandLineMode.h"
#include "PlcFixture.h"
#include "PlcExport.h"
#include "ProjectSize.h"

#include <QtTest>

using namespace OutputsFixture;

class TestPlcCli : public QObject
{
    Q_OBJECT
private slots:
    void commandLine_data();
    void commandLine();
    void refusesProjectDocuments_data();
    void refusesProjectDocuments();
    void nonAsciiSignalName_data();
    void nonAsciiSignalName();
};

void TestPlcCli::commandLine_data()
{
    QTest::addColumn<QStringList>("args"); // {project} and {out} stand for the folder and the file
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("written");
    QTest::addColumn<QString>("message");
    const QString pr = QStringLiteral("{project}"), out = QStringLiteral("{out}");
    QTest::newRow("scl") << QStringList{"--plc", "scl", pr, out} << 0 << true << QString();
    QTest::newRow("st") << QStringList{"--plc", "st", pr, out} << 0 << true << QString();
    QTest::newRow("plcopen") << QStringList{"--plc", "plcopen", pr, out} << 0 << true << QString();
    QTest::newRow("unknown format") << QStringList{"--plc", "awl", pr, out} << 2 << false << "Unknown PLC format \"awl\"";
    QTest::newRow("too few") << QStringList{"--plc", "st", pr} << 2 << false << "Wrong number of arguments for --plc.";
    QTest::newRow("too many") << QStringList{"--plc", "st", pr, out, out} << 2 << false << "Wrong number of arguments for --plc.";
    QTest::newRow("no project") << QStringList{"--plc", "st", "{missing}", out} << 1 << false << "does not exist";
    QTest::newRow("too big") << QStringList{"--plc", "st", "{big}", out} << 1 << false << ProjectSizeText::moduleTooLong();
}

void TestPlcCli::commandLine()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(bool, written);
    QFETCH(QString, message);
    Project p, big;
    PlcFixture::fillProject(p, false);
    big.parGen(true, false);
    big.receive({transportReceive(QStringLiteral("100"))});
    const QString outFile = p.tmp.path() + QStringLiteral("/out.txt");
    // A file already there stays as it was when nothing is written.
    {
        QFile f(outFile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("before");
    }
    for (QString &a : args)
        a.replace(QLatin1String("{project}"), p.dir)
            .replace(QLatin1String("{big}"), big.dir)
            .replace(QLatin1String("{missing}"), p.tmp.path() + QStringLiteral("/none"))
            .replace(QLatin1String("{out}"), outFile);
    qputenv("SOURCE_DATE_EPOCH", "1768435200"); // 2026-01-15
    QString out, err;
    const int got = CommandLineMode::run(args, &out, &err);
    qunsetenv("SOURCE_DATE_EPOCH");
    QCOMPARE(got, code);
    if (!message.isEmpty())
        QVERIFY2(err.contains(message), qPrintable(err));
    const QByteArray file = readAll(outFile);
    if (!written) {
        QCOMPARE(file, QByteArray("before"));
        return;
    }
    QVERIFY(err.isEmpty());
    QVERIFY(out.startsWith(QLatin1String("PLC file written to")));
    Plc::Format fmt;
    QVERIFY(Plc::formatFromName(args.at(1), &fmt));
    Plc::Options o;
    o.projectName = QStringLiteral("Proj");
    o.date = QDate(2026, 1, 15);
    o.programVersion = Plc::programVersion();
    ProjectDocuments docs(p.ws);
    Plc::Model model;
    QString error;
    QVERIFY(Plc::buildModel(docs, p.dir, o, &model, &error));
    QCOMPARE(file, Plc::write(model, fmt));
    QVERIFY(file.contains("Date: 2026-01-15"));
    QVERIFY(file.contains(("Program: Marvold_V19392Uvova " + Plc::programVersion()).toUtf8()));
}

void TestPlcCli::refusesProjectDocuments_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("document");
    QTest::addColumn<QString>("what");
    for (const char *mode : {"--plc", "--gsd"}) {
        const auto row = [&](const char *doc, const char *what) {
            QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(mode), QLatin1String(doc))))
                << QString::fromLatin1(mode) << QString::fromLatin1(doc) << QString::fromLatin1(what);
        };
        row("pargen.xml", "communication settings");
        row("Receive_Frame.xml", "receive frames");
        row("Send_Frame.xml", "send frames");
        row("TimerDef.xml", "send timers");
        row("bin/bank.bin", "configuration image");
        row("dbc/gateway.dbc", "DBC file of the project");
    }
}

// An output that is one of the project's documents is refused with what
// it is, and the document is left byte for byte.
void TestPlcCli::refusesProjectDocuments()
{
    QFETCH(QString, mode);
    QFETCH(QString, document);
    QFETCH(QString, what);
    Project p;
    PlcFixture::fillProject(p, false);
    p.write(QStringLiteral("TimerDef.xml"), timers({QStringLiteral("100")}));
    p.write(QStringLiteral("bin/bank.bin"), QByteArray("image"));
    const QByteArray before = readAll(p.path(document));
    QVERIFY(!before.isEmpty());
    QStringList args{mode};
    if (mode == QLatin1String("--plc"))
        args << QStringLiteral("plcopen");
    args << p.dir << p.path(document);
    QString out, err;
    QCOMPARE(CommandLineMode::run(args, &out, &err), 1);
    QVERIFY2(err.contains(what) && err.contains(QDir::toNativeSeparators(document)), qPrintable(err));
    QVERIFY(out.isEmpty());
    QCOMPARE(readAll(p.path(document)), before);
}

QTEST_GUILESS_MAIN(TestPlcCli)
#include "tst_plccli.moc"

void TestPlcCli::nonAsciiSignalName_data()
{
    QTest::addColumn<QString>("format");
    QTest::newRow("st") << QStringLiteral("st");
    QTest::newRow("scl") << QStringLiteral("scl");
    QTest::newRow("plcopen") << QStringLiteral("plcopen");
}

// A DBC name in the user's own letters was refused by the reader, so --plc
// failed on a project that --check passed. The code's names must still be
// ASCII: only comments keep the DBC's own spelling.
void TestPlcCli::nonAsciiSignalName()
{
    QFETCH(QString, format);
    Project p;
    PlcFixture::fillProject(p, false);
    QByteArray dbc = readAll(p.path(QStringLiteral("dbc/gateway.dbc")));
    QVERIFY(dbc.contains(" EngineSpeed "));
    dbc.replace(" EngineSpeed ", " \xC3\x96ldruck ");
    p.write(QStringLiteral("dbc/gateway.dbc"), dbc);
    const QString outFile = p.tmp.path() + QStringLiteral("/out.txt");
    QString out, err;
    QCOMPARE(CommandLineMode::run({QStringLiteral("--check"), p.dir}, &out, &err), 0);
    QCOMPARE(CommandLineMode::run({QStringLiteral("--plc"), format, p.dir, outFile}, &out, &err), 0);
    QVERIFY2(err.isEmpty(), qPrintable(err));
    QString text = QString::fromUtf8(readAll(outFile));
    QVERIFY(text.contains(QString::fromUtf8("DBC name &quot;\xC3\x96ldruck&quot;")) ||
            text.contains(QString::fromUtf8("DBC name \"\xC3\x96ldruck\"")));
    // What is left without comments and XML text is code and names.
    text.remove(QRegularExpression(QStringLiteral("\\(\\*.*?\\*\\)"), QRegularExpression::DotMatchesEverythingOption));
    text.remove(QRegularExpression(QStringLiteral("<xhtml:p>.*?</xhtml:p>"), QRegularExpression::DotMatchesEverythingOption));
    QVERIFY(text.contains(QLatin1String("Oldruck")));
    for (const QChar c : std::as_const(text))
        QVERIFY2(c.unicode() < 0x80, qPrintable(QStringLiteral("non-ASCII outside comments: ") + c));
}
