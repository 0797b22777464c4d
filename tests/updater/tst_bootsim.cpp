// The boot loader simulator itself, spoken to directly over its link.
#include "BootProtocol.h"
#include "BootSim.h"

#include <QElapsedTimer>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Sends one frame and collects the reply until the line stays quiet.
QByteArray exchange(QSerialPort &port, const QByteArray &frame, int quietMs = 100)
{
    port.clear();
    port.write(frame);
    port.waitForBytesWritten(1000);
    QByteArray reply;
    while (port.waitForReadyRead(quietMs))
        reply += port.readAll();
    return reply + port.readAll();
}

QByteArray block(char fill)
{
    return QByteArray(128, fill);
}

QByteArray writeFrame(uint32_t addr, const QByteArray &data)
{
    return BootProtocol::dataFrame(0, addr, BootProtocol::CodeWrite, reinterpret_cast<const uint8_t *>(data.constData()),
                                   int(data.size()));
}
} // namespace

class TestBootSim : public QObject
{
    Q_OBJECT
private slots:
    void init() { SKIP_WITHOUT_BOOTSIM(); }

    void help()
    {
        QProcess p;
        p.start(GW_BOOTSIM_EXE, {"--help"});
        QVERIFY(p.waitForFinished(5000));
        QCOMPARE(p.exitCode(), 0);
        const QByteArray text = p.readAllStandardOutput();
        for (const char *opt : {"--link", "--baud", "--no-pacing", "--device-delay-us", "--load", "--dump",
                                "--corrupt-reply", "--drop-reply", "--nak", "--corrupt-frame", "--seed",
                                "--silent-after", "--close-after", "--slice", "--slice-gap"})
            QVERIFY2(text.contains(opt), opt);
        p.start(GW_BOOTSIM_EXE, {"--link"});
        QVERIFY(p.waitForFinished(5000));
        QCOMPARE(p.exitCode(), 2);
    }

