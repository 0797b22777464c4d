// The transport sessions by the J1939-21 rules, each outcome with its
// reason: RTS/CTS in windows, repeated and held, each timeout (T1-T4), each
// abort reason from either side; the bound on open sessions; data packets
// without an announcement; and "--scan" telling both.
#include "BusAnalysis.h"
#include "J1939Id.h"
#include "ProgramRun.h"
#include "TransportSessions.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace Capture;
using ProgramRun::Result;

namespace {

// "1000 1CECFF00 20 0E 00 02 FF CA FE 00": time in ms, identifier, data;
// "sweep 1250" moves the clock of a quiet bus.
CanFrame frameOf(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    CanFrame f;
    // Adding 0.5 rounds to the nearest microsecond. Plain truncation could lose one when the
    // product falls just under a whole number, and the rows here test limits to the millisecond.
    f.timestampUs = int64_t(parts.at(0).toDouble() * 1000 + 0.5);
    f.id = parts.at(1).toUInt(nullptr, 16);
    f.extended = true;
    f.dlc = uint8_t(parts.size() - 2);
    for (int i = 2; i < parts.size(); ++i)
        f.data[i - 2] = uint8_t(parts.at(i).toUInt(nullptr, 16));
    return f;
}

// 30 bytes of 0xFEEB from SA 0 to SA 0xF9, five packets.
const QString rts = QStringLiteral("1CECF900 10 1E 00 05 FF EB FE 00");
// The receiver's frames have the two addresses swapped: 1CEC00F9 goes from 0xF9 to 0. Size and
// packet count repeat those of the RTS.
const QString eoma = QStringLiteral("1CEC00F9 13 1E 00 05 FF EB FE 00");
// Asks for count packets starting with number next, both written as two hex digits: cts(16, 4)
// gives "11 10 04". A count of 0 is a hold.
QString cts(int count, int next)
{
    return QStringLiteral("1CEC00F9 11 %1 %2 FF FF EB FE 00")
        .arg(count, 2, 16, QLatin1Char('0'))
        .arg(next, 2, 16, QLatin1Char('0'));
}
// Packet k carries k0 k1 .. k6 (hex digits), the last one padded.
QString dt(int k)
{
    // The digits k and i side by side make one byte, so packet 2 starts 20 21 22. Of packet 5 only
    // bytes 28 and 29 of the message are left, giving 05 50 51 and five FF.
    QString s = QStringLiteral("1CEBF900 %1").arg(k, 2, 16, QLatin1Char('0'));
    for (int i = 0; i < 7; ++i)
        s += (k - 1) * 7 + i < 30 ? QStringLiteral(" %1%2").arg(k).arg(i) : QStringLiteral(" FF");
    return s;
}
// The bytes of dt(1) to dt(5) without sequence numbers and padding, 10 11 .. 50 51. The limit of
// 30 must stay the same here, in dt and in the RTS (0x1E).
QString wholeData()
{
    QString hex;
    for (int k = 1; k <= 5; ++k)
        for (int i = 0; i < 7 && (k - 1) * 7 + i < 30; ++i)
            hex += QStringLiteral("%1%2").arg(k).arg(i);
    return hex;
}
// The side that aborts decides the identifier: the receiver sends from 0xF9 to 0, the sender from
// 0 to 0xF9. The reason is the second data byte.
QString abortBy(bool receiver, int reason)
{
    return QStringLiteral("%1 FF %2 FF FF FF EB FE 00")
        .arg(receiver ? QStringLiteral("1CEC00F9") : QStringLiteral("1CECF900"))
        .arg(reason, 2, 16, QLatin1Char('0'));
}

// Each item "<ms> <frame>" or "<ms> sweep"; consecutive frames 1 ms apart
// when given without a time ("+frame").
QStringList timed(double startMs, const QStringList &frames)
{
    // The first frame comes at startMs and each later one 1 ms after the one before. The timeout
    // rows count on this: in {rts, cts, dt(1)} from 0 the packet comes at 2 ms.
    QStringList out;
    double t = startMs;
    for (const QString &f : frames) {
        out << QString::number(t, 'f', 3) + QLatin1Char(' ') + f;
        t += 1;
    }
    return out;
}

// What became of each transfer, in order: "complete <hex>" or the reason.
QStringList outcomes(const QStringList &items)
{
    // Runs the items through one session table and gathers completions and failures in a single
    // list, in the order they are reported. Both callbacks are set before the first frame, so no
    // outcome is missed.
    TransportSessions t(true);
    QStringList got;
    t.onCompleted([&](const TransportSessions::Transfer &x) {
        got << QStringLiteral("complete ")
                   + QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(x.data), x.size).toHex().toUpper());
    });
    t.onFailed([&](const TransportSessions::Transfer &x) { got << TransportSessions::failureText(x); });
    for (const QString &item : items) {
        const QStringList p = item.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // A sweep item only moves the clock, which lets a timeout show up without any further
        // frame on the bus.
        if (p.at(1) == QLatin1String("sweep")) {
            t.sweep(int64_t(p.at(0).toDouble() * 1000 + 0.5), true);
            continue;
        }
        const CanFrame f = frameOf(item);
        // The clock is brought to the frame's time before the frame is taken, so a deadline that
        // has passed is judged before a late packet could continue the transfer.
        t.sweep(f.timestampUs);
        t.take(f, J1939::decode(f.id));
    }
    // Transfers that are still open are reported here, as "still open at the end"; a row that
    // leaves one open has to expect that text.
    t.finish();
    return got;
}

} // namespace

