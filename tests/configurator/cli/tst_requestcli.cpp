// "--request" run as a separate process on Qt's virtual CAN bus, against
// the engine simulation of the fixture project running in this process: a
// long answer to one address by RTS/CTS (the requester sending the CTS and
// the acknowledgment), to all by BAM, a single frame, a NACK, silence; the
// exit codes and the refusals.
#include "J1939Id.h"
#include "ProgramRun.h"
#include "SimFixture.h"
#include "SimModel.h"
#include "SimRunner.h"
#include "VirtualBus.h"

#include <QProcess>
#include <QTest>

namespace {

using VirtualBus::Node;

// The codes are set apart on purpose: -1 stays when the process had to be killed after the wait,
// -2 stands for a crash. No row of the tables expects either, so both fail the comparison of exit
// codes.
struct Run {
    int code = -1;
    QString out, err;
};

// Prepends --request and waits with the event loop running, because the virtual bus's server and
// the engine simulation live in this process: a blocking wait would leave the request without an
// answer until it gave up.
Run request(const QStringList &args)
{
    QProcess p;
    p.setProcessEnvironment(ProgramRun::withoutDisplay());
    p.start(QStringLiteral(GW_CONFIGURATOR_EXE), QStringList{"--request"} + args);
    Run r;
    // The event loop runs meanwhile: the simulation here answers.
    if (!QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, 20000)) {
        // After 20 s the run returns with code -1 and no output. The wait after the kill lets the
        // process end before p goes out of scope.
        p.kill();
        p.waitForFinished();
        return r;
    }
    // An exit code means nothing after a crash, so it is read after a normal exit alone.
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

} // namespace

class TestRequestCli : public QObject
{
    Q_OBJECT
private slots:
    void answers_data();
    void answers();
    void refused_data();
    void refused();
};

void TestRequestCli::answers_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    // A row takes one of three forms: empty for no output at all, with %1 for a whole line into
    // which the payload's hex goes, and otherwise the beginning of the line.
    QTest::addColumn<QString>("row"); // the CSV row without its time; empty: none
    QTest::addColumn<QString>("message");
    // 0xFEEB: 9 bytes from 0, sent on request only.
    QTest::newRow("to one: RTS/CTS, received whole")
        << QStringList{"0xFEEB", "--to", "0"} << 0 << "0,0xFEEB,9,%1,RTS/CTS" << "Answers to the request for 0xFEEB from 0: 1.";
    QTest::newRow("to all: BAM") << QStringList{"0xFEEB", "--wait", "800"} << 0 << "0,0xFEEB,9,%1,BAM"
                                 << "Answers to the request for 0xFEEB from all: 1.";
    // --from gives the requester an address of its own here, 0x22; the rows without it go out from
    // 0xF9, as the frame identifiers checked in answers() show.
    QTest::newRow("a single frame") << QStringList{"0xFEEE", "--to", "0", "--from", "0x22"} << 0 << "0,0xFEEE,8,"
                                    << "from 0: 1.";
    // A refusal counts as an answer: the exit code is 0 and the CSV has a line, with "nack 1" in
    // place of the data bytes.
    QTest::newRow("an unknown group: NACK") << QStringList{"0xFEE5", "--to", "0"} << 0 << "0,0xFEE5,8,nack 1,"
                                            << "from 0: 1.";
    QTest::newRow("an address nobody holds: exit 1")
        << QStringList{"0xFEEB", "--to", "7", "--wait", "300"} << 1 << ""
        << "No answer to the request for 0xFEEB from 7 within 300 ms.";
    // J1939 has no NACK to a request sent to all, so the group refused above when asked of address
    // 0 gives silence here.
    QTest::newRow("unknown to all: silence, exit 1") << QStringList{"0xFEE5", "--wait", "300"} << 1 << ""
                                                     << "No answer to the request for 0xFEE5 from all within 300 ms.";
}

