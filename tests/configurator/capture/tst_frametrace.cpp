// The frame trace's table: time since the same identifier's last frame,
// the filter, byte patterns with wildcards, and bookmarks kept in a file.
#include "FrameTrace.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Capture;

namespace {

CanFrame frame(int64_t us, uint32_t id, const QByteArray &hex, int bus = 0, bool ext = true)
{
    CanFrame f;
    f.timestampUs = us;
    f.id = id;
    f.extended = ext;
    f.channel = int16_t(bus);
    const QByteArray d = QByteArray::fromHex(hex);
    f.dlc = uint8_t(d.size());
    std::memcpy(f.data, d.constData(), size_t(d.size()));
    return f;
}

FrameTrace sample()
{
    FrameTrace t;
    t.setChannels({"can0", "can1"});
    t.add(frame(1000, 0x0CF00400, "F17D96E02EFFFFFF"));      // 0 EEC1 from 0
    t.add(frame(2000, 0x18FEEE00, "5AFF10FEFFFFFFFF"));      // 1 ET1 from 0
    t.add(frame(11000, 0x0CF00400, "F17D7DE02EFFFFFF"));     // 2 EEC1 again: 10 ms later
    t.add(frame(12000, 0x0CF00400, "F17D7DE02EFFFFFF", 1));  // 3 the same id on the other bus
    t.add(frame(13000, 0x18EF0521, "E803FF"));               // 4 PDU1 to 5 from 0x21
    t.add(frame(14000, 0x123, "FF0003", 0, false));          // 5 11-bit
    CanFrame r = frame(15000, 0x18EA00F9, "");
    r.remote = true;
    t.add(r);                                                // 6 remote
    return t;
}

} // namespace

class TestFrameTrace : public QObject
{
    Q_OBJECT

private slots:
    void sinceSame()
    {
        const FrameTrace t = sample();
        QCOMPARE(t.at(0).sinceSameUs, int64_t(-1));
        QCOMPARE(t.at(2).sinceSameUs, int64_t(10000));
        QCOMPARE(t.at(3).sinceSameUs, int64_t(-1)); // another bus: its own first
    }

    void filter_data()
    {
        QTest::addColumn<QString>("pgns");
        QTest::addColumn<QList<int>>("sources");
        QTest::addColumn<QList<int>>("addresses");
        QTest::addColumn<int>("bus");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("rows");
        QTest::newRow("nothing") << "" << QList<int>{} << QList<int>{} << -1 << "" << QList<int>{0, 1, 2, 3, 4, 5, 6};
        QTest::newRow("PGN") << "0xF004" << QList<int>{} << QList<int>{} << -1 << "" << QList<int>{0, 2, 3};
        QTest::newRow("a PDU1 PGN") << "0xEF00" << QList<int>{} << QList<int>{} << -1 << "" << QList<int>{4};
        QTest::newRow("source") << "" << QList<int>{0x21} << QList<int>{} << -1 << "" << QList<int>{4};
        QTest::newRow("destination counts as an address") << "" << QList<int>{} << QList<int>{5} << -1 << ""
                                                         << QList<int>{4};
        QTest::newRow("bus") << "" << QList<int>{} << QList<int>{} << 1 << "" << QList<int>{3};
        QTest::newRow("text: catalogue acronym") << "" << QList<int>{} << QList<int>{} << -1 << "et1" << QList<int>{1};
        QTest::newRow("text: data bytes") << "" << QList<int>{} << QList<int>{} << -1 << "7D 7D" << QList<int>{2, 3};
        QTest::newRow("text: identifier") << "" << QList<int>{} << QList<int>{} << -1 << "123" << QList<int>{5};
        QTest::newRow("text: a remote request") << "" << QList<int>{} << QList<int>{} << -1 << "remote" << QList<int>{6};
        QTest::newRow("PGN and bus") << "61444" << QList<int>{} << QList<int>{} << 0 << "" << QList<int>{0, 2};
    }
    void filter()
    {
        QFETCH(QString, pgns);
        QFETCH(QList<int>, sources);
        QFETCH(QList<int>, addresses);
        QFETCH(int, bus);
        QFETCH(QString, text);
        QFETCH(QList<int>, rows);
        FrameTrace::Filter f;
        for (const QString &p : pgns.split(QLatin1Char(','), Qt::SkipEmptyParts))
            f.pgns << (p.startsWith(QLatin1String("0x")) ? p.mid(2).toUInt(nullptr, 16) : p.toUInt());
        f.sources = QVector<int>(sources.begin(), sources.end());
        f.addresses = QVector<int>(addresses.begin(), addresses.end());
        f.channel = bus;
        f.text = text;
        const QVector<int> got = sample().filtered(f);
        QCOMPARE(QList<int>(got.begin(), got.end()), rows);
    }

