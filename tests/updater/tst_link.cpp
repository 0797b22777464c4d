// The link thread against an in-memory line: blocks, padding, regions,
// retries, failures and the hand-over through State.
#include "BootProtocol.h"
#include "MemoryDevice.h"
#include "arm_usb.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <thread>

namespace {
// Bytes run 5, 18, 31 and so on, modulo 256. As 13 is odd, the sequence repeats only after 256
// bytes, which is two blocks. Each byte of a block therefore differs by 0x80 from the same byte of
// its neighbour, so data that lands one block off shows in a comparison.
QByteArray pattern(int n)
{
    QByteArray b(n, 0);
    for (int i = 0; i < n; ++i)
        b[i] = char((i * 13 + 5) & 0xFF);
    return b;
}

// Real bounds except the quiet that ends an acknowledgement, which only
// makes big transfers slow here.
Tarm_SER::Timings quick()
{
    Tarm_SER::Timings t;
    t.ackSilenceMs = 2;
    return t;
}

// The order of the members matters: link is declared after device and line, so it is destroyed
// before them and the link goes away while both still exist. Tests set faults, line options and
// timings on the members first and then call start().
struct Fixture {
    MemoryDevice device;
    std::shared_ptr<MemoryLine> line = device.line();
    std::unique_ptr<Tarm_SER> link;
    QTemporaryDir dir;

    explicit Fixture(Tarm_SER::Timings t = quick())
    {
        // Each call of this factory makes a new port on the same line. The lambda holds its own
        // shared_ptr, so the line exists as long as the link can still ask for a port.
        link = std::make_unique<Tarm_SER>([l = line] { return std::make_unique<MemorySerialPort>(l); });
        link->DeviceName = "\\\\.\\COM7";
        link->timings = t;
    }
    // True once the link reports its port open, false after 2 s. A test that expects the port to
    // stay closed calls link->start() itself instead of waiting here.
    bool start()
    {
        link->start();
        return QTest::qWaitFor([&] { return link->PortOpen.load() == 1; }, 2000);
    }
    // The QFile goes out of scope on return, which flushes and closes it, so the link finds the
    // whole content when it opens the returned path.
    QString file(const QString &name, const QByteArray &data)
    {
        const QString p = dir.filePath(name);
        QFile f(p);
        f.open(QIODevice::WriteOnly);
        f.write(data);
        return p;
    }
    // Hands the link data to write into region, or region's first length
    // bytes to read back into back.b79; true when it took the transfer,
    // which then runs on.
    bool startWrite(const QByteArray &data, int region = 0)
    {
        link->FileName = file("image.bin", data);
        // StartWrite reports the file's size through this reference. The value is dropped here;
        // the test that checks it calls StartWrite itself.
        qint64 size = 0;
        return link->StartWrite(region, size) == 1;
    }
    bool startRead(int region, qint64 length)
    {
        link->FileName = dir.filePath("back.b79");
        return link->StartRead(region, length) == 1;
    }
    // State is 0 when no transfer runs, 5 while reading and 6 while writing. True means only that
    // the transfer has ended, not that it succeeded, so callers look at LastTransferFailed() as
    // well.
    bool waitIdle(int ms = 20000)
    {
        return QTest::qWaitFor([&] { return link->State.load() == 0; }, ms);
    }
    int writes() const
    {
        int n = 0;
        // Characters 8 and 9 of a frame hold the command, after two leading characters and six
        // address digits: "00" "004080" "02" is a write at 0x4080. Blocks sent again are counted
        // too, which is how the tests notice a needless resend.
        for (const QByteArray &f : line->written())
            n += f.mid(8, 2) == "02";
        return n;
    }
};

// Every reply of the device reaches the link in two parts, the second gapMs
// after the first, as a USB serial adapter hands them over in slices. The
// first part comes 20 ms after the frame, about the frame's time on the
// wire, so that a late end of one reply arrives before the next reply, as on
// a real line. The line holds its responder, so the thread holds the line
// weakly.
void sliceReplies(Fixture &fx, int cut, int gapMs)
{
    std::weak_ptr<MemoryLine> weak = fx.line;
    MemoryDevice *device = &fx.device;
    // The device works out its answer at once, so its memory changes in the order of the frames;
    // only the delivery is put off.
    fx.line->responder = [device, weak, cut, gapMs](const QByteArray &frame) {
        const QByteArray whole = device->answer(frame);
        // With cut 3 and gapMs 16, "02 " arrives after 20 ms and "O.K.\r" after 36 ms. Each lock()
        // lives only for its own inject, so the thread does not keep the line alive while it
        // sleeps, and it injects nothing once the line is gone.
        std::thread([weak, whole, cut, gapMs] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (auto l = weak.lock())
                l->inject(whole.left(cut));
            std::this_thread::sleep_for(std::chrono::milliseconds(gapMs));
            if (auto l = weak.lock())
                l->inject(whole.mid(cut));
        }).detach();
        // The empty return adds nothing to the line, so the link sees the reply solely through the
        // two injects above.
        return QByteArray();
    };
}