void TestRequestCli::answers()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, row);
    QFETCH(QString, message);
    if (!VirtualBus::present())
        QSKIP("Qt's virtual CAN plugin is not installed");
    const QString bus = VirtualBus::name();
    Node node; // the bus's server lives in this process
    QVERIFY(node.connected());
    SimRunner runner;
    QString error;
    // The engine must be on the bus and running before request() starts the process, or the first
    // request would find nobody to answer it.
    QVERIFY2(runner.open(QStringLiteral("virtualcan"), bus, 0, &error), qPrintable(error));
    runner.runEngine(SimFixture::setup());
    const Run r = request(args + QStringList{"--bus", "virtualcan:" + bus});
    QVERIFY2(r.code == code, qPrintable(QString::number(r.code) + QLatin1Char(' ') + r.err + r.out));
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    const QStringList lines = r.out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Without an answer not even the CSV header is written, and the engine must not be left with a
    // transport session open.
    if (code != 0) {
        QVERIFY(r.out.isEmpty());
        QCOMPARE(runner.engine()->openConnections(), 0);
        return;
    }
    QCOMPARE(lines.value(0), QStringLiteral("time_s,source_address,pgn,length,data,transport"));
    QCOMPARE(lines.size(), 2);
    // The time differs from run to run, so it is cut off before the comparison and checked by
    // itself further down.
    const QString answer = lines.at(1).section(QLatin1Char(','), 1);
    if (row.contains(QLatin1String("%1"))) {
        // Whole: the message's payload as the engine sends it.
        const Sim::Setup setup = SimFixture::setup();
        const Sim::Message *m = setup.find(0, 0xFEEB, 0);
        QVERIFY(m);
        const QString data = QString::fromLatin1(Sim::payload(*m, 0).toHex().toUpper());
        // Nine bytes make 18 hex digits: this ties the fixture's message to the length of 9
        // written in the rows.
        QCOMPARE(data.size(), 18);
        QCOMPARE(answer, row.arg(data));
    } else {
        QVERIFY2(answer.startsWith(row), qPrintable(answer));
    }
    // The time counts from within the run: an absolute time of day in seconds would be far above
    // 2.
    QVERIFY(lines.at(1).section(QLatin1Char(','), 0, 0).toDouble() < 2.0);
    if (answer.endsWith(QLatin1String("RTS/CTS"))) {
        // The requester sent the CTS and the acknowledgment: the session ended.
        QTRY_COMPARE(runner.engine()->openConnections(), 0);
        // 0x1CEC00F9 is priority 7, PDU format 0xEC (connection management), destination 0x00,
        // source 0xF9: what the requester sent to the engine. The frames may reach the node after
        // the process has ended, hence the retrying comparison.
        QTRY_COMPARE(node.withId(0x1CEC00F9).size(), 2);
        // The CTS: control byte 0x11, 2 packets allowed, starting with number 1, two filler bytes,
        // then the PGN low byte first, EB FE 00 for 0xFEEB.
        QCOMPARE(node.withId(0x1CEC00F9).at(0).payload().toHex().toUpper(), QByteArray("110201FFFFEBFE00"));
        // The acknowledgment: control byte 0x13, 9 bytes as 09 00 low byte first, 2 packets, a
        // filler byte and the PGN again.
        QCOMPARE(node.withId(0x1CEC00F9).at(1).payload().toHex().toUpper(), QByteArray("13090002FFEBFE00"));
        // Data frames from 0 to 0xF9: each carries a sequence number and 7 bytes, so 9 bytes take
        // two frames, 7 and 2.
        QCOMPARE(node.withId(0x1CEBF900).size(), 2);
        QVERIFY(runner.engine()->takeNotices().isEmpty());
    }
    runner.stop();
}

// Each row must end with exit code 2, the code for wrong usage. The bus "a:b" is merely well
// formed, so that the argument under test is the one refused.
void TestRequestCli::refused_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    QTest::newRow("no PGN") << QStringList{"--bus", "a:b"} << "--request takes a PGN, as 0xFEE5.";
    // The first value past the largest PGN accepted, 0x1FFFF.
    QTest::newRow("PGN too large") << QStringList{"0x20000", "--bus", "a:b"} << "between 0x0000 and 0x1FFFF";
    QTest::newRow("no bus") << QStringList{"0xFEE5"} << "--bus <plugin>:<interface> is needed.";
    QTest::newRow("from the null address") << QStringList{"0xFEE5", "--bus", "a:b", "--from", "254"}
                                           << "--from takes an address from 0 to 253.";
    // 255 is still valid as the address of all, so 256 is the first one refused.
    QTest::newRow("to past 255") << QStringList{"0xFEE5", "--bus", "a:b", "--to", "256"}
                                 << "--to takes an address (255: all) from 0 to 255.";
    QTest::newRow("wait 0") << QStringList{"0xFEE5", "--bus", "a:b", "--wait", "0"} << "--wait takes milliseconds";
    QTest::newRow("a value missing") << QStringList{"0xFEE5", "--bus", "a:b", "--to"} << "--to needs a value.";
    // --loop is an option of --play; an option of another mode is refused, not ignored.
    QTest::newRow("unknown option") << QStringList{"0xFEE5", "--bus", "a:b", "--loop", "1"}
                                    << "Unknown option \"--loop\" for --request.";
}

void TestRequestCli::refused()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    // Nothing in this process has to answer a refused command, so the common helper serves instead
    // of request().
    const ProgramRun::Result r = ProgramRun::configurator(QStringList{"--request"} + args);
    QCOMPARE(r.code, 2);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QVERIFY(r.outBytes.isEmpty());
}

QTEST_MAIN(TestRequestCli)
#include "tst_requestcli.moc"