    void pattern_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QList<int>>("bytes");
        QTest::newRow("spaced") << "FF ?? 03" << true << QList<int>{0xFF, -1, 3};
        QTest::newRow("packed, lower case") << "ff??03" << true << QList<int>{0xFF, -1, 3};
        QTest::newRow("odd digits") << "F1 7" << false << QList<int>{};
        QTest::newRow("not hex") << "GG" << false << QList<int>{};
        QTest::newRow("a lone wildcard digit") << "F?" << false << QList<int>{};
        QTest::newRow("a message's bytes") << QString("00").repeated(32) << true << QList<int>(32, 0);
        QTest::newRow("longer than that") << QString("00").repeated(33) << false << QList<int>{};
        QTest::newRow("empty") << "" << false << QList<int>{};
    }
    void pattern()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QFETCH(QList<int>, bytes);
        QVector<int> p;
        QString why;
        QCOMPARE(FrameTrace::parsePattern(text, &p, &why), ok);
        QCOMPARE(why.isEmpty(), ok);
        if (ok)
            QCOMPARE(QList<int>(p.begin(), p.end()), bytes);
    }

    // Next and previous over the rows shown, wrapping round; remote frames
    // hold no bytes.
    void find()
    {
        const FrameTrace t = sample();
        const QVector<int> all = t.filtered({});
        QVector<int> p;
        QString why;
        QVERIFY(FrameTrace::parsePattern("F1 7D ?? E0", &p, &why));
        QCOMPARE(t.find(all, -1, p, false), 0);
        QCOMPARE(t.find(all, 0, p, false), 2);
        QCOMPARE(t.find(all, 3, p, false), 0); // wraps
        QCOMPARE(t.find(all, 0, p, true), 3);  // backwards, wrapping
        QVERIFY(FrameTrace::parsePattern("FF ?? 03", &p, &why));
        QCOMPARE(t.find(all, -1, p, false), 5);
        QVERIFY(FrameTrace::parsePattern("E803FF00", &p, &why));
        QCOMPARE(t.find(all, -1, p, false), -1); // past the frame's end
        // Only among the rows shown.
        QVector<int> some{1, 2};
        QVERIFY(FrameTrace::parsePattern("F1", &p, &why));
        QCOMPARE(t.find(some, -1, p, false), 1);
    }

    void bookmarks()
    {
        QTemporaryDir dir;
        const QString path = FrameTrace::bookmarkPath(dir.path(), QStringLiteral("/elsewhere/bus.log"));
        QCOMPARE(path, dir.path() + QStringLiteral("/bus.log.bookmarks"));
        QVERIFY(FrameTrace::bookmarkPath(QString(), QStringLiteral("bus.log")).isEmpty());
        FrameTrace t = sample();
        t.bookmarks.insert(2, QStringLiteral("speed drops"));
        t.bookmarks.insert(6, QStringLiteral("a request\nwith a line end"));
        QString error;
        QVERIFY2(t.saveBookmarks(path, &error), qPrintable(error));
        FrameTrace again = sample();
        QVERIFY(again.loadBookmarks(path, &error));
        QCOMPARE(again.bookmarks.size(), 2);
        QCOMPARE(again.bookmarks.value(2), QStringLiteral("speed drops"));
        QCOMPARE(again.bookmarks.value(6), QStringLiteral("a request with a line end"));
        // Damaged lines and frames the capture does not have are passed over.
        QFile f(path);
        QVERIFY(f.open(QIODevice::Append));
        f.write("garbage\n99\t0\tpast the end\n0\t0\tno frame 0\n4\t13000\tfourth\n");
        f.close();
        QVERIFY(again.loadBookmarks(path, &error));
        QCOMPARE(again.bookmarks.keys(), (QList<int>{2, 3, 6}));
        // Missing: none, no error.
        QVERIFY(again.loadBookmarks(dir.filePath(QStringLiteral("none.bookmarks")), &error));
        QVERIFY(again.bookmarks.isEmpty());
        // Never through a link (Qt makes a shortcut file on Windows).
#ifndef Q_OS_WIN
        const QString link = dir.filePath(QStringLiteral("link.bookmarks"));
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("target")), link));
        QVERIFY(!t.saveBookmarks(link, &error));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("target"))));