    void answersAndRefuses()
    {
        QTemporaryDir dir;
        QByteArray initial(0x28000, '\0');
        for (int i = 0; i < initial.size(); ++i)
            initial[i] = char(i >> 7);
        QFile f(dir.filePath("initial.bin"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(initial);
        f.close();
        BootSim sim;
        QVERIFY(sim.start(dir.path(), {"--no-pacing", "--load", f.fileName()}));
        QSerialPort port(sim.link);
        QVERIFY(port.open(QIODevice::ReadWrite));

        QCOMPARE(exchange(port, writeFrame(0x4000, block('\x42'))), QByteArray("02 O.K.\r"));
        QCOMPARE(exchange(port, writeFrame(0x27F80, block('\x43'))), QByteArray("02 O.K.\r"));
        const QByteArray reply = exchange(port, BootProtocol::commandFrame(0, 0x4000, 3, 0x80));
        QCOMPARE(reply.size(), 258);
        const BootProtocol::BlockReply r = BootProtocol::decodeBlockReply(reply);
        QVERIFY(r.valid);
        QCOMPARE(r.data, block('\x42'));
        QCOMPARE(BootProtocol::decodeBlockReply(exchange(port, BootProtocol::commandFrame(0, 0x4080, 3, 0x80))).data,
                 initial.mid(0x4080, 128));

        // Outside the writable memory: refused, reported, memory unchanged.
        QCOMPARE(exchange(port, writeFrame(0x3F80, block('\x44'))), QByteArray("02 ERR.\r"));
        QCOMPARE(exchange(port, writeFrame(0x27F81, block('\x44'))), QByteArray("02 ERR.\r"));
        QCOMPARE(exchange(port, BootProtocol::commandFrame(0, 0x28000, 3, 0x80)), QByteArray("03 ERR.\r"));
        // A bad checksum is refused too.
        QByteArray bad = writeFrame(0x4100, block('\x45'));
        bad[20] = bad[20] == '4' ? '5' : '4';
        QCOMPARE(exchange(port, bad), QByteArray("02 ERR.\r"));
        port.close();

        const QByteArray mem = sim.stop();
        QByteArray expected = initial;
        expected.replace(0x4000, 128, block('\x42'));
        expected.replace(0x27F80, 128, block('\x43'));
        QCOMPARE(mem, expected);
        const QString log = sim.log();
        QCOMPARE(log.count("bootsim: refused"), 3);
        QVERIFY(log.contains("0x003F80"));
        QVERIFY(!QFile::exists(sim.link)); // the link goes with the simulator
    }

    void neverFasterThanTheLine()
    {
        QTemporaryDir dir;
        BootSim sim;
        QVERIFY(sim.start(dir.path(), {"--baud", "9600", "--device-delay-us", "0"}));
        QSerialPort port(sim.link);
        QVERIFY(port.open(QIODevice::ReadWrite));
        // 273 + 8 bytes at 9600 baud: at least 292 ms until the whole answer.
        QElapsedTimer t;
        t.start();
        port.write(writeFrame(0x4000, block('\x01')));
        QByteArray reply;
        while (reply.size() < 8 && t.elapsed() < 5000 && port.waitForReadyRead(1000))
            reply += port.readAll();
        QCOMPARE(reply, QByteArray("02 O.K.\r"));
        QVERIFY2(t.elapsed() >= 285, qPrintable(QString::number(t.elapsed())));
        // 15 + 258 bytes: at least 284 ms.
        t.restart();
        port.write(BootProtocol::commandFrame(0, 0x4000, 3, 0x80));
        reply.clear();
        while (reply.size() < 258 && t.elapsed() < 5000 && port.waitForReadyRead(1000))
            reply += port.readAll();
        QCOMPARE(reply.size(), 258);
        QVERIFY2(t.elapsed() >= 280, qPrintable(QString::number(t.elapsed())));
        port.close();
        sim.stop();
    }

    // Every reply in two pieces 150 ms apart: the first piece alone, then
    // nothing for the gap, then the rest; together the whole reply.
    void slicesReplies()
    {
        QTemporaryDir dir;
        BootSim sim;
        QVERIFY(sim.start(dir.path(), {"--no-pacing", "--slice", "100", "--slice-gap", "150", "--seed", "9"}));
        QSerialPort port(sim.link);
        QVERIFY(port.open(QIODevice::ReadWrite));
        const QList<QPair<QByteArray, int>> exchanges{{writeFrame(0x4000, block('\x42')), 8},
                                                      {BootProtocol::commandFrame(0, 0x4000, 3, 0x80), 258}};
        QList<QByteArray> replies;
        for (const auto &[frame, size] : exchanges) {
            port.write(frame);
            QByteArray first;
            if (port.waitForReadyRead(2000))
                first += port.readAll();
            while (port.waitForReadyRead(30)) // the first part may come in pieces
                first += port.readAll();
            QVERIFY2(first.size() >= 1 && first.size() < size, first.constData());
            QElapsedTimer t; // 30 ms of the gap are gone
            t.start();
            QByteArray reply = first;
            while (reply.size() < size && port.waitForReadyRead(2000))
                reply += port.readAll();
            QVERIFY2(t.elapsed() >= 90, qPrintable(QString::number(t.elapsed())));
            QCOMPARE(reply.size(), size);
            replies << reply;
        }
        QCOMPARE(replies[0], QByteArray("02 O.K.\r"));
        QVERIFY(BootProtocol::decodeBlockReply(replies[1]).valid);
        QCOMPARE(BootProtocol::decodeBlockReply(replies[1]).data, block('\x42'));
        port.close();
        sim.stop();
        QVERIFY(sim.log().contains("2 exchanges, 1 blocks written, 1 read, 0 refused, 0 malformed, 0 faults, 2 sliced"));
    }

    void closeAfterRemovesThePort()
    {
        QTemporaryDir dir;
        BootSim sim;
        QVERIFY(sim.start(dir.path(), {"--no-pacing", "--close-after", "1"}));
        QSerialPort port(sim.link);
        QVERIFY(port.open(QIODevice::ReadWrite));
        exchange(port, writeFrame(0x4000, block('\x01'))); // the hang-up may swallow the reply
        QTRY_VERIFY(!QFile::exists(sim.link));
        port.close();
        QVERIFY(!port.open(QIODevice::ReadWrite));
        sim.stop();
        QVERIFY(sim.log().contains("closed the line after 1 exchanges"));
    }
};

QTEST_GUILESS_MAIN(TestBootSim)
#include "tst_bootsim.moc"