// Short bounds for tests that let tries run out: ten silent tries take about 3 s when writing (10
// x 300 ms) and about 1 s when reading (10 x 100 ms), well within the 10 s those tests wait.
Tarm_SER::Timings fast()
{
    Tarm_SER::Timings t = quick();
    t.ackLimitMs = 300;
    t.blockReplyLimitMs = 100;
    return t;
}
} // namespace

// Each test builds its own Fixture, so no device memory, line or link state passes from one test
// or data row to the next. Qt Test takes the rows from the slot ending in _data and runs the test
// of that name once per row.
class TestLink : public QObject
{
    Q_OBJECT
private slots:
    void opensTheNamedPort()
    {
        Fixture fx;
        QVERIFY(fx.start());
        QCOMPARE(fx.line->openedDevice(), QString("\\\\.\\COM7"));
    }

    void portOpenResult_data()
    {
        QTest::addColumn<bool>("opens");
        QTest::addColumn<int>("dtr");
        QTest::addColumn<int>("portOpen");
        QTest::newRow("opened, DTR raised") << true << int(SerialPort::Dtr::Raised) << 1;
        // A pseudo-terminal has no DTR line to raise, and that does not count against it:
        // Unsupported still gives an open port, while Failed does not.
        QTest::newRow("no modem lines (pty)") << true << int(SerialPort::Dtr::Unsupported) << 1;
        QTest::newRow("DTR fails") << true << int(SerialPort::Dtr::Failed) << 0;
        QTest::newRow("cannot open") << false << int(SerialPort::Dtr::Raised) << 0;
    }
    void portOpenResult()
    {
        QFETCH(bool, opens);
        QFETCH(int, dtr);
        QFETCH(int, portOpen);
        Fixture fx;
        fx.line->openSucceeds = opens;
        fx.line->dtr = SerialPort::Dtr(dtr);
        fx.link->start();
        // A fixed wait, since two of the rows expect PortOpen to be 0 and a wait for 1 could end
        // only by running out of time.
        QTest::qWait(100);
        QCOMPARE(fx.link->PortOpen.load(), portOpen);
    }

    // The number of blocks is the size divided by 128, rounded up: 300 bytes make 3 blocks, the
    // last with 44 bytes of data and 84 of padding, and 0x4000 bytes make exactly 128.
    void writeBlocksAndPadding_data()
    {
        QTest::addColumn<int>("region");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("blocks");
        QTest::newRow("128 x 3 bytes") << 0 << 384 << 3;
        QTest::newRow("1 byte") << 0 << 1 << 1;
        QTest::newRow("300 bytes") << 1 << 300 << 3;
        QTest::newRow("whole project region") << 1 << 0x4000 << 128;
    }
    void writeBlocksAndPadding()
    {
        QFETCH(int, region);
        QFETCH(int, size);
        QFETCH(int, blocks);
        Fixture fx;
        QVERIFY(fx.start());
        const QByteArray data = pattern(size);
        fx.link->FileName = fx.file("image.bin", data);
        qint64 got = 0;
        QCOMPARE(fx.link->StartWrite(region, got), 1);
        QCOMPARE(got, qint64(size));
        QVERIFY(fx.waitIdle());
        QVERIFY(!fx.link->LastTransferFailed());
        const QList<QByteArray> frames = fx.line->written();
        QCOMPARE(frames.size(), blocks);
        const uint first = BootProtocol::region(region).first;
        for (int i = 0; i < blocks; ++i) {
            // The length is the same for the last block of a short file, because the padding is
            // sent as data and not left to the device.
            QCOMPARE(frames[i].size(), 273);
            // For region 0 and i = 1 the address is 0x4000 + 128 = 0x4080, so the frame begins
            // "00" "004080" "020080". The closing 80 is the block length of 128 in hexadecimal.
            // rightJustified keeps the address at six digits, without which the fields after it
            // would move.
            QCOMPARE(frames[i].left(14), QByteArray("00") + QByteArray::number(first + 128 * i, 16).toUpper().rightJustified(6, '0') + "020080");
        }
        // The last block is padded with zeros and nothing follows the file.
        QByteArray expected = data + QByteArray(blocks * 128 - size, '\0');
        QCOMPARE(fx.device.memory.mid(int(first), blocks * 128), expected);
        // The byte after the last block must still be 0xFF, so nothing was written beyond it. The
        // condition keeps at() inside the memory for a row whose blocks reach its end.
        if (int(first) + blocks * 128 < fx.device.memory.size())
            QCOMPARE(fx.device.memory.at(int(first) + blocks * 128), '\xFF');
        // After a complete write CurAddr stands one past the last block, not on it: 384 bytes from
        // 0x4000 leave it at 0x4180.
        QCOMPARE(fx.link->CurAddr.load(), first + 128 * blocks);
    }

