// The serial line under faults, over a real pseudo-terminal to the boot
// loader simulator: corrupted, dropped and negative replies and garbled
// frames at 1 %, 5 % and 10 %; devices that cannot finish; a port that
// disappears in the middle of any of the four transfers. Whatever happens,
// an update either completes with the device memory equal to the files, or
// ends with "Error" within the retry bound: never a hang, a crash or a
// wrong byte in the device.
#include "BootProtocol.h"

// The simulator runs on pseudo-terminals; where it is not built, nothing
// here can run.
#if !defined(GW_BOOTSIM_EXE) || !defined(GW_UPDATER_EXE)
#define GW_SERIAL_FAULTS_SKIP
#undef GW_BOOTSIM_EXE
#undef GW_UPDATER_EXE
#define GW_BOOTSIM_EXE ""
#define GW_UPDATER_EXE ""
#endif
#include "BootSim.h"
#include "arm_usb.h"

#include <QSignalSpy>
#include <QTest>

namespace {

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The region holds the image, its last block padded with zeros, and the
// rest of the region is as the simulator started (0xFF): nothing landed
// where it should not.
void compareRegion(const QByteArray &memory, uint32_t first, uint32_t last, const QByteArray &image)
{
    QCOMPARE(memory.size(), 0x28000);
    QCOMPARE(memory.mid(int(first), image.size()), image);
    const int padded = blocks(int(image.size())) * BootProtocol::BlockSize;
    QCOMPARE(memory.mid(int(first) + image.size(), padded - image.size()),
             QByteArray(padded - image.size(), '\0'));
    const int rest = int(last - first + 1) - padded;
    QCOMPARE(memory.mid(int(first) + padded, rest), QByteArray(rest, '\xFF'));
}

QStringList faultOptions(const QString &percent, bool drops, const QString &seed)
{
    QStringList o{"--no-pacing", "--device-delay-us", "0", "--seed", seed, "--corrupt-reply", percent, "--nak",
                  percent, "--corrupt-frame", percent};
    if (drops)
        o << "--drop-reply" << percent;
    return o;
}

// The link in this process over the pseudo-terminal, with shorter reply
// limits, so that a dropped reply costs 0.4 s instead of 11 s (write) or
// 0.5 s (read). The simulator answers at once, so they are still ample.
struct LinkRun {
    Tarm_SER link;
    explicit LinkRun(const QString &device)
    {
        link.DeviceName = device;
        link.timings.ackLimitMs = 400;
        link.timings.blockReplyLimitMs = 300;
    }
    ~LinkRun()
    {
        link.Stop();
        link.wait(5000);
    }
    bool start()
    {
        link.start();
        return QTest::qWaitFor([&] { return link.PortOpen.load() == 1; }, 5000);
    }
    // Runs one transfer to its end; false when it failed.
    bool transfer(bool write, int region, const QString &file, qint64 length)
    {
        link.FileName = file;
        qint64 size = 0;
        const int32_t started = write ? link.StartWrite(region, size) : link.StartRead(region, length);
        if (started != 1)
            return false;
        // Far beyond any run here; only a hang reaches it.
        if (!QTest::qWaitFor([&] { return link.State.load() == Tarm_SER::Idle; }, 120000))
            return false;
        return !link.LastTransferFailed();
    }
};

} // namespace

class SerialFaults : public QObject
{
    Q_OBJECT

    void addRates()
    {
        QTest::addColumn<QString>("percent");
        QTest::addColumn<QString>("seed");
        QTest::newRow("1 %") << "1" << "101";
        QTest::newRow("5 %") << "5" << "105";
        QTest::newRow("10 %") << "10" << "110";
    }

private slots:
    void initTestCase()
    {
#ifdef GW_SERIAL_FAULTS_SKIP
        QSKIP("needs the boot loader simulator and the updater program");
#endif
    }

    // Every kind of fault at the given rate, dropped replies included: both
    // images written and read back through the link; the device memory
    // equals the files and the read-back files equal them too.
    void noisyLineThroughTheLink_data() { addRates(); }
    void noisyLineThroughTheLink()
    {
        QFETCH(QString, percent);
        QFETCH(QString, seed);
        UpdateFiles f(4 * 1024 + 77, 1500, seed.toUInt());
        BootSim sim;
        QVERIFY(sim.start(f.dir.path(), faultOptions(percent, true, seed)));
        {
            LinkRun run(sim.link);
            QVERIFY(run.start());
            const QString back = f.dir.filePath("back.b79");
            QVERIFY(run.transfer(true, 0, f.firmFile, 0));
            QVERIFY(run.transfer(false, 0, back, f.firmware.size()));
            QCOMPARE(readFile(back).left(f.firmware.size()), f.firmware);
            QVERIFY(run.transfer(true, 1, f.binDir + "bank.bin", 0));
            QVERIFY(run.transfer(false, 1, back, f.project.size()));
            QCOMPARE(readFile(back).left(f.project.size()), f.project);
        }
        const QByteArray memory = sim.stop();
        compareRegion(memory, BootProtocol::FirmwareRegion.first, BootProtocol::FirmwareRegion.last, f.firmware);
        compareRegion(memory, BootProtocol::ProjectRegion.first, BootProtocol::ProjectRegion.last, f.project);
        QCOMPARE(memory.left(0x4000), QByteArray(0x4000, '\xFF'));
        const QString log = sim.log();
        QCOMPARE(simCount(log, "refused"), 0L);
        if (percent != QLatin1String("1"))
            QVERIFY2(simCount(log, "faults") > 0, qPrintable(log));
    }

