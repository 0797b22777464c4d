// Ser_40918_Update --read-project: the configuration image read out of the
// device, through the boot loader simulator over a pseudo-terminal, and the
// window's "Stop" over the in-memory line.
#include "BootSim.h"
#include "ImageLayout.h"
#include "MemoryDevice.h"
#include "ProjectRead.h"

#include <QAccessible>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>

namespace {

// An image of the given shape whose fields are random bytes where the layout
// lets them be: the read must take its length from the header and the block.
QByteArray image(int receive, int send, bool parameters, int timers, quint32 seed)
{
    using namespace ImageLayout;
    // The parts follow each other without gaps: header, receive records, send records, parameter
    // block if there is one, timers. For 0 receive records, 2700 send records and parameters, tx
    // is 16, block is 16 + 2700 x 6 = 16216 and timerAt is 16235.
    const int tx = kHeaderSize + receive * kReceiveRecordSize;
    const int block = tx + send * kSendRecordSize;
    const int timerAt = block + (parameters ? kParameterBlockSize : 0);
    // Random bytes fill the whole image first and the offsets are written over them, so the order
    // must stay. The seed makes a failing row repeatable.
    QByteArray img = randomBytes(timerAt + timers * kTimerSize, seed);
    const std::vector<Field> &h = fields(Header);
    write(&img, 0, h[ReceiveOffset], kHeaderSize);
    write(&img, 0, h[SendOffset], uint32_t(tx));
    write(&img, 0, h[ParametersOffset], uint32_t(block));
    write(&img, 0, h[TimersOffset], uint32_t(timerAt));
    // The timer count is kept inside the parameter block, so without that block there is nowhere
    // to store it.
    if (parameters)
        write(&img, block, fields(Parameters)[PTimerCount], uint32_t(timers));
    return img;
}

// The simulator's memory: erased, with the image at the configuration region.
QString memoryFile(const QTemporaryDir &dir, const QByteArray &region)
{
    // The configuration region begins at 0x24000, right after these erased bytes, so appending
    // puts the image at its place.
    QByteArray mem(0x24000, '\xFF');
    mem += region;
    const QString path = dir.filePath("memory.bin");
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(mem) != mem.size())
        qWarning() << "cannot write" << path;
    return path;
}

// Starts out as a run that failed: until the process has ended, finished is false and exitCode is
// none of the updater's own.
struct ReadRun {
    int exitCode = -1;
    bool finished = false;
    QStringList lines;
    QString err;
};

ReadRun readProject(const QStringList &args, int timeoutMs = 60000)
{
    QProcess p;
    startUpdater(p, QStringList{"--read-project"} + args);
    ReadRun r;
    r.finished = p.waitForFinished(timeoutMs);
    // A hung updater is killed and waited for, so no process outlives the test. Its exit code then
    // means nothing, which is why the tests check finished first.
    if (!r.finished) {
        p.kill();
        p.waitForFinished();
    }
    r.exitCode = p.exitCode();
    r.lines = QString::fromLocal8Bit(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    r.err = QString::fromLocal8Bit(p.readAllStandardError());
    return r;
}

// The complete output of a good read, compared line by line, so an extra, missing or reordered
// status line fails the test as well.
const QStringList ReadOk = {"INIT: Waiting...", "PROJECT: Waiting...", "INIT: OK", "PROJECT: Read in Progress...",
                            "PROJECT: OK"};

} // namespace

class TestReadProject : public QObject
{
    Q_OBJECT
private slots:
    void exactBytes_data();
    void exactBytes();
    void refused_data();
    void refused();
    void wrongArguments_data();
    void wrongArguments();
    void stopInTheWindow_data();
    void stopInTheWindow();
};

void TestReadProject::exactBytes_data()
{
    QTest::addColumn<QByteArray>("img");
    QTest::addColumn<QStringList>("simOptions");
    const QStringList plain{"--no-pacing"};
    const QStringList sliced{"--no-pacing", "--slice", "60", "--slice-gap", "20", "--seed", "3"};
    QTest::newRow("empty project") << image(0, 0, false, 0, 1) << plain;
    QTest::newRow("one block") << image(3, 2, true, 2, 2) << plain;
    // The parameter block lies beyond the first block: a second read finds it.
    QTest::newRow("30 rows each, 10 timers") << image(30, 30, true, 10, 3) << plain;
    QTest::newRow("block at a block's edge") << image(8, 1, true, 0, 4) << plain;
    QTest::newRow("sliced replies") << image(30, 30, true, 10, 5) << sliced;
    // With no records the timer count stands at 16 + 18 = 34, inside the first 128 bytes, but the
    // 255 timers reach past them. The length has to come from the count, not from the offsets
    // alone.
    QTest::newRow("255 timers") << image(0, 0, true, 255, 6) << plain;
}