class TestTransport : public QObject
{
    Q_OBJECT
private slots:
    void rtsCts_data();
    void rtsCts();
    void openSessionsBounded();
    void unannounced();
    void scanTellsBoth();
};

// Each row lists frames and the complete list of outcomes. A transfer that ends early must yield
// one reason and nothing more, also when further frames of it follow.
void TestTransport::rtsCts_data()
{
    QTest::addColumn<QStringList>("items");
    QTest::addColumn<QStringList>("expected");
    const QString whole = QStringLiteral("complete ") + wholeData();

    QTest::newRow("one window, acknowledged")
        << timed(0, {rts, cts(5, 1), dt(1), dt(2), dt(3), dt(4), dt(5), eoma}) << QStringList{whole};
    QTest::newRow("three CTS windows")
        << timed(0, {rts, cts(2, 1), dt(1), dt(2), cts(2, 3), dt(3), dt(4), cts(1, 5), dt(5), eoma}) << QStringList{whole};
    // The second CTS allows 16 packets though only 4 and 5 are left. The transfer is complete with
    // packet 5, without waiting for an acknowledgment.
    QTest::newRow("a window larger than what is left")
        << timed(0, {rts, cts(3, 1), dt(1), dt(2), dt(3), cts(16, 4), dt(4), dt(5)}) << QStringList{whole};
    // The second cts(2, 1) goes back to packet 1. The packets sent again replace the earlier ones,
    // so the data still comes to 30 bytes.
    QTest::newRow("a repeated CTS: the packets again")
        << timed(0, {rts, cts(2, 1), dt(1), dt(2), cts(2, 1), dt(1), dt(2), cts(3, 3), dt(3), dt(4), dt(5)})
        << QStringList{whole};
    // The first window runs to packet 3, but after packet 2 the receiver asks again from 2. The
    // new window of 2 to 5 takes the place of the old one.
    QTest::newRow("a CTS asking again inside its window")
        << timed(0, {rts, cts(3, 1), dt(1), dt(2), cts(4, 2), dt(2), dt(3), dt(4), dt(5)}) << QStringList{whole};
    // The holds come at 1, 500 and 1000 ms and the real CTS at 1500. No gap is longer than 500 ms,
    // so the 1050 of T4 is never reached although the whole wait is longer.
    QStringList hold = timed(0, {rts, cts(0, 0)});
    hold << timed(500, {cts(0, 0)}) << timed(1000, {cts(0, 0)}) << timed(1500, {cts(5, 1), dt(1), dt(2), dt(3), dt(4), dt(5)});
    QTest::newRow("hold renewed every 500 ms, then the data") << hold << QStringList{whole};
    // The hold comes at 1 ms and the CTS at 1051, exactly 1050 ms later, which is still in time.
    // The T4 row below is one millisecond longer and fails.
    QStringList holdEdge = timed(0, {rts, cts(0, 0)});
    holdEdge << timed(1051, {cts(5, 1), dt(1), dt(2), dt(3), dt(4), dt(5)});
    QTest::newRow("hold ended at exactly T4") << holdEdge << QStringList{whole};

    const QString t1 = QStringLiteral("T1 timeout: no data packet within 750 ms");
    const QString t2 = QStringLiteral("T2 timeout: no data within 1250 ms of a CTS");
    const QString t3 = QStringLiteral("T3 timeout: no CTS within 1250 ms");
    const QString t4 = QStringLiteral("T4 timeout: a hold not renewed within 1050 ms");
    // Packet 1 comes at 2 ms and packet 2 at 753, a gap of 751. The late packet ends up in no
    // transfer and adds no second outcome.
    QTest::newRow("T1 between packets") << (timed(0, {rts, cts(5, 1), dt(1)}) << timed(753, {dt(2)})) << QStringList{t1};
    QTest::newRow("T1 on a quiet bus") << (timed(0, {rts, cts(5, 1), dt(1)}) << QStringLiteral("753 sweep"))
                                       << QStringList{t1};
    // A BAM has no CTS, so T1 runs from the announcement itself: 751 ms without a packet is too
    // long.
    QTest::newRow("T1 after a BAM's announcement")
        << QStringList{"0 1CECFF00 20 0E 00 02 FF CA FE 00", "751 sweep"} << QStringList{t1};
    // The CTS comes at 1 ms, so the sweep at 1252 is 1251 ms after it. In the next row the first
    // packet comes after exactly 1250 and the transfer goes on.
    QTest::newRow("T2 after a CTS") << (timed(0, {rts, cts(5, 1)}) << QStringLiteral("1252 sweep")) << QStringList{t2};
    QTest::newRow("T2 not yet at 1250 ms")
        << (timed(0, {rts, cts(5, 1)}) << timed(1251, {dt(1), dt(2), dt(3), dt(4), dt(5)})) << QStringList{whole};
    QTest::newRow("T3 after the RTS") << QStringList{"0 " + rts, "1251 sweep"} << QStringList{t3};
    // Packet 2 ends the window at 3 ms, and from then on the sender waits for the next CTS: 1254
    // is 1251 ms later. It is T3 and not T1, as no data is due.
    QTest::newRow("T3 after a window") << (timed(0, {rts, cts(2, 1), dt(1), dt(2)}) << QStringLiteral("1254 sweep"))
                                       << QStringList{t3};
    QTest::newRow("T4 after a hold") << (timed(0, {rts, cts(0, 0)}) << QStringLiteral("1052 sweep")) << QStringList{t4};

    // The wrong packet ends the transfer at once with this reason, so nothing is left to be
    // reported as open at the end.
    QTest::newRow("data before any CTS") << timed(0, {rts, dt(1)}) << QStringList{"a data packet no CTS asked for"};
    QTest::newRow("data past the window") << timed(0, {rts, cts(2, 1), dt(1), dt(2), dt(3)})
                                          << QStringList{"a data packet no CTS asked for"};
    QTest::newRow("data during a hold") << timed(0, {rts, cts(0, 0), dt(1)}) << QStringList{"a data packet no CTS asked for"};
    // Packet 3 lies inside the window of 1 to 5, so the fault is the order and not a missing CTS.
    QTest::newRow("a packet skipped") << timed(0, {rts, cts(5, 1), dt(1), dt(3)})
                                      << QStringList{"a data packet out of sequence"};
    // Packet 3 is asked for although 1 and 2 were never sent; a CTS may go back, but not skip
    // ahead.
    QTest::newRow("a CTS past the packets sent") << timed(0, {rts, cts(2, 3)})
                                                 << QStringList{"a CTS asking for packets never sent"};
    QTest::newRow("acknowledged early") << timed(0, {rts, cts(5, 1), dt(1), eoma})
                                        << QStringList{"acknowledged before all packets came"};
    // The second RTS has the same addresses and so ends the first transfer, then opens one of its
    // own. That one gets no CTS before the end, hence two outcomes.
    QTest::newRow("a new RTS over an open one")
        << timed(0, {rts, cts(5, 1), dt(1), rts})
        << QStringList{"a new announcement before this transfer ended", "still open at the end"};

    struct Reason {
        int code;
        const char *text;
    };
    // The texts must match those of failureText word for word. The 1785 of reason 9 is 255 packets
    // of 7 bytes.
    const Reason reasons[] = {
        {1, "already in a connection-managed session and cannot take another"},
        {2, "resources needed for another task"},
        {3, "a timeout occurred"},
        {4, "a CTS came while data was being sent"},
        {5, "the limit of repeated requests was reached"},
        {6, "an unexpected data packet"},
        {7, "a bad sequence number"},
        {8, "a duplicate sequence number"},
        {9, "the message would be longer than 1785 bytes"},
        {250, "reason not defined"},
        {255, "no reason given"},
    };
    // Every reason is tried from both sides; the text names the one who aborted in decimal, 249
    // for 0xF9. The dt(2) after the abort must not bring a second outcome.
    for (const Reason &r : reasons)
        for (bool receiver : {true, false})
            QTest::addRow("abort by the %s, reason %d", receiver ? "receiver" : "sender", r.code)
                << timed(0, {rts, cts(5, 1), dt(1), abortBy(receiver, r.code), dt(2)})
                << QStringList{QStringLiteral("aborted by %1: %2 (reason %3)")
                                   .arg(receiver ? 0xF9 : 0)
                                   .arg(QLatin1String(r.text))
                                   .arg(r.code)};
    QTest::newRow("abort of the RTS before any CTS")
        << timed(0, {rts, abortBy(true, 1)}) << QStringList{"aborted by 249: already in a connection-managed session "
                                                            "and cannot take another (reason 1)"};
}