    void readWholeRegionWithLengthZero_data()
    {
        QTest::addColumn<int>("region");
        QTest::addColumn<int>("blocks");
        QTest::newRow("firmware") << 0 << 1024;
        QTest::newRow("project") << 1 << 128;
    }
    void readWholeRegionWithLengthZero()
    {
        QFETCH(int, region);
        QFETCH(int, blocks);
        Fixture fx;
        const BootProtocol::Region r = BootProtocol::region(region);
        // Filled before the link starts, because the device answers out of this memory while the
        // transfer runs.
        for (int i = 0; i < fx.device.memory.size(); ++i)
            fx.device.memory[i] = char(i * 31 >> 3);
        QVERIFY(fx.start());
        // Length 0 asks for the whole region. EndAddr is then the region's last address,
        // inclusive, as the next check shows.
        QVERIFY(fx.startRead(region, 0));
        QCOMPARE(fx.link->EndAddr.load(), r.last);
        QVERIFY(fx.waitIdle(60000));
        QVERIFY(!fx.link->LastTransferFailed());
        QCOMPARE(fx.line->written().size(), blocks);
        // The first read frame carries command 3, the region's first address and a length of 0x80,
        // one block.
        QCOMPARE(fx.line->written().first(), BootProtocol::commandFrame(0, r.first, 3, 0x80));
        QFile f(fx.link->FileName);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), fx.device.memory.mid(int(r.first), int(r.size())));
    }

    void readCoversWholeBlocks()
    {
        Fixture fx;
        QVERIFY(fx.start());
        // The device is read in blocks of 128 bytes, so 300 is rounded up to 3 blocks and the file
        // holds 384 bytes. A caller that needs exactly 300 has to cut the rest off itself.
        QVERIFY(fx.startRead(1, 300));
        QVERIFY(fx.waitIdle());
        QCOMPARE(QFileInfo(fx.link->FileName).size(), qint64(384));
    }

    void startWhileRunningIsRefused_data()
    {
        QTest::addColumn<bool>("writing");
        QTest::newRow("while writing (State 6)") << true;
        QTest::newRow("while reading (State 5)") << false;
    }
    // A second start must leave everything about the running transfer alone: its addresses, its
    // file and the frames it sends. Both kinds of start are tried against both kinds of running
    // transfer.
    void startWhileRunningIsRefused()
    {
        QFETCH(bool, writing);
        Fixture fx;
        QVERIFY(fx.start());
        qint64 size = 0;
        if (writing) {
            fx.link->FileName = fx.file("image.bin", pattern(64 * 128));
            QCOMPARE(fx.link->StartWrite(0, size), 1);
        } else {
            // Slow replies keep the read running while the test knocks.
            fx.device.fault = [](int, const QByteArray &) {
                // At 3 ms a reply, the 64 blocks take at least 192 ms, which leaves time for the
                // refused calls below. The null array returned afterwards lets the device give its
                // normal answer.
                std::this_thread::sleep_for(std::chrono::milliseconds(3));
                return QByteArray();
            };
            QVERIFY(fx.startRead(0, 64 * 128));
        }
        // Checked straight after the start, without a wait: by the time the call has returned 1,
        // State must already show the transfer, or a second start could slip in.
        QCOMPARE(fx.link->State.load(), writing ? 6 : 5);
        const uint end = fx.link->EndAddr.load();
        const QString running = fx.link->FileName;
        // The name is changed while the transfer runs. The running one must keep to the file it
        // began with, and the refused StartRead must not create this one.
        fx.link->FileName = fx.dir.filePath("other.b79");
        QCOMPARE(fx.link->StartWrite(1, size), -1);
        QCOMPARE(fx.link->StartRead(1, 0), -1);
        QCOMPARE(fx.link->EndAddr.load(), end);
        // Both refused calls name region 1, which begins at 0x24000. A StartAddr still at 0x4000
        // shows that they were turned away before any address was set.
        QCOMPARE(fx.link->StartAddr.load(), 0x4000u);
        QVERIFY(!QFile::exists(fx.dir.filePath("other.b79")));
        QVERIFY(fx.waitIdle());
        QVERIFY(!fx.link->LastTransferFailed());
        // 64 blocks, 64 frames: the refused calls put nothing on the line and caused no resend.
        QCOMPARE(fx.line->written().size(), 64);
        if (!writing)
            QCOMPARE(QFileInfo(running).size(), qint64(64 * 128));
    }

    void unusableFilesAreRefused_data()
    {
        QTest::addColumn<int>("region");
        QTest::addColumn<int>("size"); // -1: no file
        QTest::newRow("missing") << 0 << -1;
        QTest::newRow("empty") << 0 << 0;
        // One byte more than the region holds, 0x20000 for the firmware and 0x4000 for the
        // project. The sizes that just fit are accepted in other tests.
        QTest::newRow("firmware one byte too long") << 0 << 0x20001;
        QTest::newRow("project one byte too long") << 1 << 0x4001;
    }
    void unusableFilesAreRefused()
    {
        QFETCH(int, region);
        QFETCH(int, size);
        Fixture fx;
        QVERIFY(fx.start());
        fx.link->FileName = size < 0 ? fx.dir.filePath("none.bin") : fx.file("image.bin", pattern(size));
        qint64 got = 0;
        // -2 stands for a file that cannot be used, as against -1 for a link that is busy.
        QCOMPARE(fx.link->StartWrite(region, got), -2);
        QCOMPARE(fx.link->State.load(), 0);
        // Gives the link's thread time to send a frame, if it were going to, before the line is
        // checked for silence.
        QTest::qWait(50);
        QVERIFY(fx.line->written().isEmpty());
    }

    void fullRegionsAreAccepted()
    {
        Fixture fx;
        QVERIFY(fx.start());
        fx.link->FileName = fx.file("image.bin", pattern(0x20000));
        qint64 got = 0;
        QCOMPARE(fx.link->StartWrite(0, got), 1);
        // EndAddr is inclusive: 0x4000 + 0x20000 - 1 = 0x23FFF.
        QCOMPARE(fx.link->EndAddr.load(), 0x23FFFu);
        QVERIFY(fx.waitIdle(60000));
        QCOMPARE(fx.writes(), 1024);
    }

    void readFileThatCannotBeCreated()
    {
        Fixture fx;
        QVERIFY(fx.start());
        fx.link->FileName = fx.dir.filePath("no/such/folder/x.b79");
        QCOMPARE(fx.link->StartRead(0, 0), -2);
        QCOMPARE(fx.link->StartRead(1, 0x4001), -2);
        // A refused start leaves State at 0, so the link is not taken for busy afterwards.
        QCOMPARE(fx.link->State.load(), 0);
    }

    void negativeAckResendsTheSameBytes()
    {
        Fixture fx;
        // The second exchange is refused twice, then accepted.
        fx.device.fault = [](int n, const QByteArray &) { return n == 2 || n == 3 ? QByteArray("02 ERR.\r") : QByteArray(); };
        QVERIFY(fx.start());
        const QByteArray data = pattern(3 * 128);
        QVERIFY(fx.startWrite(data));
        QVERIFY(fx.waitIdle());
        QVERIFY(!fx.link->LastTransferFailed());
        const QList<QByteArray> frames = fx.line->written();
        // Three blocks and two resends: frame 0 is block 0, frames 1 to 3 are block 1 sent three
        // times, and frame 4 is block 2. The exchange number n counts from 1, so refusing n = 2
        // and 3 hits frames 1 and 2.
        QCOMPARE(frames.size(), 5);
        QCOMPARE(frames[2], frames[1]);
        QCOMPARE(frames[3], frames[1]);
        QVERIFY(frames[1].startsWith("00004080"));
        QCOMPARE(fx.device.memory.mid(0x4000, 384), data);
    }

    void ackArrivingInPiecesIsTakenWhole()
    {
        // The real bounds are needed here: their 10 ms of quiet outlast the 5 ms gap, while the 2
        // ms of quick() would not.
        Fixture fx{Tarm_SER::Timings{}};
        fx.device.fault = [&fx](int, const QByteArray &) {
            // "02 " now, "O.K." 5 ms later: still one acknowledgement.
            std::thread([l = fx.line] {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                l->inject("O.K.\r");
            }).detach();
            return QByteArray("02 ");
        };
        QVERIFY(fx.start());
        QVERIFY(fx.startWrite(pattern(128)));
        QVERIFY(fx.waitIdle());
        QVERIFY(!fx.link->LastTransferFailed());
        QCOMPARE(fx.line->written().size(), 1);
    }

    // The acknowledgement "02 O.K.\r" cut after byte `cut`, the rest 16 or
    // 40 ms later: more than the 10 ms of quiet that end a reply. A first
    // part shorter than 7 bytes waits for its rest; from 7 bytes on it is
    // decided at once and the late carriage return stands in front of the
    // next block's acknowledgement. No block is sent twice.
    void ackInSlicesIsTakenWhole_data()
    {
        QTest::addColumn<int>("cut");
        QTest::addColumn<int>("gapMs");
        for (int gap : {16, 40}) {
            // Cuts 6 and 7 lie on either side of the length from which a reply is decided: "02
            // O.K" must wait for its rest, "02 O.K." need not.
            for (int cut : {1, 3, 6, 7})
                QTest::addRow("%d + %d bytes, %d ms apart", cut, 8 - cut, gap) << cut << gap;
        }
    }
    void ackInSlicesIsTakenWhole()
    {
        QFETCH(int, cut);
        QFETCH(int, gapMs);
        Fixture fx{Tarm_SER::Timings{}};
        sliceReplies(fx, cut, gapMs);
        QVERIFY(fx.start());
        const QByteArray data = pattern(4 * 128);
        QVERIFY(fx.startWrite(data));
        QVERIFY(fx.waitIdle());
        QVERIFY(!fx.link->LastTransferFailed());
        // Four blocks, four writes. The memory check below would pass even after a resend, since
        // the same bytes would be written again, so the count is what rules one out.
        QCOMPARE(fx.writes(), 4);
        QCOMPARE(fx.device.memory.mid(0x4000, 4 * 128), data);
    }

    // Line ends alone are the late end of an earlier reply, not a reply:
    // the link goes on waiting for the acknowledgement, however long the
    // line stays quiet after them.
    void lineEndsAloneAreNoReply_data()
    {
        QTest::addColumn<QByteArray>("lead");
        QTest::newRow("CR") << QByteArray("\r");
        QTest::newRow("CR LF") << QByteArray("\r\n");
    }
    void lineEndsAloneAreNoReply()
    {
        QFETCH(QByteArray, lead);
        Fixture fx{Tarm_SER::Timings{}};
        fx.device.fault = [&fx, lead](int n, const QByteArray &) {
            // The first exchange alone gets the stray line end; the second block is answered
            // normally.
            if (n != 1)
                return QByteArray();
            // 150 ms of quiet after the line end: longer than any wait for a rest.
            std::thread([weak = std::weak_ptr<MemoryLine>(fx.line)] {
                std::this_thread::sleep_for(std::chrono::milliseconds(150));
                if (auto l = weak.lock())
                    l->inject("02 O.K.\r");
            }).detach();
            return lead;
        };
        QVERIFY(fx.start());
        QVERIFY(fx.startWrite(pattern(2 * 128)));
        QVERIFY(fx.waitIdle());
        QVERIFY(!fx.link->LastTransferFailed());
        // A line end taken for a refusal would have sent the first block again and made this 3.
        QCOMPARE(fx.writes(), 2);
    }

    // A reply of 7 bytes or more is decided once the line is quiet, without
    // the wait for a rest, even when it lacks its carriage return; a shorter
    // one is decided (negative) only after that wait. The wait for a rest is
    // made long here so that either mistake shows.
    void whenAShortReplyIsDecided_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("positive");
        QTest::newRow("7 bytes, no CR") << QByteArray("02 O.K.") << true;
        QTest::newRow("8 bytes, negative") << QByteArray("02 ERR.\r") << false;
        QTest::newRow("4 bytes, negative") << QByteArray("ERR\r") << false;
        QTest::newRow("6 bytes") << QByteArray("02 O.K") << false;
    }
    void whenAShortReplyIsDecided()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, positive);
        Tarm_SER::Timings t;
        // The wait for a rest becomes 600 ms, far longer than the other steps of a one-block
        // write, so the elapsed time tells whether the link waited for it.
        t.ackRestMs = 600;
        // With a single try, a negative reply ends the transfer at once and the clock measures one
        // decision, not a row of them.
        t.maxTries = 1;
        Fixture fx(t);
        fx.device.fault = [reply](int, const QByteArray &) { return reply; };
        QVERIFY(fx.start());
        fx.link->FileName = fx.file("image.bin", pattern(128));
        qint64 size = 0;
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(fx.link->StartWrite(0, size), 1);
        QVERIFY(fx.waitIdle());
        const qint64 ms = clock.elapsed();
        QCOMPARE(fx.link->LastTransferFailed(), !positive);
        QCOMPARE(fx.writes(), 1);
        // The protocol's own rule picks the expected time, so the test holds no second copy of the
        // length limit. 450 ms lies below the 600 ms wait, with room for a slow machine.
        if (BootProtocol::ackCanBeDecided(reply))
            QVERIFY2(ms < 450, qPrintable(QString::number(ms)));
        else
            QVERIFY2(ms >= 600, qPrintable(QString::number(ms)));
    }

    // A block reply (258 bytes) in two parts, the second 40 or 150 ms later:
    // the link waits for all 258 bytes within its bound, so the cut never
    // shortens the block.
    void blockReplyInSlicesIsTakenWhole_data()
    {
        QTest::addColumn<int>("cut");
        QTest::addColumn<int>("gapMs");
        for (int gap : {40, 150}) {
            // A reply is 256 hex digits for 128 bytes and 2 for the checksum. The cuts are all
            // odd, so each one splits a pair of digits, and 257 splits the checksum itself.
            for (int cut : {1, 7, 129, 257})
                QTest::addRow("%d + %d bytes, %d ms apart", cut, 258 - cut, gap) << cut << gap;
        }
    }
    void blockReplyInSlicesIsTakenWhole()
    {
        QFETCH(int, cut);
        QFETCH(int, gapMs);
        Fixture fx{Tarm_SER::Timings{}};
        for (int i = 0; i < fx.device.memory.size(); ++i)
            fx.device.memory[i] = char(i * 7 >> 2);
        sliceReplies(fx, cut, gapMs);
        QVERIFY(fx.start());
        QVERIFY(fx.startRead(1, 2 * 128));
        QVERIFY(fx.waitIdle());
        QVERIFY(!fx.link->LastTransferFailed());
        QCOMPARE(fx.line->written().size(), 2);
        QFile f(fx.link->FileName);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), fx.device.memory.mid(0x24000, 2 * 128));
    }

    void staleBytesArePurgedBeforeEachSend()
    {
        Fixture fx;
        QVERIFY(fx.start());
        // Put on the line before the link sends anything. If it stayed there, it would stand in
        // front of the 258 bytes of the reply and be taken for part of them.
        fx.line->inject("garbage left over");
        QVERIFY(fx.startRead(1, 128));
        QVERIFY(fx.waitIdle());
        QVERIFY(!fx.link->LastTransferFailed());
        QCOMPARE(QFileInfo(fx.link->FileName).size(), qint64(128));
    }

    void shortBlockReplyFailsAndIsAskedAgain()
    {
        Fixture fx{Tarm_SER::Timings{}};
        // 200 characters are fewer than the 258 of a block reply, so the link goes on waiting
        // until its bound has run out.
        fx.device.fault = [](int n, const QByteArray &) { return n == 1 ? QByteArray(200, 'A') : QByteArray(); };
        QVERIFY(fx.start());
        fx.link->FileName = fx.dir.filePath("back.b79");
        QElapsedTimer t;
        t.start();
        QCOMPARE(fx.link->StartRead(1, 128), 1);
        QVERIFY(fx.waitIdle());
        const qint64 ms = t.elapsed();
        // The lower limit shows that the link waited for the rest before asking again, the upper
        // one that it did so once and not over and over.
        QVERIFY2(ms >= 450 && ms < 3000, qPrintable(QString::number(ms)));
        const QList<QByteArray> frames = fx.line->written();
        QCOMPARE(frames.size(), 2);
        QCOMPARE(frames[1], frames[0]);
        QVERIFY(!fx.link->LastTransferFailed());
    }

    void validButShortBlockIsNotTaken()
    {
        Fixture fx(fast());
        // A reply that checks out but holds only 127 bytes would shift the file.
        fx.device.fault = [](int n, const QByteArray &) {
            if (n != 1)
                return QByteArray();
            // 254 + 2 + 2 = 258 characters, the full length of a reply, so counting characters
            // does not give it away. "~~" are no hex digits, which leaves 127 decoded bytes.
            return QByteArray(254, 'A') + "~~" + "AA"; // 127 x 0xAA, sum 0xAA
        };
        QVERIFY(fx.start());
        QVERIFY(fx.startRead(1, 128));
        QVERIFY(fx.waitIdle());
        QCOMPARE(fx.line->written().size(), 2);
        // Had the first reply been taken, the file would hold 127 bytes and the data of later
        // blocks would stand one byte too early.
        QCOMPARE(QFileInfo(fx.link->FileName).size(), qint64(128));
    }

    void tenFailuresEndTheTransfer_data()
    {
        QTest::addColumn<bool>("write");
        QTest::newRow("write, device silent") << true;
        QTest::newRow("read, device silent") << false;
    }
    void tenFailuresEndTheTransfer()
    {
        QFETCH(bool, write);
        Fixture fx(fast());
        // The two empty arrays differ: QByteArray("") is empty but not null and makes the device
        // stay silent, while the null QByteArray() leaves it to its normal answer. The first two
        // blocks therefore succeed and the third gets no reply.
        fx.device.fault = [](int n, const QByteArray &) { return n > 2 ? QByteArray("") : QByteArray(); };
        QVERIFY(fx.start());
        QSignalSpy ended(fx.link.get(), &Tarm_SER::TransferEnded);
        qint64 size = 0;
        if (write) {
            fx.link->FileName = fx.file("image.bin", pattern(10 * 128));
            QCOMPARE(fx.link->StartWrite(0, size), 1);
        } else {
            QVERIFY(fx.startRead(0, 10 * 128));
        }
        QVERIFY(fx.waitIdle(10000));
        QVERIFY(fx.link->LastTransferFailed());
        // Two blocks that succeeded and ten tries of the third. CurAddr stays on the block that
        // failed, 0x4000 + 2 x 128 = 0x4100.
        QCOMPARE(fx.line->written().size(), 2 + 10);
        QCOMPARE(fx.link->CurAddr.load(), 0x4000u + 256);
        // waitIdle watches State, not the signal, so the count is polled until the signal has
        // arrived.
        QTRY_COMPARE(ended.count(), 1);
        // The link is idle again and takes the next transfer.
        fx.device.fault = nullptr;
        fx.link->FileName = fx.file("image.bin", pattern(128));
        QCOMPARE(fx.link->StartWrite(1, size), 1);
        QVERIFY(fx.waitIdle());
        QVERIFY(!fx.link->LastTransferFailed());
    }

    // The window says which block failed and why: the link keeps the block's
    // address, the failed tries and the last one's fault.
    void failureNamesBlockAndFault_data()
    {
        QTest::addColumn<bool>("write");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("fault");
        QTest::newRow("write, device silent") << true << QByteArray("") << int(Tarm_SER::Fault::NoAck);
        QTest::newRow("write, refused") << true << QByteArray("02 ERR.\r") << int(Tarm_SER::Fault::Refused);
        QTest::newRow("read, device silent") << false << QByteArray("") << int(Tarm_SER::Fault::NoReply);
        QTest::newRow("read, reply cut short") << false << QByteArray(100, '0') << int(Tarm_SER::Fault::ShortReply);
        // 256 zeros decode to a full block of zero bytes, for which "01" is the wrong checksum.
        // The length is right, so the fault is BadReply and not ShortReply.
        QTest::newRow("read, wrong checksum")
            << false << QByteArray(256, '0') + "01" << int(Tarm_SER::Fault::BadReply);
        // Full length again, but "ZZ" does not decode and 127 bytes remain. Their checksum "00"
        // fits, so what is wrong is the size of the block, reported like a reply cut short.
        QTest::newRow("read, 127 bytes")
            << false << QByteArray(254, '0') + "ZZ00" << int(Tarm_SER::Fault::ShortReply);
    }
    void failureNamesBlockAndFault()
    {
        QFETCH(bool, write);
        QFETCH(QByteArray, reply);
        QFETCH(int, fault);
        Fixture fx(fast());
        fx.device.fault = [reply](int n, const QByteArray &) { return n > 2 ? reply : QByteArray(); };
        QVERIFY(fx.start());
        QVERIFY(write ? fx.startWrite(pattern(10 * 128)) : fx.startRead(0, 10 * 128));
        QVERIFY(fx.waitIdle(10000));
        QVERIFY(fx.link->LastTransferFailed());
        const Tarm_SER::Failure f = fx.link->LastFailure();
        QCOMPARE(int(f.fault), fault);
        QCOMPARE(f.address, 0x4000u + 256);
        // The tries are those of the failing block; the two blocks before it do not add to them.
        QCOMPARE(f.tries, fx.link->timings.maxTries);
        QVERIFY(!Tarm_SER::faultText(f.fault, fx.link->timings).isEmpty());
        // A transfer that then succeeds leaves no failure behind.
        fx.device.fault = nullptr;
        QVERIFY(fx.startWrite(pattern(128)));
        QVERIFY(fx.waitIdle());
        QCOMPARE(int(fx.link->LastFailure().fault), int(Tarm_SER::Fault::None));
    }

    void ackWaitKeepsItsBound()
    {
        Fixture fx{Tarm_SER::Timings{}}; // 11 s: only the start of the wait is checked here
        fx.device.fault = [](int, const QByteArray &) { return QByteArray(""); };
        QVERIFY(fx.start());
        QVERIFY(fx.startWrite(pattern(128)));
        QTest::qWait(1500);
        QCOMPARE(fx.line->written().size(), 1); // still waiting for the first answer
        QElapsedTimer t;
        t.start();
        // Stop() returns only after the link has let go of the transfer: State is read right after
        // it, with no wait between. A stopped transfer counts as failed, with a fault of its own.
        fx.link->Stop();
        QVERIFY2(t.elapsed() < 1000, "a stop is taken within a short time");
        QCOMPARE(fx.link->State.load(), 0);
        QVERIFY(fx.link->LastTransferFailed());
        QCOMPARE(int(fx.link->LastFailure().fault), int(Tarm_SER::Fault::Stopped));
    }

    void chatteringLineStillFailsInTime_data()
    {
        QTest::addColumn<QByteArray>("noise");
        QTest::newRow("a byte every 3 ms") << QByteArray("x");
        QTest::newRow("a line end every 3 ms") << QByteArray("\r");
    }
    void chatteringLineStillFailsInTime()
    {
        QFETCH(QByteArray, noise);
        Fixture fx(fast()); // acknowledgement bound 300 ms
        std::atomic<bool> chatter{true};
        std::thread noiseThread;
        fx.device.fault = [&](int n, const QByteArray &) {
            // The thread is started for the first exchange only, since assigning to a std::thread
            // that is still joinable ends the program.
            if (n == 1) // never 10 ms of quiet
                noiseThread = std::thread([&, l = fx.line] {
                    while (chatter) {
                        l->inject(noise);
                        std::this_thread::sleep_for(std::chrono::milliseconds(3));
                    }
                });
            return QByteArray("");
        };
        Tarm_SER::Timings t = fast();
        // Noise every 3 ms never leaves the 10 ms of quiet that would end a reply, so it is the
        // 300 ms bound that has to end the wait.
        t.ackSilenceMs = 10;
        t.maxTries = 1;
        fx.link->timings = t;
        QVERIFY(fx.start());
        fx.link->FileName = fx.file("image.bin", pattern(128));
        qint64 size = 0;
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(fx.link->StartWrite(0, size), 1);
        const bool ended = fx.waitIdle(5000);
        // The noise is stopped and its thread joined before the first QVERIFY. A failed check
        // returns from the function, and destroying a thread that is still joinable would end the
        // whole test program. It is not joinable if no frame reached the device.
        chatter = false;
        if (noiseThread.joinable())
            noiseThread.join();
        QVERIFY(ended);
        QVERIFY(fx.link->LastTransferFailed());
        QVERIFY(clock.elapsed() < 2000);
    }

    void brokenLineFailsAtOnce()
    {
        Fixture fx;
        QVERIFY(fx.start());
        // The line breaks after the port was opened, so StartWrite still accepts the transfer and
        // the loss shows up only while it runs.
        fx.line->breakLine();
        fx.link->FileName = fx.file("image.bin", pattern(4 * 128));
        qint64 size = 0;
        QElapsedTimer t;
        t.start();
        QCOMPARE(fx.link->StartWrite(0, size), 1);
        QVERIFY(fx.waitIdle(5000));
        QVERIFY(fx.link->LastTransferFailed());
        // 2 s is far below the 11 s acknowledgement bound that quick() leaves in place, so a link
        // that waited for an answer on the dead line would fail here.
        QVERIFY(t.elapsed() < 2000);
        QCOMPARE(int(fx.link->LastFailure().fault), int(Tarm_SER::Fault::PortLost));
        QCOMPARE(fx.link->LastFailure().address, 0x4000u);
    }
};

// The waits need an event loop but no window, so a core application will do and the tests run
// without a display.
QTEST_GUILESS_MAIN(TestLink)
#include "tst_link.moc"
