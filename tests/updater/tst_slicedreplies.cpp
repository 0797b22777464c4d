// The real updater program against the boot loader simulator over a
// pseudo-terminal, with the simulator handing its replies over in two parts
// as a USB serial adapter does (a latency timer, commonly 16 ms): the update
// still completes, every block is sent once, and the device memory equals
// the files.
#include "BootSim.h"

#include <QTest>

class TestSlicedReplies : public QObject
{
    Q_OBJECT
private slots:
    void init() { SKIP_WITHOUT_BOOTSIM(); }

    // At the line rate (the simulator paces its replies at 115200 baud), so
    // that each frame and reply takes its time on the wire as through an
    // adapter.
    void updateCompletes_data()
    {
        QTest::addColumn<QString>("percent");
        QTest::addColumn<QString>("gapMs");
        QTest::addColumn<QString>("seed");
        QTest::newRow("every reply, 16 ms apart") << "100" << "16" << "3";
        QTest::newRow("every reply, 40 ms apart") << "100" << "40" << "4";
        QTest::newRow("half the replies, 16 ms apart") << "50" << "16" << "5";
    }
    void updateCompletes()
    {
        QFETCH(QString, percent);
        QFETCH(QString, gapMs);
        QFETCH(QString, seed);
        UpdateFiles f(8 * 128 + 77, 675, seed.toUInt());
        BootSim sim;
        QVERIFY(sim.start(f.dir.path(), {"--baud", "115200", "--seed", seed, "--slice", percent, "--slice-gap", gapMs}));
        const UpdaterRun r = runUpdater(f.args(sim.link), 120000);
        QVERIFY2(r.finished, "the updater must not hang");
        QCOMPARE(r.lines, AllOk);
        QCOMPARE(r.exitCode, 0);
        QVERIFY(f.scratch().isEmpty());
        const QByteArray memory = sim.stop();
        QCOMPARE(memory.size(), 0x28000);
        QCOMPARE(memory.mid(0x4000, f.firmware.size()), f.firmware);
        QCOMPARE(memory.mid(0x4000 + f.firmware.size(), 128 - 77), QByteArray(128 - 77, '\0'));
        QCOMPARE(memory.mid(0x24000, f.project.size()), f.project);
        const QString log = sim.log();
        const long exchanges = simCount(log, "exchanges");
        QVERIFY2(exchanges >= 2L * (blocks(f.firmware.size()) + blocks(f.project.size())), qPrintable(log));
        // The replies were sliced as asked: every one, or some of them.
        if (percent == QLatin1String("100"))
            QCOMPARE(simCount(log, "sliced"), exchanges);
        else
            QVERIFY2(simCount(log, "sliced") > 0 && simCount(log, "sliced") < exchanges, qPrintable(log));
        QCOMPARE(simCount(log, "refused"), 0L);
    }
};

QTEST_GUILESS_MAIN(TestSlicedReplies)
#include "tst_slicedreplies.moc"