// The whole lists are compared, so a missing, extra or reordered outcome fails as well as a wrong
// text.
void TestTransport::rtsCts()
{
    QFETCH(QStringList, items);
    QFETCH(QStringList, expected);
    QCOMPARE(outcomes(items), expected);
}

// Far more transfers opened than the bound (distinct pairs on several
// buses, none ending): the table stops at the bound, the ones given up
// count as incomplete, and each is counted once.
void TestTransport::openSessionsBounded()
{
    BusAnalysis a;
    const int extra = 900, total = TransportSessions::kMaxOpenSessions + extra;
    for (int i = 0; i < total; ++i) {
        // Only the RTS data and the length of this frame are kept; time, channel and identifier
        // are set anew for each transfer.
        CanFrame f = frameOf(QStringLiteral("0 1CEC0000 10 1E 00 05 FF EB FE 00"));
        f.timestampUs = i; // the oldest first
        f.channel = int16_t(i / (250 * 8));
        // 8 destinations times 250 sources give 2000 pairs, after which the channel goes up by
        // one. For i = 2251 that is channel 1, destination 1, source 1. A repeated pair on one
        // channel would replace an open transfer and spoil the counts.
        f.id = 0x1CEC0000u | uint32_t(((i / 250) % 8) << 8) | uint32_t(i % 250);
        a.addFrame(f);
        // Checked after every frame, so the table may not grow past the bound even for a moment.
        QVERIFY(a.openSessions() <= TransportSessions::kMaxOpenSessions);
    }
    QCOMPARE(a.openSessions(), TransportSessions::kMaxOpenSessions);
    QCOMPARE(a.droppedSessions(), int64_t(extra));
    // Before finish() only the transfers given up count as incomplete; those still in the table do
    // not yet.
    int64_t incomplete = 0;
    for (const ScanRow &r : a.results())
        incomplete += r.incomplete;
    QCOMPARE(incomplete, int64_t(extra));
    // The ones given up were the oldest: the first sender's is gone.
    a.finish();
    // The sum starts again from zero because results() gives totals. After finish() the open ones
    // are added to the 900, and a transfer counted twice would make it more than total.
    incomplete = 0;
    for (const ScanRow &r : a.results())
        incomplete += r.incomplete;
    QCOMPARE(incomplete, int64_t(total));
}

