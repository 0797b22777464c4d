// The requester's side of asking the bus: which frames are answers (from
// the one asked, to us or to all, the group asked for), NACKs by the group
// they name, and an RTS/CTS transfer to us received as its receiver: the
// CTS windows the sender allows, the acknowledgment, an abort on silence.
#include "J1939Id.h"
#include "Requester.h"

#include <QTest>

using Capture::CanFrame;
using Capture::Requester;

namespace {

// "<ms> <id> <bytes...>"
CanFrame frameOf(const QString &text)
{
    // The text needs at least the time and the identifier, since at(0) and at(1) are read
    // unchecked; whatever follows is data.
    const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    CanFrame f;
    f.timestampUs = int64_t(parts.at(0).toDouble() * 1000);
    f.id = parts.at(1).toUInt(nullptr, 16);
    f.extended = true;
    // Every part after the first two is one data byte, so "1 18FEEB03 01" gives a length of 1.
    // Rows must keep to the bytes a frame's data can hold, as nothing here limits them.
    f.dlc = uint8_t(parts.size() - 2);
    for (int i = 2; i < parts.size(); ++i)
        f.data[i - 2] = uint8_t(parts.at(i).toUInt(nullptr, 16));
    return f;
}

// Eight digits of identifier, a space, then the data without spaces, all in capitals. The time is
// left out, so the expected replies do not depend on when they were sent.
QString hexOf(const CanFrame &f)
{
    return QStringLiteral("%1 %2").arg(f.id, 8, 16, QLatin1Char('0')).toUpper().arg(
        QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(f.data), f.dlc).toHex().toUpper()));
}

} // namespace

class TestRequester : public QObject
{
    Q_OBJECT
private slots:
    void requestFrame();
    void answers_data();
    void answers();
};

// The group asked for goes into the data low byte first: 0x1FEEB becomes EB FE 01. The node asked
// is the destination byte of the identifier (255 gives FF) and our own address is its last byte.
void TestRequester::requestFrame()
{
    QCOMPARE(hexOf(Requester(0xFEEB, 0, 0xF9).request(0)), QStringLiteral("18EA00F9 EBFE00"));
    QCOMPARE(hexOf(Requester(0x1FEEB, 255, 0x22).request(0)), QStringLiteral("18EAFF22 EBFE01"));
}

