// The simulation and the playback sent over Qt's virtual CAN bus by
// SimRunner: a second node hears them, the bus analysis of the bus scan
// finds every receive row, requests are answered and NACKed, bus-off and a
// disconnect stop the sending.
#include "BusAnalysis.h"
#include "CaptureJob.h"
#include "J1939Id.h"
#include "SimFixture.h"
#include "SimRunner.h"
#include "VirtualBus.h"

#include <QElapsedTimer>
#include <QTest>

namespace {

using namespace SimFixture;
using Capture::CanFrame;

using VirtualBus::Node;

// What the bus scan makes of what a node hears, on the monotonic clock.
struct Listener {
    Capture::BusAnalysis bus;
    QElapsedTimer clock;
    int64_t lastUs = 0;
    explicit Listener(Node &node)
    {
        clock.start();
        node.onFrame = [this](const QCanBusFrame &qf) {
            CanFrame f;
            f.timestampUs = lastUs = clock.nsecsElapsed() / 1000;
            f.id = qf.frameId();
            f.extended = qf.hasExtendedFrameFormat();
            const QByteArray p = qf.payload();
            f.dlc = uint8_t(p.size());
            for (int i = 0; i < p.size() && i < 8; ++i)
                f.data[i] = uint8_t(p[i]);
            bus.addFrame(f);
        };
    }
    QVector<Capture::ScanRow> results()
    {
        bus.expire(clock.nsecsElapsed() / 1000);
        return bus.results();
    }
};

} // namespace

class TestSimRunner : public QObject
{
    Q_OBJECT

private slots:
    // Over the virtual bus the bus scan's analysis finds every cyclic
    // receive row with its source address and rate, DM1 and the BAM
    // included; the on-request row only when asked.
    void simulatedProjectSeenByScan()
    {
        if (!VirtualBus::present())
            QSKIP("Qt's virtual CAN plugin is not installed");
        const QString bus = VirtualBus::name();
        Node node;
        QVERIFY(node.connected());
        Listener scan(node);
        QString error;
        SimRunner runner;
        QVERIFY2(runner.open(QStringLiteral("virtualcan"), bus, 0, &error), qPrintable(error));
        runner.runEngine(SimFixture::setup());
        QTest::qWait(3300);
        runner.stop();
        QTest::qWait(200);
        const QVector<Capture::ScanRow> rows = scan.results();
        struct Want {
            uint32_t pgn;
            int sa;
            double ms;
        };
        const Want wants[] = {{0xF004, 0, 20},   {0xFEEE, 0, 1000}, {0xFEF1, 0, 100}, {0xFF20, 0, 200},
                              {0xFF10, 3, 100},  {0xFEDA, 0, 500},  {0xFF40, 5, 100}, {0xFECA, 0, 1000}};
        for (const Want &w : wants) {
            const Capture::ScanRow *found = nullptr;
            for (const Capture::ScanRow &r : rows)
                if (r.pgn == w.pgn && r.sourceAddress == w.sa)
                    found = &r;
            QVERIFY2(found, qPrintable(J1939::pgnText(w.pgn)));
            // The rate, not its timing: that is the benchmark's.
            QVERIFY2(qAbs(found->medianText().toDouble() - w.ms) <= qMax(5.0, w.ms * 0.05),
                     qPrintable(J1939::pgnText(w.pgn) + QLatin1Char(' ') + found->medianText()));
        }
        for (const Capture::ScanRow &r : rows)
            QVERIFY(r.pgn != 0xFEEB);
        QCOMPARE(rows.size(), qsizetype(std::size(wants)));
    }