void TestTransport::unannounced()
{
    BusAnalysis a;
    const QStringList frames{
        "0 1CEBFF22 01 01 02 03 04 05 06 07",   // never announced: no row
        "10 1CECFF00 20 0E 00 02 FF CA FE 00", // DM1 by BAM from 0
        "60 1CEBFF00 01 40 FF 64 00 04 01 FF",
        "110 1CEBFF00 02 BE 00 03 01 FF FF FF",
        "160 1CEBFF00 02 BE 00 03 01 FF FF FF", // after its end: counted with DM1 from 0
        "170 1CEBFF00 03 BE 00 03 01 FF FF FF",
    };
    for (const QString &f : frames)
        a.addFrame(frameOf(f));
    a.finish();
    // One packet from 0x22 and two from 0 after its 14 bytes were complete with packet 2. The
    // packet from 0x22 names no group, so it shows only in this total.
    QCOMPARE(a.unannouncedPackets(), int64_t(3));
    const QVector<ScanRow> rows = a.results();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.at(0).count, int64_t(1));
    QCOMPARE(rows.at(0).unannounced, int64_t(2));
    // Packets after the end do not turn a completed transfer into an incomplete one.
    QCOMPARE(rows.at(0).incomplete, int64_t(0));
}

void TestTransport::scanTellsBoth()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Unannounced packets, and more transfers open at once than the bound.
    QByteArray log = "(1.000000) can0 1CEBFF22#01010203040506FF\n"
                     "(1.010000) can0 1CECFF00#200E0002FFCAFE00\n"
                     "(1.060000) can0 1CEBFF00#0140FF64000401FF\n"
                     "(1.110000) can0 1CEBFF00#02BE000301FFFFFF\n"
                     "(1.160000) can0 1CEBFF00#02BE000301FFFFFF\n";
    const int extra = 37;
    // Times are 1 microsecond apart, written as a six-digit fraction, so the number of transfers
    // has to stay below a million. Channel, destination and source run as in openSessionsBounded.
    // The capitals are meant for the hex digits but also reach the interface name, which is turned
    // back to "can".
    for (int i = 0; i < TransportSessions::kMaxOpenSessions + extra; ++i)
        log += QStringLiteral("(2.%1) can%2 1CEC%3%4#101E0005FFEBFE00\n")
                   .arg(i, 6, 10, QLatin1Char('0'))
                   .arg(i / 2000)
                   .arg((i / 250) % 8, 2, 16, QLatin1Char('0'))
                   .arg(i % 250, 2, 16, QLatin1Char('0'))
                   .toUpper()
                   .replace(QLatin1String("CAN"), QLatin1String("can"))
                   .toLatin1();
    const QString path = dir.filePath(QStringLiteral("many.log"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(log), qint64(log.size()));
    // Closing writes out what is still buffered; the program started next reads the file by its
    // path.
    f.close();
    const Result r = ProgramRun::configurator({"--scan", path});
    QCOMPARE(r.code, 0);
    // Both packets count, but only the one from 0 can be tied to a group, so "1 after DM1" stands
    // beside a total of 2.
    QVERIFY2(r.err.contains(QStringLiteral(
                 "Transport data without an announcement: 2 packets (1 after DM1 (0xFECA) from 0).\n")),
             qPrintable(r.err));
    // Only the 37 beyond the bound are meant here, not the transfers that were merely open when
    // the log ended.
    QVERIFY2(r.err.contains(QStringLiteral("Transfers given up with more than %1 open at once: %2.\n")
                                .arg(TransportSessions::kMaxOpenSessions)
                                .arg(extra)),
             qPrintable(r.err));
    // The completed BAM of 14 bytes (0x0E) is still counted once, unharmed by the late packet and
    // the flood of transfers on the same bus.
    QVERIFY2(r.outBytes.contains("0,0xFECA,0,14,1,BAM,,,,0,DM1,can0\n"), r.outBytes.left(400).constData());
}

QTEST_GUILESS_MAIN(TestTransport)
#include "tst_transport.moc"