#endif
    }

    // Transport messages: a BAM and an RTS/CTS transfer one row each after
    // the frame that completed them, their packets (the receiver's CTS
    // too) folded; a transfer that breaks off stays as its packets.
    void transport()
    {
        FrameTrace t;
        t.add(frame(1000, 0x1CECFF00, "200A0002FFCAFE00"));   // 0 BAM: 10 bytes of DM1 in 2
        t.add(frame(1500, 0x0CF00400, "F17D96E02EFFFFFF"));   // 1 between the packets
        t.add(frame(2000, 0x1CEBFF00, "0101020304050607"));   // 2
        t.add(frame(3000, 0x1CEBFF00, "02CAFE0A11111111"));   // 3 completes the BAM
        t.add(frame(4000, 0x1CEC2100, "1009000203FFEF00"));   // 4 RTS to 0x21: 9 bytes of PGN 0xEF00
        t.add(frame(5000, 0x1CEC0021, "110201FFFFFFEF00"));   // 5 CTS from 0x21
        t.add(frame(6000, 0x1CEB2100, "01AABBCCDDEEFF00"));   // 6
        t.add(frame(7000, 0x1CEB2100, "0299AAFFFFFFFFFF"));   // 7 completes the RTS/CTS
        t.add(frame(8000, 0x1CEC0021, "1309000203FFEF00"));   // 8 its acknowledgement, after the end
        t.add(frame(9000, 0x1CECFF03, "20100003FFCAFE00"));   // 9 a BAM from 3 that breaks off
        t.add(frame(9500, 0x1CEBFF03, "0101020304050607"));   // 10
        t.add(frame(9600, 0x1CEBFF03, "0301020304050607"));   // 11 packet 2 missing
        t.finish();
        QCOMPARE(t.messageCount(), 2);
        const TraceMessage &bam = t.message(0);
        QVERIFY(bam.bam);
        QCOMPARE(bam.pgn, uint32_t(0xFECA));
        QCOMPARE(bam.data, QByteArray::fromHex("01020304050607CAFE0A"));
        QCOMPARE(bam.packets, (QVector<int>{0, 2, 3}));
        const TraceMessage &rts = t.message(1);
        QVERIFY(!rts.bam);
        QCOMPARE(rts.pgn, uint32_t(0xEF00));
        QCOMPARE(rts.destination, 0x21);
        QCOMPARE(rts.packets, (QVector<int>{4, 5, 6, 7}));
        QCOMPARE(t.filtered({}), (QVector<int>{1, -1, -2, 8, 9, 10, 11}));
        FrameTrace::Filter every;
        every.fold = false;
        QCOMPARE(t.filtered(every).size(), 12);
        FrameTrace::Filter dm1;
        dm1.pgns = {0xFECA};
        QCOMPARE(t.filtered(dm1), (QVector<int>{-1}));
        FrameTrace::Filter to21;
        to21.addresses = {0x21};
        QCOMPARE(t.filtered(to21), (QVector<int>{-2, 8}));
        // A pattern across two packets is found in the message.
        QVector<int> p;
        QString why;
        QVERIFY(FrameTrace::parsePattern("06 07 CA ?? 0A", &p, &why));
        QCOMPARE(t.find(t.filtered({}), -1, p, false), 1);
    }

    // A large capture stays within the kept bound; filters and finds over
    // it give exact answers (the speed is scanbench's business).
    void large()
    {
        FrameTrace t;
        const int n = 1000000;
        for (int i = 0; i < n; ++i)
            t.add(frame(int64_t(i) * 100, 0x18FEF100 | uint32_t(i % 16), i == n - 1 ? "CAFE" : "0102030405060708"));
        QCOMPARE(t.size(), n);
        QVector<int> p;
        QString why;
        QVERIFY(FrameTrace::parsePattern("CA FE", &p, &why));
        const QVector<int> all = t.filtered({});
        QCOMPARE(t.find(all, -1, p, false), n - 1);
        QCOMPARE(t.find(all, -1, p, true), n - 1);
        FrameTrace::Filter f;
        f.sources = {3};
        QCOMPARE(t.filtered(f).size(), n / 16);
        QCOMPARE(t.at(n - 1).sinceSameUs, int64_t(1600));
    }
};

QTEST_GUILESS_MAIN(TestFrameTrace)
#include "tst_frametrace.moc"