    // The real updater program at the same rates. Dropped write replies are
    // left to the link test above: the program waits the full 11 s for each.
    void noisyLineThroughTheProgram_data() { addRates(); }
    void noisyLineThroughTheProgram()
    {
        QFETCH(QString, percent);
        QFETCH(QString, seed);
        UpdateFiles f(3 * 1024 + 5, 675, seed.toUInt() + 50);
        BootSim sim;
        QVERIFY(sim.start(f.dir.path(), faultOptions(percent, false, seed)));
        const UpdaterRun r = runUpdater(f.args(sim.link), 120000);
        QVERIFY2(r.finished, "the updater must not hang");
        QCOMPARE(r.lines, AllOk);
        QCOMPARE(r.exitCode, 0);
        const QByteArray memory = sim.stop();
        compareRegion(memory, BootProtocol::FirmwareRegion.first, BootProtocol::FirmwareRegion.last, f.firmware);
        compareRegion(memory, BootProtocol::ProjectRegion.first, BootProtocol::ProjectRegion.last, f.project);
        QVERIFY(f.scratch().isEmpty());
        QCOMPARE(simCount(sim.log(), "refused"), 0L);
    }

    // A block that keeps failing ends the transfer after exactly ten tries:
    // the simulator sees the blocks done plus ten, and nothing after them.
    void cannotCompleteEndsWithinTheRetryBound_data()
    {
        QTest::addColumn<bool>("write");
        QTest::addColumn<int>("answered");
        QTest::newRow("write, device silent after 7 blocks") << true << 7;
        QTest::newRow("read, device silent after 3 blocks") << false << 3;
        QTest::newRow("write, device silent from the start") << true << 0;
    }
    void cannotCompleteEndsWithinTheRetryBound()
    {
        QFETCH(bool, write);
        QFETCH(int, answered);
        UpdateFiles f(20 * 128, 128, 7);
        BootSim sim;
        QVERIFY(sim.start(f.dir.path(), {"--no-pacing", "--silent-after", QString::number(answered)}));
        {
            LinkRun run(sim.link);
            run.link.timings.ackLimitMs = 300;
            run.link.timings.blockReplyLimitMs = 200;
            QVERIFY(run.start());
            QVERIFY(!run.transfer(write, 0, write ? f.firmFile : f.dir.filePath("back.b79"), write ? 0 : 20 * 128));
            QCOMPARE(run.link.CurAddr.load(), BootProtocol::FirmwareRegion.first + 128u * uint32_t(answered));
            // Idle again: nothing more is sent.
            QTest::qWait(400);
        }
        sim.stop();
        QCOMPARE(simCount(sim.log(), "exchanges"), long(answered + 10));
    }

    // The program against a device that refuses every block.
    void refusedEveryBlockEndsWithError()
    {
        UpdateFiles f(4 * 128, 128, 9);
        BootSim sim;
        QVERIFY(sim.start(f.dir.path(), {"--no-pacing", "--nak", "100"}));
        const UpdaterRun r = runUpdater(f.args(sim.link), 120000);
        QVERIFY2(r.finished, "the updater must not hang");
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.lines.mid(4), (QStringList{"FIRMWARE: Write in Progress...", "FIRMWARE: Error"}));
        const QByteArray memory = sim.stop();
        QCOMPARE(memory, QByteArray(0x28000, '\xFF'));
        QCOMPARE(simCount(sim.log(), "exchanges"), 10L);
    }

    // The simulator closes its side of the line during each of the four
    // transfers in turn: the transfer running shows "Error", the ones before
    // it stay "OK" with their images in the device, the program ends.
    void portDisappears_data()
    {
        const int fw = blocks(16 * 128 + 9), pj = blocks(675);
        QTest::addColumn<int>("after");
        QTest::addColumn<QStringList>("tail");
        QTest::addColumn<int>("complete"); // images completed before the close
        QTest::newRow("firmware write") << 4 << QStringList{"FIRMWARE: Write in Progress...", "FIRMWARE: Error"} << 0;
        QTest::newRow("firmware read-back")
            << fw + 3 << QStringList{"FIRMWARE: Write in Progress...", "FIRMWARE: Read in Progress...", "FIRMWARE: Error"}
            << 0;
        QTest::newRow("project write")
            << 2 * fw + 2
            << QStringList{"FIRMWARE: Write in Progress...", "FIRMWARE: Read in Progress...", "FIRMWARE: OK",
                           "PROJECT: Write in Progress...", "PROJECT: Error"}
            << 1;
        QTest::newRow("project read-back")
            << 2 * fw + pj + 1
            << QStringList{"FIRMWARE: Write in Progress...", "FIRMWARE: Read in Progress...", "FIRMWARE: OK",
                           "PROJECT: Write in Progress...", "PROJECT: Read in Progress...", "PROJECT: Error"}
            << 2;
    }
    void portDisappears()
    {
        QFETCH(int, after);
        QFETCH(QStringList, tail);
        QFETCH(int, complete);
        UpdateFiles f(16 * 128 + 9, 675, 21);
        BootSim sim;
        QVERIFY(sim.start(f.dir.path(), {"--no-pacing", "--close-after", QString::number(after)}));
        const UpdaterRun r = runUpdater(f.args(sim.link), 120000);
        QVERIFY2(r.finished, "the updater must not hang");
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.lines.mid(4), tail);
        QVERIFY(f.scratch().isEmpty());
        const QByteArray memory = sim.stop();
        if (complete >= 1)
            compareRegion(memory, BootProtocol::FirmwareRegion.first, BootProtocol::FirmwareRegion.last, f.firmware);
        if (complete >= 2)
            compareRegion(memory, BootProtocol::ProjectRegion.first, BootProtocol::ProjectRegion.last, f.project);
        QCOMPARE(simCount(sim.log(), "refused"), 0L);
    }
};

QTEST_GUILESS_MAIN(SerialFaults)
#include "tst_serialfaults.moc"
