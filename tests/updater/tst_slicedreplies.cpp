// The real updater program against the boot loader simulator over a
// pseudo-terminal, with the simulator handing its replies over in two parts
// as a USB serial adapter does (a latency timer, commonly 16 ms): the update
// still completes, every block is sent once, and the device memory equals
// the files.
#include "BootProtocol.h"
#include "BootSim.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

QByteArray randomBytes(int n, quint32 seed)
{
    QRandomGenerator g(seed);
    QByteArray b(n, 0);
    for (int i = 0; i < n; ++i)
        b[i] = char(g.bounded(256));
    return b;
}

int blocks(int size)
{
    return (size + BootProtocol::BlockSize - 1) / BootProtocol::BlockSize;
}

// "bootsim: 30 exchanges, 15 blocks written, 15 read, ..., 30 sliced"
long simCount(const QString &log, const char *what)
{
    const QRegularExpression re(QStringLiteral("(\\d+) %1").arg(QLatin1String(what)));
    const auto m = re.match(log);
    return m.hasMatch() ? m.captured(1).toLong() : -1;
}

struct Files {
    QTemporaryDir dir;
    QByteArray firmware, project;
    QString firmFile, binDir;
    Files(int firmSize, int projSize, quint32 seed)
    {
        firmware = randomBytes(firmSize, seed);
        project = randomBytes(projSize, seed + 1);
        QDir(dir.path()).mkpath("MASTER");
        QDir(dir.path()).mkpath("bin");
        firmFile = dir.filePath("MASTER/sim40918.sim");
        binDir = dir.filePath("bin") + "/";
        write(firmFile, firmware);
        write(binDir + "bank.bin", project);
    }
    static void write(const QString &path, const QByteArray &data)
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(data), qint64(data.size()));
    }
    QStringList args(const QString &port) const
    {
        return {port, "FW", "FR", "PW", "PR", firmFile, binDir, "--exit-when-done"};
    }
    QStringList scratch() const
    {
        return QDir(dir.filePath("MASTER")).entryList({"*.b79"}) + QDir(dir.filePath("bin")).entryList({"*.b79"});
    }
};

} // namespace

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
        Files f(8 * 128 + 77, 675, seed.toUInt());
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