void TestReadProject::exactBytes()
{
    SKIP_WITHOUT_BOOTSIM();
    QFETCH(QByteArray, img);
    QFETCH(QStringList, simOptions);
    QTemporaryDir dir;
    // Declared after dir and so destroyed first: the simulator goes before the folder it works in.
    BootSim sim;
    // What follows the image in the region must not reach the file.
    QVERIFY(sim.start(dir.path(), simOptions + QStringList{"--load", memoryFile(dir, img + randomBytes(300, 9))}));
    const QString out = dir.filePath("device.bin");
    const ReadRun r = readProject({sim.link, out});
    QVERIFY(r.finished);
    QCOMPARE(r.lines, ReadOk);
    QCOMPARE(r.exitCode, 0);
    QFile f(out);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // Compared as hex, so that a mismatch prints readable digits.
    QCOMPARE(f.readAll().toHex(), img.toHex());
    QVERIFY(QDir(dir.path()).entryList({"*.b79"}).isEmpty());
    // Stopped before its log is read, so the log is complete when the writes are counted.
    sim.stop();
    const QString log = sim.log();
    QCOMPARE(simCount(log, "blocks written"), 0L); // a read only
}

void TestReadProject::refused_data()
{
    QTest::addColumn<QStringList>("simOptions");
    QTest::addColumn<QByteArray>("region");
    QTest::addColumn<QString>("tail");
    QTest::addColumn<QString>("reason");
    const QByteArray big = image(30, 30, true, 10, 3);
    QTest::newRow("dead device") << QStringList{"--no-pacing", "--silent-after", "0"} << big << "PROJECT: Error"
                                 << "did not answer";
    QTest::newRow("dies after the header") << QStringList{"--no-pacing", "--silent-after", "1"} << big
                                           << "PROJECT: Error" << "did not answer";
    // The empty region leaves the memory file ending at 0x24000, with nothing stored for the
    // configuration.
    QTest::newRow("erased region") << QStringList{"--no-pacing"} << QByteArray() << "PROJECT: Error"
                                   << "holds no configuration image: its configuration region is erased.";
    QByteArray zeroHeader(16, '\0');
    QTest::newRow("no header") << QStringList{"--no-pacing"} << zeroHeader << "PROJECT: Error"
                               << "holds no configuration image: The image is not valid at byte offset 0";
    // Parameters at 16216, timers at 16235: 200 of them would run past the region.
    QByteArray wrongCount = image(0, 2700, true, 0, 8);
    // Byte 18 is the last of the parameter block, the timer count. From 16235 to the region's end
    // at 16384 there are 149 bytes, too few for 200 timers of any size.
    wrongCount[16216 + 18] = char(200);
    QTest::newRow("timers past the region") << QStringList{"--no-pacing"} << wrongCount << "PROJECT: Error"
                                            << "run past the device's 16384 bytes";
    QTest::newRow("no device") << QStringList() << QByteArray() << "INIT: Device Not Found" << "not found";
}

void TestReadProject::refused()
{
    SKIP_WITHOUT_BOOTSIM();
    QFETCH(QStringList, simOptions);
    QFETCH(QByteArray, region);
    QFETCH(QString, tail);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    BootSim sim;
    QString link = dir.filePath("no-such-port");
    // A row without simulator options starts no simulator, and link keeps the path of a port that
    // does not exist.
    if (!simOptions.isEmpty()) {
        QVERIFY(sim.start(dir.path(), simOptions + QStringList{"--load", memoryFile(dir, region)}));
        link = sim.link;
    }
    const QString out = dir.filePath("device.bin");
    const ReadRun r = readProject({link, out});
    QVERIFY2(r.finished, "the read must not hang");
    QCOMPARE(r.exitCode, 1);
    // Only the last status line is compared, because the lines before it depend on how far the
    // read came.
    QCOMPARE(r.lines.last(), tail);
    QVERIFY2(r.err.contains(reason), qPrintable(r.err));
    // A failed read leaves neither the output file nor a .b79 file behind, so nobody can take part
    // of an image for a whole one.
    QVERIFY(!QFileInfo::exists(out));
    QVERIFY(QDir(dir.path()).entryList({"*.b79"}).isEmpty());
}

