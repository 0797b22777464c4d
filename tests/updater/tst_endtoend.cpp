// The real updater program under the offscreen platform against the boot
// loader simulator over a pseudo-terminal.
#include "BootSim.h"

#include <QTest>

namespace {
// Fixed contents, the same in every test.
struct Setup : UpdateFiles {
    Setup(int firmSize, int projSize) : UpdateFiles(firmSize, projSize, 7, 11) {}
};
} // namespace

class TestEndToEnd : public QObject
{
    Q_OBJECT
private slots:
    void init() { SKIP_WITHOUT_BOOTSIM(); }

    void writesAndVerifiesBothImages()
    {
        Setup s(8192 + 300, 675);
        BootSim sim;
        QVERIFY(sim.start(s.dir.path()));
        const UpdaterRun r = runUpdater(s.args(sim.link));
        QVERIFY(r.finished);
        QCOMPARE(r.lines, AllOk);
        QCOMPARE(r.exitCode, 0);
        const QByteArray mem = sim.stop();
        QCOMPARE(mem.size(), 0x28000);
        QCOMPARE(mem.mid(0x4000, s.firmware.size()), s.firmware);
        QCOMPARE(mem.mid(0x4000 + s.firmware.size(), 84), QByteArray(84, '\0')); // padding of the last block
        QCOMPARE(mem.at(0x4000 + 8192 + 384), '\xFF');                            // nothing past it
        QCOMPARE(mem.mid(0x24000, s.project.size()), s.project);
        QVERIFY(s.scratch().isEmpty());
        const QString log = sim.log();
        QVERIFY2(!log.contains("bootsim: refused"), qPrintable(log));
        // 67 firmware and 6 project blocks, each written once and read once
        QVERIFY2(log.contains("146 exchanges"), qPrintable(log));
    }

    void completesOnANoisyLine()
    {
        Setup s(4096, 675);
        BootSim sim;
        QVERIFY(sim.start(s.dir.path(), {"--no-pacing", "--seed", "5", "--corrupt-reply", "6", "--nak", "5",
                                         "--corrupt-frame", "6"}));
        const UpdaterRun r = runUpdater(s.args(sim.link));
        QVERIFY(r.finished);
        QCOMPARE(r.lines, AllOk);
        QCOMPARE(r.exitCode, 0);
        const QByteArray mem = sim.stop();
        QCOMPARE(mem.mid(0x4000, s.firmware.size()), s.firmware);
        QCOMPARE(mem.mid(0x24000, s.project.size()), s.project);
        QVERIFY(s.scratch().isEmpty());
        const QString log = sim.log();
        QVERIFY2(!log.contains(" 0 faults"), qPrintable(log)); // the noise did happen
    }