    // A request over the bus is answered; one for a group not sent is NACKed.
    void requestOverBus()
    {
        if (!VirtualBus::present())
            QSKIP("Qt's virtual CAN plugin is not installed");
        const QString bus = VirtualBus::name();
        Node node;
        QVERIFY(node.connected());
        SimRunner runner;
        QString error;
        QVERIFY(runner.open(QStringLiteral("virtualcan"), bus, 0, &error));
        Sim::Setup s = SimFixture::setup();
        s.claimAddresses = true;
        runner.runEngine(s);
        QTRY_VERIFY(node.withId(0x18EEFF05).size() == 1); // claimed at the start
        // On request only, asked of all: by BAM (asked by one it goes by RTS/CTS).
        node.send(request(0xFEEB, 255));
        auto bamOfFeeb = [&] {
            for (const QCanBusFrame &f : node.withId(0x1CECFF00))
                if (f.payload().toHex().toUpper() == "20090002FFEBFE00")
                    return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(bamOfFeeb(), 3000);
        QTRY_VERIFY_WITH_TIMEOUT(node.withId(0x1CEBFF00).size() >= 2, 3000);
        node.send(request(0xFEE5, 0));
        QTRY_COMPARE(node.withId(0x18E8FF00).size(), 1);
        QCOMPARE(node.withId(0x18E8FF00).first().payload().toHex().toUpper(), QByteArray("01FFFFFFF9E5FE00"));
        node.send(request(J1939::kPgnAddressClaimed, 255));
        QTRY_COMPARE(node.withId(0x18EEFF05).size(), 2);
        QVERIFY(runner.framesSent() > 0);
        QCOMPARE(runner.writeErrors(), int64_t(0));
    }


    // A capture played back frame for frame, and the bus scan of it agrees
    // with the scan of the file.
    void playbackOverBus()
    {
        if (!VirtualBus::present())
            QSKIP("Qt's virtual CAN plugin is not installed");
        const QString bus = VirtualBus::name();
        Node node;
        QVERIFY(node.connected());
        Listener scan(node);
        QString error;
        SimRunner runner;
        QVERIFY(runner.open(QStringLiteral("virtualcan"), bus, 0, &error));
        bool done = false;
        connect(&runner, &SimRunner::playbackFinished, this, [&] { done = true; });
        QVERIFY2(runner.runPlayback(kCapture, Sim::Playback::Options(), &error), qPrintable(error));
        QTRY_VERIFY_WITH_TIMEOUT(done, 10000);
        QTest::qWait(200);
        const QVector<CanFrame> file = fileFrames(kCapture);
        QCOMPARE(node.heard.size(), file.size());
        for (int i = 0; i < file.size(); ++i) {
            QCOMPARE(node.heard[i].frameId(), file[i].id);
            QCOMPARE(node.heard[i].payload(), bytesOf(file[i]));
        }
        Capture::CaptureJob job(kCapture);
        QVERIFY(job.open());
        job.run();
        const QVector<Capture::ScanRow> live = scan.results();
        const QVector<Capture::ScanRow> fromFile = job.rows();
        QCOMPARE(live.size(), fromFile.size());
        for (int i = 0; i < live.size(); ++i) {
            QCOMPARE(live[i].pgn, fromFile[i].pgn);
            QCOMPARE(live[i].sourceAddress, fromFile[i].sourceAddress);
            QCOMPARE(live[i].count, fromFile[i].count);
            QCOMPARE(live[i].length, fromFile[i].length);
            QCOMPARE(live[i].transportText(), fromFile[i].transportText());
            if (!fromFile[i].medianText().isEmpty())
                QVERIFY2(qAbs(live[i].medianText().toDouble() - fromFile[i].medianText().toDouble()) <= 10,
                         qPrintable(live[i].medianText() + QLatin1String(" / ") + fromFile[i].medianText()));
        }
    }


    // Bus-off and a disconnect stop the sending.
    void endedByBus()
    {
        if (!VirtualBus::present())
            QSKIP("Qt's virtual CAN plugin is not installed");
        const QString bus = VirtualBus::name();
        Node node;
        QVERIFY(node.connected());
        SimRunner runner;
        QString error, reason;
        connect(&runner, &SimRunner::stoppedByBus, this, [&](const QString &r) { reason = r; });
        QVERIFY(runner.open(QStringLiteral("virtualcan"), bus, 0, &error));
        runner.runEngine(SimFixture::setup());
        QTRY_VERIFY(runner.framesSent() > 5);
        QCanBusFrame off(QCanBusFrame::ErrorFrame);
        off.setError(QCanBusFrame::BusOffError);
        runner.takeFrames({off});
        QVERIFY(!runner.running());
        QVERIFY2(reason.startsWith(QStringLiteral("The CAN bus went bus-off on virtualcan/")), qPrintable(reason));
        const qsizetype heard = node.heard.size();
        QTest::qWait(200);
        QVERIFY(node.heard.size() <= heard + 2);

        reason.clear();
        QVERIFY(runner.open(QStringLiteral("virtualcan"), bus, 0, &error));
        runner.runEngine(SimFixture::setup());
        QTRY_VERIFY(runner.framesSent() > 0);
        runner.canDevice()->disconnectDevice();
        QTRY_VERIFY(!runner.running());
        QVERIFY2(reason.contains(QStringLiteral("was disconnected")), qPrintable(reason));

        QVERIFY(!runner.open(QStringLiteral("nosuchplugin"), QStringLiteral("can0"), 0, &error));
        QCOMPARE(error, QStringLiteral("There is no CAN plugin \"nosuchplugin\" on this computer."));
    }

};

QTEST_MAIN(TestSimRunner)
#include "tst_simrunner.moc"