void TestReadProject::wrongArguments_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::newRow("no output") << QStringList{"port"};
    QTest::newRow("empty output") << QStringList{"port", ""};
    QTest::newRow("three") << QStringList{"port", "a", "b"};
}

void TestReadProject::wrongArguments()
{
    QFETCH(QStringList, args);
    const ReadRun r = readProject(args);
    QVERIFY(r.finished);
    // Exit code 2 marks a wrong call, as against 1 for a read that failed. The usage text goes to
    // the error stream and no status line is printed.
    QCOMPARE(r.exitCode, 2);
    QVERIFY2(r.err.contains("usage: Ser_40918_Update --read-project PORT OUTPUT-FILE"), qPrintable(r.err));
    QVERIFY(r.lines.isEmpty());
}

void TestReadProject::stopInTheWindow_data()
{
    QTest::addColumn<bool>("closeBox");
    QTest::newRow("Stop") << false;
    QTest::newRow("closing the window") << true;
}

void TestReadProject::stopInTheWindow()
{
    QFETCH(bool, closeBox);
    // A device that answers slowly: "Stop" ends the read, nothing is written.
    MemoryDevice device;
    const QByteArray img = image(30, 30, true, 10, 3);
    // As many bytes are replaced as are put in, so the memory keeps its size.
    device.memory.replace(0x24000, img.size(), img);
    std::atomic<bool> release{false};
    device.fault = [&release](int, const QByteArray &) {
        // Holds each reply back for up to 50 x 10 ms = 500 ms, or until release is set, so the
        // read is still under way when the timer clicks.
        for (int i = 0; i < 50 && !release.load(); ++i)
            QThread::msleep(10);
        return QByteArray();
    };
    QTemporaryDir dir;
    const QString out = dir.filePath("device.bin");
    // Declared after device and release, so the window is destroyed before the two things its read
    // depends on.
    TReadProject w("\\\\.\\COM4", out, nullptr, [l = device.line()] { return std::make_unique<MemorySerialPort>(l); });
    QSignalSpy quit(&w, &TReadProject::quitRequested);
    // Read by its caption as a dialog; its lines by their captions.
    QAccessibleInterface *window = QAccessible::queryAccessibleInterface(&w);
    QVERIFY(window);
    QCOMPARE(window->role(), QAccessible::Dialog);
    QCOMPARE(window->text(QAccessible::Name), QStringLiteral("DI40926 Serial Update - Read Project"));
    QCOMPARE(w.LProj->accessibleName(), QStringLiteral("PROJECT :"));
    // The read runs in the window's own event loops: the click comes from a
    // timer there, once the read is under way.
    QTimer clicker;
    bool clicked = false;
    connect(&clicker, &QTimer::timeout, &w, [&] {
        // The timer fires every 20 ms and passes over the ticks before the read has begun. clicked
        // keeps later ticks from pressing again.
        if (clicked || w.LProj->text() != QLatin1String("Read in Progress..."))
            return;
        clicked = true;
        QCOMPARE(w.BStop->text(), QStringLiteral("Stop"));
        if (closeBox)
            w.close();
        else
            QTest::mouseClick(w.BStop, Qt::LeftButton);
        // Set after the click, so the reply being held back no longer delays the end of the read.
        release = true;
    });
    // Started before begin(), because the read may already be running in there and the click has
    // to come from within it.
    clicker.start(20);
    w.show();
    w.begin();
    QTRY_COMPARE_WITH_TIMEOUT(quit.count(), 1, 10000);
    QVERIFY(clicked);
    // The signal carries the exit code: a stop by the user gives 1, the same as a failed read on
    // the command line.
    QCOMPARE(quit.at(0).at(0).toInt(), 1);
    QCOMPARE(w.reason(), QStringLiteral("Stopped; nothing is written."));
    QVERIFY(!QFileInfo::exists(out));
    QVERIFY(!w.running());
}

// The window test needs widgets and mouse events, so this program runs with the full application
// object.
QTEST_MAIN(TestReadProject)
#include "tst_readproject.moc"