    void deviceThatDiesEndsInError_data()
    {
        QTest::addColumn<QStringList>("fault");
        QTest::addColumn<QStringList>("tail");
        QTest::newRow("port disappears while writing")
            << QStringList{"--close-after", "10"}
            << QStringList{"FIRMWARE: Write in Progress...", "FIRMWARE: Error"};
        QTest::newRow("device goes silent while reading back")
            << QStringList{"--silent-after", "40"}
            << QStringList{"FIRMWARE: Write in Progress...", "FIRMWARE: Read in Progress...", "FIRMWARE: Error"};
    }
    void deviceThatDiesEndsInError()
    {
        QFETCH(QStringList, fault);
        QFETCH(QStringList, tail);
        Setup s(32 * 128, 675);
        BootSim sim;
        QVERIFY(sim.start(s.dir.path(), QStringList{"--no-pacing"} + fault));
        const UpdaterRun r = runUpdater(s.args(sim.link), 60000);
        QVERIFY2(r.finished, "the updater must not hang");
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.lines.mid(4), tail); // the project is not touched
        QVERIFY(s.scratch().isEmpty());
        sim.stop();
    }

    void stopSignalEndsCleanlyAndReleasesThePort()
    {
        Setup s(0x2000, 675);
        BootSim sim;
        QVERIFY(sim.start(s.dir.path(), {"--baud", "115200"}));
        QProcess p;
        startUpdater(p, s.args(sim.link));
        QByteArray out;
        QElapsedTimer t;
        t.start();
        while (!out.contains("FIRMWARE: Read in Progress...") && t.elapsed() < 30000) {
            p.waitForReadyRead(100);
            out += p.readAllStandardOutput();
        }
        QVERIFY(out.contains("FIRMWARE: Read in Progress..."));
        QTest::qWait(300);
        QCOMPARE(s.scratch().size(), 1);
        t.restart();
        p.terminate();
        QVERIFY(p.waitForFinished(5000));
        QVERIFY2(t.elapsed() < 3000, "a stop is taken at once");
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 1);
        QVERIFY(s.scratch().isEmpty());
        // The port was released: the next run can open it.
        const UpdaterRun again = runUpdater(s.args(sim.link, "NO", "NO", "PW", "NO"));
        QCOMPARE(again.lines.value(3), QString("INIT: OK"));
        QCOMPARE(again.exitCode, 0);
        sim.stop();
    }

    void noDevice()
    {
        Setup s(128, 675);
        const UpdaterRun r = runUpdater(s.args(s.dir.filePath("no-such-port")));
        QCOMPARE(r.lines.value(3), QString("INIT: Device Not Found"));
        QCOMPARE(r.lines.size(), 4);
        QCOMPARE(r.exitCode, 1);
    }

    void filesThatCannotBeWritten_data()
    {
        QTest::addColumn<int>("firmSize"); // -1: no firmware file
        QTest::addColumn<QStringList>("tail");
        QTest::newRow("firmware missing")
            << -1 << QStringList{"INIT: OK", "FIRMWARE: File Firmware not found"};
        QTest::newRow("firmware longer than its region")
            << 0x20001 << QStringList{"INIT: OK", "FIRMWARE: Error"};
        QTest::newRow("firmware empty") << 0 << QStringList{"INIT: OK", "FIRMWARE: Error"};
    }
    void filesThatCannotBeWritten()
    {
        QFETCH(int, firmSize);
        QFETCH(QStringList, tail);
        Setup s(128, 675);
        if (firmSize < 0)
            QFile::remove(s.firmFile);
        else
            Setup::write(s.firmFile, QByteArray(firmSize, 'x'));
        BootSim sim;
        QVERIFY(sim.start(s.dir.path()));
        const UpdaterRun r = runUpdater(s.args(sim.link));
        QCOMPARE(r.lines.mid(3), tail);
        QCOMPARE(r.exitCode, 1);
        sim.stop();
        QVERIFY2(sim.log().contains(" 0 exchanges"), "nothing was sent");
    }

    void projectOnly()
    {
        Setup s(128, 675);
        BootSim sim;
        QVERIFY(sim.start(s.dir.path()));
        const UpdaterRun r = runUpdater(s.args(sim.link, "NO", "FR", "pw", "pr"));
        QCOMPARE(r.lines, (QStringList{"INIT: Waiting...", "FIRMWARE: Not Used", "PROJECT: Waiting...", "INIT: OK",
                                       "PROJECT: Write in Progress...", "PROJECT: Read in Progress...",
                                       "PROJECT: OK"}));
        QCOMPARE(r.exitCode, 0);
        const QByteArray mem = sim.stop();
        QCOMPARE(mem.mid(0x24000, 675), s.project);
        QCOMPARE(mem.mid(0x4000, 128), QByteArray(128, '\xFF'));
    }

    void nothingToDo()
    {
        const UpdaterRun r = runUpdater({"somewhere", "NO", "NO", "NO", "NO", "f", "b/", "--exit-when-done"});
        QVERIFY(r.finished);
        QCOMPARE(r.exitCode, 1);
        QVERIFY(r.lines.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestEndToEnd)
#include "tst_endtoend.moc"