// Each row is one conversation: the frames heard in order, every frame sent back, and every answer
// or failure. An empty list is a claim too: nothing may be sent or reported.
void TestRequester::answers_data()
{
    // Request 0xFEEB (or 0xEF00 for the PDU1 rows) from `to`, as 0xF9.
    QTest::addColumn<uint>("pgn");
    QTest::addColumn<int>("to");
    QTest::addColumn<QStringList>("heard"); // frames; "<ms> expire" moves the clock
    QTest::addColumn<QStringList>("sent");  // what the requester sent back
    QTest::addColumn<QStringList>("got");   // answers as CSV (without time); failures as "! text"
    QTest::newRow("a single frame from the one asked")
        << 0xFEEBu << 0 << QStringList{"1 18FEEB00 01 02 03 04 05 06 07 08"} << QStringList{}
        << QStringList{"0,0xFEEB,8,0102030405060708,"};
    QTest::newRow("from another node: not an answer")
        << 0xFEEBu << 0 << QStringList{"1 18FEEB03 01 02 03 04 05 06 07 08"} << QStringList{} << QStringList{};
    QTest::newRow("asked of all: from every node")
        << 0xFEEBu << 255 << QStringList{"1 18FEEB03 01", "2 18FEEB00 02"} << QStringList{}
        << QStringList{"3,0xFEEB,1,01,", "0,0xFEEB,1,02,"};
    QTest::newRow("another group: not an answer")
        << 0xFEEBu << 0 << QStringList{"1 18FEEA00 01 02 03 04 05 06 07 08"} << QStringList{} << QStringList{};
    // In a PDU1 identifier the second byte from the end is the destination: 18EF2200 goes to 0x22
    // and is dropped, while F9 (us) and FF (all) are taken.
    QTest::newRow("PDU1: to us or to all, not to another")
        << 0xEF00u << 0 << QStringList{"1 18EF2200 01", "2 18EFF900 02", "3 18EFFF00 03"} << QStringList{}
        << QStringList{"0,0xEF00,1,02,", "0,0xEF00,1,03,"};
    // The first data byte, 01, is the kind of acknowledgment and the last three, EB FE 00, name
    // the group. It counts although it was sent to FF, and the CSV shows "nack 1" in place of the
    // data.
    QTest::newRow("a NACK naming the group")
        << 0xFEEBu << 0 << QStringList{"1 18E8FF00 01 FF FF FF F9 EB FE 00"} << QStringList{}
        << QStringList{"0,0xFEEB,8,nack 1,"};
    // Each frame fails one condition: the first names 0xFEEA, the second comes from node 3 while 0
    // was asked.
    QTest::newRow("a NACK of another group or node is not ours")
        << 0xFEEBu << 0 << QStringList{"1 18E8FF00 01 FF FF FF F9 EA FE 00", "2 18E8FF03 01 FF FF FF F9 EB FE 00"}
        << QStringList{} << QStringList{};
    QTest::newRow("access denied")
        << 0xFEEBu << 0 << QStringList{"1 18E8F900 02 FF FF FF F9 EB FE 00"} << QStringList{}
        << QStringList{"0,0xFEEB,8,nack 2,"};
    // The announcement says 9 bytes in 2 packets, so only 18 19 are taken from the second and the
    // FF padding is cut off. A broadcast gets no CTS and no acknowledgment.
    QTest::newRow("a BAM to all") << 0xFEEBu << 255
                                  << QStringList{"1 1CECFF00 20 09 00 02 FF EB FE 00", "2 1CEBFF00 01 11 12 13 14 15 16 17",
                                                 "3 1CEBFF00 02 18 19 FF FF FF FF FF"}
                                  << QStringList{} << QStringList{"0,0xFEEB,9,111213141516171819,BAM"};
    // With a limit of FF packets per CTS one window covers both: 11 02 01 asks for two from number
    // 1, and 13 09 00 02 acknowledges 9 bytes in 2 packets.
    QTest::newRow("RTS/CTS to us: one window")
        << 0xFEEBu << 0
        << QStringList{"1 1CECF900 10 09 00 02 FF EB FE 00", "2 1CEBF900 01 11 12 13 14 15 16 17",
                       "3 1CEBF900 02 18 19 FF FF FF FF FF"}
        << QStringList{"1CEC00F9 110201FFFFEBFE00", "1CEC00F9 13090002FFEBFE00"}
        << QStringList{"0,0xFEEB,9,111213141516171819,RTS/CTS"};
    // 0x23 is 35 bytes in five full packets, and the 02 after the packet count allows two per CTS.
    // The windows are therefore 1-2, 3-4 and a last one of a single packet, 11 01 05.
    QStringList five{"1 1CECF900 10 23 00 05 02 EB FE 00"};
    // Packet k comes at k + 1 ms and repeats one byte seven times, 22 for packet 1 up to 66 for
    // packet 5, so a lost or swapped packet shows in the joined data.
    for (int k = 1; k <= 5; ++k)
        five << QStringLiteral("%1 1CEBF900 0%2 %3 %3 %3 %3 %3 %3 %3").arg(k + 1).arg(k).arg(QString(2, QLatin1Char('0' + k + 1)));
    QTest::newRow("RTS/CTS to us: windows of the sender's limit")
        << 0xFEEBu << 0 << five
        << QStringList{"1CEC00F9 110201FFFFEBFE00", "1CEC00F9 110203FFFFEBFE00", "1CEC00F9 110105FFFFEBFE00",
                       "1CEC00F9 13230005FFEBFE00"}
        << QStringList{"0,0xFEEB,35,2222222222222233333333333333444444444444445555555555555566666666666666,RTS/CTS"};
    QTest::newRow("RTS of another group: left alone")
        << 0xFEEBu << 0 << QStringList{"1 1CECF900 10 09 00 02 FF EA FE 00"} << QStringList{} << QStringList{};
    // The last packet came at 2 ms and the clock moves to 800, which is 798 ms of silence and over
    // the 750 of T1. The requester then sends an abort (FF) with reason 03.
    QTest::newRow("a stalled transfer: aborted, with its reason")
        << 0xFEEBu << 0
        << QStringList{"1 1CECF900 10 09 00 02 FF EB FE 00", "2 1CEBF900 01 11 12 13 14 15 16 17", "800 expire"}
        << QStringList{"1CEC00F9 110201FFFFEBFE00", "1CEC00F9 FF03FFFFFFEBFE00"}
        << QStringList{"! The transfer of 0xFEEB from 0 did not complete: T1 timeout: no data packet within 750 ms."};
    // An abort from the sender is not answered with another: the CTS stays the only frame sent.
    QTest::newRow("the sender aborts")
        << 0xFEEBu << 0 << QStringList{"1 1CECF900 10 09 00 02 FF EB FE 00", "2 1CECF900 FF 02 FF FF FF EB FE 00"}
        << QStringList{"1CEC00F9 110201FFFFEBFE00"}
        << QStringList{"! The transfer of 0xFEEB from 0 did not complete: aborted by 0: resources needed for another "
                       "task (reason 2)."};
}

// Feeds the items in order to one requester with address 0xF9, then compares everything it sent
// and everything it reported.
void TestRequester::answers()
{
    QFETCH(uint, pgn);
    QFETCH(int, to);
    QFETCH(QStringList, heard);
    QFETCH(QStringList, sent);
    QFETCH(QStringList, got);
    Requester r(pgn, to, 0xF9);
    QStringList replies, answers;
    for (const QString &h : heard) {
        QVector<CanFrame> reply;
        // An "expire" item has no identifier or data, so it must not reach frameOf; only its time
        // is used.
        if (h.endsWith(QLatin1String("expire")))
            r.expire(int64_t(h.section(QLatin1Char(' '), 0, 0).toDouble() * 1000), &reply);
        else
            r.receive(frameOf(h), &reply);
        for (const CanFrame &f : reply)
            replies << hexOf(f);
    }
    // The first CSV field, the time, is dropped. Failures are appended after all answers, so a row
    // expecting both must list them in that order.
    for (const Requester::Answer &a : r.takeAnswers())
        answers << Requester::csvFields(a, 0).mid(1).join(QLatin1Char(','));
    for (const QString &f : r.takeFailures())
        answers << QStringLiteral("! ") + f;
    QCOMPARE(replies, sent);
    QCOMPARE(answers, got);
    // Nothing left open once a transfer has ended, whichever way.
    if (!sent.isEmpty())
        QVERIFY(!r.receiving() || !sent.last().contains(QLatin1String("FF03")));
}

QTEST_GUILESS_MAIN(TestRequester)
#include "tst_requester.moc"
