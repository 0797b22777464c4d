// "--replay", "--replay-bytes" and "--dm1" run as separate processes against
// a capture and a project of our own (tests/data/monitor): the whole output
// against golden files, then the rules each of their lines is there for.
#include "ProgramRun.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using ProgramRun::Result;

namespace {

QString fixture(const QString &name) { return QStringLiteral(GW_TESTDATA_DIR "/monitor/") + name; }

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing " + path.toUtf8() + ">");
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The CSV lines of a mode's output that hold a text.
QStringList linesWith(const QByteArray &csv, const QString &text)
{
    QStringList out;
    for (const QString &l : QString::fromUtf8(csv).split(QLatin1Char('\n')))
        if (l.contains(text))
            out << l;
    return out;
}

} // namespace

class TestReplayCli : public QObject
{
    Q_OBJECT

private slots:
    void golden_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("expected");
        QTest::newRow("--replay") << QStringList{"--replay", fixture("bus.log"), fixture("project")} << "bus.log.replay.csv";
        QTest::newRow("--replay-bytes") << QStringList{"--replay-bytes", fixture("bus.log"), fixture("project")}
                                        << "bus.log.bytes.csv";
        QTest::newRow("--dm1") << QStringList{"--dm1", fixture("bus.log")} << "bus.log.dm1.csv";
    }

    // Values at their signal's resolution: factor 0.1 and raw 17 is 1.7,
    // not the double's 1.7000000000000002; 0.03125 with offset -273 keeps
    // its five decimals; a whole value has no decimal point.
    void valuesAtResolution()
    {
        QTemporaryDir tmp;
        const QString log = tmp.filePath(QStringLiteral("values.log"));
        QVERIFY(writeFile(log, "(1700000000.000000) can0 18EF0521#1100FFFFFFFFFFFF\n"
                               "(1700000000.100000) can0 18FEEE00#5AFF0122FFFFFFFF\n"
                               "(1700000000.200000) can0 18EF0521#6400FFFFFFFFFFFF\n"));
        const Result r = ProgramRun::configurator({"--replay", log, fixture("project")});
        QCOMPARE(r.code, 0);
        QCOMPARE(linesWith(r.outBytes, QStringLiteral("HydraulicPressure")),
                 QStringList({"0.000000,can0,input,3,Pressure to 5,HydraulicPressure,17,1.7,bar,1",
                              "0.200000,can0,input,3,Pressure to 5,HydraulicPressure,100,10,bar,1"}));
        // 0x2201 * 0.03125 - 273 = -0.96875.
        QCOMPARE(linesWith(r.outBytes, QStringLiteral("EngOilTemp1")),
                 QStringList({"0.100000,can0,input,2,Temperatures,EngOilTemp1,8705,-0.96875,degC,1"}));
    }

    // The whole output against the checked-in CSV: the rules below are what
    // makes each of its lines.
    void golden()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, expected);
        const Result r = ProgramRun::configurator(args);
        QCOMPARE(r.code, 0);
        QCOMPARE(r.outBytes, readFile(fixture(expected)));
        QVERIFY2(r.err.contains(QStringLiteral("candump log, 74 lines, 74 J1939 frames.")), qPrintable(r.err));
    }

    // A project of the workspace is found by its name, as the other project
    // modes find it; the output is the same.
    void projectByName()
    {
        QTemporaryDir tmp;
        const QString ws = tmp.filePath(QStringLiteral("Workspace"));
        const QString plant = ws + QStringLiteral("/PROJECTS/Plant 1");
        QVERIFY(QDir().mkpath(plant + QStringLiteral("/dbc")));
        for (const QString &name : {QStringLiteral("pargen.xml"), QStringLiteral("Receive_Frame.xml"),
                                    QStringLiteral("Send_Frame.xml"), QStringLiteral("dbc/engine.dbc")})
            QVERIFY(QFile::copy(fixture(QStringLiteral("project/") + name), plant + QLatin1Char('/') + name));
        Result r = ProgramRun::configurator({"--workspace", ws, "--replay", fixture("bus.log"), "Plant 1"});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.outBytes, readFile(fixture("bus.log.replay.csv")));
        r = ProgramRun::configurator({"--workspace", ws, "--replay", fixture("bus.log"), "Plant 2"});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QStringLiteral("\"Plant 2\" does not exist")), qPrintable(r.err));
        QVERIFY(r.outBytes.isEmpty());
    }

    // Rows that came and would go stale next, no frame coming after the
    // last, are told at the end; a row that went stale within the capture
    // (In 2 of the whole one) is not among them.
    void staleAtTheEnd_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<QString>("told");
        QTest::newRow("whole capture") << 74 << "In 1, In 4, In 5";
        QTest::newRow("first line only") << 1 << "In 2";
        QTest::newRow("three lines") << 3 << "In 1, In 2";
    }
    void staleAtTheEnd()
    {
        QFETCH(int, lines);
        QFETCH(QString, told);
        QTemporaryDir tmp;
        const QList<QByteArray> all = readFile(fixture("bus.log")).split('\n');
        const QString cut = tmp.filePath(QStringLiteral("cut.log"));
        QVERIFY(writeFile(cut, all.mid(0, lines).join('\n') + '\n'));
        const Result r = ProgramRun::configurator({"--replay", cut, fixture("project")});
        QCOMPARE(r.code, 0);
        const QStringList said = linesWith(r.err.toUtf8(), QStringLiteral("Still due to go stale"));
        QCOMPARE(said, QStringList{QStringLiteral("Still due to go stale after the capture's last frame: %1.").arg(told)});
    }

    // What the golden file holds, line by line, for the rules it is there for.
    void replayRules_data()
    {
        QTest::addColumn<QString>("needle");
        QTest::addColumn<QStringList>("lines");
        // Matched by source address: the other engine's 6000 rpm at 0.05 s never shows.
        QTest::newRow("source address") << ",EngSpeed,"
            << QStringList{"0.001000,can0,input,1,Engine speed,EngSpeed,12000,1500,rpm,1",
                           "2.501000,can0,input,1,Engine speed,EngSpeed,65040,8130,rpm,0",
                           "2.601000,can0,input,1,Engine speed,EngSpeed,12000,1500,rpm,1",
                           "3.001000,can0,input,1,Engine speed,EngSpeed,65535,8191.875,rpm,0",
                           "3.101000,can0,input,1,Engine speed,EngSpeed,12000,1500,rpm,1"};
        // PDU1: the frame to destination 5 is the row's, the one to 6 is not;
        // then the CAN timeout of 2 s makes it stale.
        QTest::newRow("PDU1 destination, stale by the CAN timeout") << "HydraulicPressure"
            << QStringList{"0.300000,can0,input,3,Pressure to 5,HydraulicPressure,1000,100,bar,1",
                           "2.300000,can0,input,3,Pressure to 5,HydraulicPressure,1000,100,bar,0"};
        // Three DBC cycles of 1 s after the last frame at 1 s.
        QTest::newRow("stale by three cycles") << "EngCoolantTemp"
            << QStringList{"0.000000,can0,input,2,Temperatures,EngCoolantTemp,90,50,degC,1",
                           "1.000000,can0,input,2,Temperatures,EngCoolantTemp,91,51,degC,1",
                           "4.000000,can0,input,2,Temperatures,EngCoolantTemp,91,51,degC,0"};
        QTest::newRow("not available") << "EngFuelTemp1"
            << QStringList{"0.000000,can0,input,2,Temperatures,EngFuelTemp1,255,215,degC,0"};
        QTest::newRow("error indicator") << "EngOilTemp1"
            << QStringList{"0.000000,can0,input,2,Temperatures,EngOilTemp1,65040,1759.5,degC,0"};
        // The transport row takes message bytes 1 to 4: a signal on bytes 4
        // and 5 is cut, one on bytes 7 and 8 is not carried at all.
        QTest::newRow("transport window") << "Engine configuration"
            << QStringList{"0.512000,can0,input,4,Engine configuration,EngSpeedAtIdlePt1,3200,400,rpm,1",
                           "0.512000,can0,input,4,Engine configuration,EngPercentTorqueAtIdlePt1,125,0,%,1",
                           "0.512000,can0,input,4,Engine configuration,EngSpeedAtPt2,64,8,rpm,0"};
        QTest::newRow("multiplexed") << ",Mux"
            << QStringList{"0.400000,can0,input,5,Multiplexed,MuxSel,0,0,,1",
                           "0.400000,can0,input,5,Multiplexed,MuxPressure,400,200,kPa,1",
                           "0.400000,can0,input,5,Multiplexed,MuxTorque,400,-600,Nm,0",
                           "1.400000,can0,input,5,Multiplexed,MuxSel,1,1,,1",
                           "1.400000,can0,input,5,Multiplexed,MuxPressure,2000,1000,kPa,0",
                           "1.400000,can0,input,5,Multiplexed,MuxTorque,2000,1000,Nm,1",
                           "2.400000,can0,input,5,Multiplexed,MuxSel,0,0,,1",
                           "2.400000,can0,input,5,Multiplexed,MuxPressure,402,201,kPa,1",
                           "2.400000,can0,input,5,Multiplexed,MuxTorque,402,-598,Nm,0",
                           "3.400000,can0,input,5,Multiplexed,MuxSel,1,1,,1",
                           "3.400000,can0,input,5,Multiplexed,MuxPressure,2000,1000,kPa,0",
                           "3.400000,can0,input,5,Multiplexed,MuxTorque,2000,1000,Nm,1"};
        // A send row read off the bus: what the PLC wrote; TSC1 every 10 ms
        // by the catalogue, so stale 30 ms after its only frame.
        QTest::newRow("send row") << "EngReqSpeed"
            << QStringList{"0.200000,can0,output,1,Speed request,EngReqSpeed,12000,1500,rpm,1",
                           "0.230000,can0,output,1,Speed request,EngReqSpeed,12000,1500,rpm,0"};
    }

    void replayRules()
    {
        QFETCH(QString, needle);
        QFETCH(QStringList, lines);
        const QByteArray golden = readFile(fixture("bus.log.replay.csv"));
        QCOMPARE(linesWith(golden, needle), lines);
    }

    void dm1Rules()
    {
        const QStringList lines = QString::fromUtf8(readFile(fixture("bus.log.dm1.csv"))).split(QLatin1Char('\n'));
        QCOMPARE(lines.mid(0, 7),
                 (QStringList{"time_s,channel,source_address,lamp_mil,lamp_rsl,lamp_awl,lamp_pl,spn,fmi,oc,cm",
                              // A single frame: amber warning on, one code.
                              "1.200000,can0,0,0,0,1,0,110,0,3,0",
                              // A BAM with three codes, one of them with SPN bits 16-18.
                              "2.004000,can0,3,1,1,0,0,190,2,1,0", "2.004000,can0,3,1,1,0,0,100,1,5,0",
                              "2.004000,can0,3,1,1,0,0,521000,9,1,0",
                              // The CM bit: the older layout (version 1 by default).
                              "2.200000,can0,33,0,0,1,0,110,3,2,1",
                              // No active faults: the all-zero code is none.
                              "4.200000,can0,0,0,0,0,0,,,,"}));
    }

    void bytes()
    {
        const QStringList lines = QString::fromUtf8(readFile(fixture("bus.log.bytes.csv"))).split(QLatin1Char('\n'));
        QCOMPARE(lines.first(), QStringLiteral("time_s,direction,hex"));
        // 5 rows: 8 + 8 + 8 + 4 + 8 input bytes; one send row.
        QCOMPARE(lines.at(1), QStringLiteral("0.000000,input,") + QStringLiteral("00").repeated(8) +
                                  QStringLiteral("5AFF10FEFFFFFFFF") + QStringLiteral("00").repeated(20));
        bool output = false;
        for (const QString &l : lines)
            output = output || l == QStringLiteral("0.200000,output,FDE02EFFFFFFFFFF");
        QVERIFY(output);
        // The last input data: every row's bytes at its offset, the
        // transport row's four bytes from message byte 1.
        QString last;
        for (const QString &l : lines)
            if (l.contains(QStringLiteral(",input,")))
                last = l;
        QCOMPARE(last.section(QLatin1Char(','), 2),
                 QStringLiteral("F17DA0E02EFFFFFF5BFF10FEFFFFFFFFE803FFFFFFFFFFFF800C7D4001D007FFFFFFFFFF"));
    }

    // Two buses in one file: --channel keeps one, its lines as a file of
    // that bus alone would give them; a bus the file does not name is refused.
    void channel_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("expected");
        QTest::newRow("--replay") << QStringList{"--replay", "", fixture("project")} << "bus.log.replay.csv";
        QTest::newRow("--replay-bytes") << QStringList{"--replay-bytes", "", fixture("project")} << "bus.log.bytes.csv";
        QTest::newRow("--dm1") << QStringList{"--dm1", ""} << "bus.log.dm1.csv";
    }
    void channel()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        const QString capture = dir.filePath(QStringLiteral("two.log"));
        QByteArray two;
        for (const QByteArray &line : readFile(fixture("bus.log")).split('\n')) {
            if (line.isEmpty())
                continue;
            two += line + '\n';
            QByteArray other = line;
            two += other.replace(" can0 ", " can1 ") + '\n';
        }
        QVERIFY(writeFile(capture, two));
        args[1] = capture;

        const Result one = ProgramRun::configurator(args + QStringList{"--channel", "can1"});
        QCOMPARE(one.code, 0);
        QByteArray golden = readFile(fixture(expected));
        QCOMPARE(one.outBytes, golden.replace(",can0,", ",can1,"));

        const Result none = ProgramRun::configurator(args + QStringList{"--channel", "can7"});
        QCOMPARE(none.code, 1);
        QVERIFY(none.outBytes.isEmpty());
        QVERIFY2(none.err.contains(QStringLiteral("names no bus \"can7\" (it names can0, can1)")), qPrintable(none.err));

        const Result wrong = ProgramRun::configurator(args + QStringList{"--channel"});
        QCOMPARE(wrong.code, 2);
        QVERIFY(wrong.outBytes.isEmpty());
    }

    void refused_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("no project") << QStringList{"--replay", fixture("bus.log")} << 2
                                    << "--replay takes a capture file and a project folder.";
        QTest::newRow("dm1 with a project") << QStringList{"--dm1", fixture("bus.log"), fixture("project")} << 2
                                            << "--dm1 takes one capture file.";
        QTest::newRow("missing capture") << QStringList{"--replay-bytes", fixture("none.log"), fixture("project")} << 1
                                         << "Cannot open the capture file";
        QTest::newRow("missing project") << QStringList{"--replay", fixture("bus.log"), fixture("none")} << 1
                                         << "does not exist";
        QTest::newRow("not a capture") << QStringList{"--dm1", fixture("project/pargen.xml")} << 1
                                       << "is in no known format";
    }

    void refused()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, message);
        const Result r = ProgramRun::configurator(args);
        QCOMPARE(r.code, code);
        QVERIFY(r.outBytes.isEmpty());
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
    }

    // The data map's order is the PLC's: a project whose DBC file cannot
    // be read is refused with the file's line.
    void unreadableDbc()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("dbc")));
        QVERIFY(writeFile(dir.filePath(QStringLiteral("Receive_Frame.xml")), readFile(fixture("project/Receive_Frame.xml"))));
        QVERIFY(writeFile(dir.filePath(QStringLiteral("dbc/bad.dbc")), "VERSION \"\"\nBO_ x\n"));
        const Result r = ProgramRun::configurator({"--replay", fixture("bus.log"), dir.path()});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QStringLiteral("bad.dbc")) && r.err.contains(QStringLiteral("line 2")), qPrintable(r.err));
    }

};

QTEST_GUILESS_MAIN(TestReplayCli)
#include "tst_replaycli.moc"
