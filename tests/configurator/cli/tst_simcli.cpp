// --simulate and --play of the configurator as a separate process onto
// Qt's virtual CAN bus: the frames it sends, the values of a value file, the
// usage errors, and Ctrl+C.
#include "ProgramRun.h"
#include "SignalCodec.h"
#include "SimCli.h"
#include "SimFixture.h"
#include "VirtualBus.h"

#include <QProcess>
#include <QTest>

#include <csignal>

namespace {

using namespace SimFixture;
using Capture::CanFrame;

using VirtualBus::Node;

} // namespace

class TestSimCli : public QObject
{
    Q_OBJECT

private slots:
    void commandLineUsage_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("no bus") << QStringList{"--simulate", kProject} << 2 << "--bus <plugin>:<interface> is needed.";
        QTest::newRow("bus without interface") << QStringList{"--simulate", kProject, "--bus", "virtualcan:"} << 2
                                               << "--bus takes <plugin>:<interface>, as socketcan:can0.";
        QTest::newRow("bad bit rate") << QStringList{"--simulate", kProject, "--bus", "a:b", "--bitrate", "fast"} << 2
                                      << "--bitrate takes a bit rate, as 250000 or 250K.";
        QTest::newRow("seconds 0") << QStringList{"--simulate", kProject, "--bus", "a:b", "--seconds", "0"} << 2
                                   << "--seconds takes a time above 0.";
        QTest::newRow("loop is for play") << QStringList{"--simulate", kProject, "--bus", "a:b", "--loop"} << 2
                                          << "Unknown option \"--loop\" for --simulate.";
        QTest::newRow("no file") << QStringList{"--play", "--bus", "a:b"} << 2 << "--play takes a capture file.";
        QTest::newRow("speed 0") << QStringList{"--play", kCapture, "--bus", "a:b", "--speed", "0"} << 2
                                 << "--speed takes a factor from 0.01 to 1000.";
        QTest::newRow("no plugin") << QStringList{"--play", kCapture, "--bus", "nosuch:can0"} << 1
                                   << "There is no CAN plugin \"nosuch\" on this computer.";
        QTest::newRow("no project") << QStringList{"--simulate", "/nonexistent/p", "--bus", "a:b"} << 1
                                    << "The project folder \"/nonexistent/p\" does not exist.";
        QTest::newRow("bad values") << QStringList{"--simulate", kProject, "--bus", "a:b", "--values", kCapture} << 1
                                    << kCapture + ", line 1, column 1:";
    }
    void commandLineUsage()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, message);
        const ProgramRun::Result r = ProgramRun::configurator(args);
        QCOMPARE(r.code, code);
        // The program names folders with the system's separators.
        message.replace(QStringLiteral("/nonexistent/p"), QDir::toNativeSeparators(QStringLiteral("/nonexistent/p")));
        QVERIFY2(r.err.startsWith(message), qPrintable(r.err));
    }


    // --simulate for a time, with a value file: the bus carries the values.
    void commandLineSimulate()
    {
        if (!VirtualBus::present())
            QSKIP("Qt's virtual CAN plugin is not installed");
        const QString bus = VirtualBus::name();
        Node node; // the bus's server lives in this process
        QVERIFY(node.connected());
        QProcess p;
        p.setProcessEnvironment(ProgramRun::withoutDisplay());
        p.start(QStringLiteral(GW_CONFIGURATOR_EXE),
                {"--simulate", kProject, "--bus", "virtualcan:" + bus, "--seconds", "1.5", "--values", kValues, "--claim"});
        QTRY_VERIFY_WITH_TIMEOUT(p.state() == QProcess::NotRunning, 20000);
        const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        QCOMPARE(p.exitCode(), 0);
        QVERIFY2(out.startsWith(QStringLiteral("Frames sent: ")) && out.contains(QStringLiteral("(8 messages and DM1).")),
                 qPrintable(out + err));
        const qint64 frames = out.section(QLatin1Char(' '), 2, 2).toLongLong();
        QVERIFY(frames > 80);
        QTRY_COMPARE(node.heard.size(), frames);
        const QVector<QCanBusFrame> eec1 = node.withId(0x0CF00400);
        QVERIFY(eec1.size() > 50);
        Dbc::Signal speed, demand;
        const Sim::Setup setup = SimFixture::setup();
        for (const Sim::SignalValue &v : byLabel(setup, QStringLiteral("EEC1"))->values) {
            if (v.signal.name == QLatin1String("EngSpeed"))
                speed = v.signal;
            if (v.signal.name == QLatin1String("DriverDemand"))
                demand = v.signal;
        }
        uint64_t raw = 0;
        QVERIFY(SignalCodec::extractRaw(speed, eec1.last().payload(), &raw));
        QCOMPARE(SignalCodec::physical(speed, raw), 1500.0);
        QVERIFY(SignalCodec::extractRaw(demand, eec1.last().payload(), &raw));
        QCOMPARE(SignalCodec::physical(demand, raw), -20.0);
        // Each address claimed once at the start.
        for (uint32_t id : {0x18EEFF00u, 0x18EEFF03u, 0x18EEFF05u})
            QCOMPARE(node.withId(id).size(), 1);
    }


    // Ctrl+C ends both modes cleanly with their summary.
    void commandLineStopsOnInterrupt_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("summary");
        QTest::newRow("simulate") << QStringList{"--simulate", kProject} << "messages and DM1).";
        QTest::newRow("play, looped") << QStringList{"--play", kCapture, "--loop"} << "pass";
    }
    void commandLineStopsOnInterrupt()
    {
#ifdef Q_OS_WIN
        QSKIP("Ctrl+C is sent to a console here, not to a process");
#else
        QFETCH(QStringList, args);
        QFETCH(QString, summary);
        if (!VirtualBus::present())
            QSKIP("Qt's virtual CAN plugin is not installed");
        const QString bus = VirtualBus::name();
        Node node;
        QVERIFY(node.connected());
        QProcess p;
        p.setProcessEnvironment(ProgramRun::withoutDisplay());
        p.start(QStringLiteral(GW_CONFIGURATOR_EXE), args + QStringList{"--bus", "virtualcan:" + bus});
        QString err;
        QTRY_VERIFY_WITH_TIMEOUT((err += QString::fromLocal8Bit(p.readAllStandardError())).contains(QStringLiteral("Ctrl+C stops")), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(node.heard.size() > 30, 10000);
        ::kill(pid_t(p.processId()), SIGINT);
        QTRY_VERIFY_WITH_TIMEOUT(p.state() == QProcess::NotRunning, 10000);
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
        err += QString::fromLocal8Bit(p.readAllStandardError());
        QVERIFY2(out.startsWith(QStringLiteral("Frames sent: ")) && out.contains(summary)
                     && out.trimmed().endsWith(QLatin1String(").")), qPrintable(out));
        QVERIFY(err.contains(QStringLiteral("Stopped by Ctrl+C.")));
        const qint64 frames = out.section(QLatin1Char(' '), 2, 2).toLongLong();
        QTRY_COMPARE(node.heard.size(), frames);
#endif
    }


    // --play to the end: the bus carries the file's frames.
    void commandLinePlay()
    {
        if (!VirtualBus::present())
            QSKIP("Qt's virtual CAN plugin is not installed");
        const QString bus = VirtualBus::name();
        Node node;
        QVERIFY(node.connected());
        QProcess p;
        p.setProcessEnvironment(ProgramRun::withoutDisplay());
        p.start(QStringLiteral(GW_CONFIGURATOR_EXE), {"--play", kCapture, "--bus", "virtualcan:" + bus, "--speed", "4"});
        QTRY_VERIFY_WITH_TIMEOUT(p.state() == QProcess::NotRunning, 20000);
        QCOMPARE(p.exitCode(), 0);
        const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
        const int n = int(fileFrames(kCapture).size());
        QVERIFY2(out.startsWith(QStringLiteral("Frames sent: %1 in ").arg(n)) && out.contains(QStringLiteral("(1 pass).")),
                 qPrintable(out));
        QTRY_COMPARE(node.heard.size(), n);
    }


    void splitBus()
    {
        QString plugin, iface;
        QVERIFY(SimCli::splitBus(QStringLiteral("virtualcan:tcp://127.0.0.1:5/can0"), &plugin, &iface));
        QCOMPARE(plugin, QStringLiteral("virtualcan"));
        QCOMPARE(iface, QStringLiteral("tcp://127.0.0.1:5/can0"));
        QVERIFY(!SimCli::splitBus(QStringLiteral(":can0"), &plugin, &iface));
        QVERIFY(!SimCli::splitBus(QStringLiteral("socketcan"), &plugin, &iface));
    }

};

QTEST_MAIN(TestSimCli)
#include "tst_simcli.moc"
