// What is on the gateway, from the command line: a project's image in the
// simulated device is read out by the updater, explained, compared with the
// project and recovered into a project whose image is the device's.
#include "OutputsFixture.h"
#include "ProgramRun.h"

#include <QElapsedTimer>
#include <QtTest>

using namespace OutputsFixture;

class TestReadBack : public QObject
{
    Q_OBJECT
private slots:
    void wholeRoad_data();
    void wholeRoad();
};

void TestReadBack::wholeRoad_data()
{
    QTest::addColumn<int>("rows");
    QTest::newRow("golden project") << 0;
    // Twenty rows each way: the parameter block lies past the first block.
    QTest::newRow("twenty rows") << 20;
}

void TestReadBack::wholeRoad()
{
#if !defined(GW_BOOTSIM_EXE) || !defined(GW_UPDATER_EXE)
    QSKIP("needs the boot loader simulator and the updater (POSIX only)");
#else
    QFETCH(int, rows);
    Project p;
    p.copyGoldenProject();
    if (rows) {
        p.receive(repeat(rows, [](int i) { return plainReceive(i); }));
        p.send(repeat(rows, [](int i) { return plainSend(i); }));
        p.parGen(true, true);
    }
    ProgramRun::Result r = ProgramRun::configurator({"--image", p.dir});
    QVERIFY2(r.code == 0, qPrintable(r.err));
    const QByteArray image = readAll(p.path(QStringLiteral("bin/bank.bin")));

    // The device: erased memory, the image at the configuration region.
    const QString memory = p.tmp.path() + QStringLiteral("/memory.bin");
    {
        QFile f(memory);
        QVERIFY(f.open(QIODevice::WriteOnly));
        const QByteArray mem = QByteArray(0x24000, '\xFF') + image + QByteArray(0x4000 - image.size(), '\xFF');
        QCOMPARE(f.write(mem), qint64(mem.size()));
    }
    const QString link = p.tmp.path() + QStringLiteral("/gwsim-%1").arg(QCoreApplication::applicationPid());
    QProcess sim;
    sim.start(QStringLiteral(GW_BOOTSIM_EXE), {"--link", link, "--load", memory, "--no-pacing"});
    QVERIFY(sim.waitForStarted(5000));
    QElapsedTimer t;
    t.start();
    while (!sim.canReadLine() && t.elapsed() < 5000)
        sim.waitForReadyRead(100);
    QVERIFY(sim.readLine().startsWith("bootsim: ready"));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const QString device = p.tmp.path() + QStringLiteral("/device.bin");
    r = ProgramRun::run(QStringLiteral(GW_UPDATER_EXE), {"--read-project", link, device}, env);
    sim.terminate();
    sim.waitForFinished(5000);
    QVERIFY2(r.code == 0, qPrintable(r.err));
    QCOMPARE(readAll(device), image);

    r = ProgramRun::configurator({"--explain-image", device});
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out.count(QLatin1Char('\n')), 1 + 4 + 10 * (rows ? rows : 3) + 5 * (rows ? rows : 2) + 17 + 2);
    r = ProgramRun::configurator({"--compare-image", p.dir, device});
    QCOMPARE(r.code, 0);
    QCOMPARE(r.out, QStringLiteral("The image is this project's.\n"));

    const QString found = p.tmp.path() + QStringLiteral("/Found");
    r = ProgramRun::configurator({"--recover", device, found});
    QCOMPARE(r.code, 0);
    const QString rebuilt = p.tmp.path() + QStringLiteral("/rebuilt.bin");
    r = ProgramRun::configurator({"--image", found, rebuilt});
    QCOMPARE(r.code, 0);
    QCOMPARE(readAll(rebuilt), image);
#endif
}

QTEST_GUILESS_MAIN(TestReadBack)
#include "tst_readback.moc"
