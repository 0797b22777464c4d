// The wire format: frames byte for byte and the acceptance of replies.
#include "BootProtocol.h"

#include <QTest>

using namespace BootProtocol;

namespace {
QByteArray hexDigits(const QByteArray &data)
{
    return data.toHex().toUpper();
}

QByteArray checksumDigits(const QByteArray &data)
{
    uint8_t sum = 0;
    for (char c : data)
        sum ^= uint8_t(c);
    return QByteArray::number(sum, 16).rightJustified(2, '0').toUpper();
}

QByteArray sampleBlock()
{
    QByteArray b;
    for (int i = 0; i < 128; ++i)
        b.append(char((i * 37 + 11) & 0xFF));
    return b;
}
} // namespace

class TestBootProtocol : public QObject
{
    Q_OBJECT
private slots:
    void readCommandFrame()
    {
        const QByteArray f = commandFrame(ProgramMemory, 0x4000, CodeRead, 0x80);
        QCOMPARE(f, QByteArray("000040000300" "80\r"));
        QCOMPARE(f.size(), 15);
        QCOMPARE(commandFrame(0x1A, 0x27F80, CodeRead, 0x80), QByteArray("1A027F80030080\r"));
    }

    void fullDataFrame()
    {
        const QByteArray block = sampleBlock();
        const QByteArray f = dataFrame(ProgramMemory, 0x24080, CodeWrite,
                                       reinterpret_cast<const uint8_t *>(block.constData()), 128);
        QCOMPARE(f.size(), 273);
        QCOMPARE(f, QByteArray("00024080020080") + hexDigits(block) + checksumDigits(block) + "\r");
        // upper-case digits only, high nibble first
        const uint8_t ab[2] = {0xAB, 0x0F};
        QCOMPARE(dataFrame(0, 0x4000, CodeWrite, ab, 2), QByteArray("0000400002000" "2AB0FA4\r"));
    }

    void regions()
    {
        QCOMPARE(region(0).first, 0x4000u);
        QCOMPARE(region(0).last, 0x23FFFu);
        QCOMPARE(region(1).first, 0x24000u);
        QCOMPARE(region(1).last, 0x27FFFu);
        QCOMPARE(region(0).size() / 128, 1024u);
        QCOMPARE(region(1).size() / 128, 128u);
    }

    void acknowledgement_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("positive");
        QTest::newRow("three bytes + O.K.") << QByteArray("02 O.K.\r") << true;
        QTest::newRow("any three bytes") << QByteArray("\x01\xFFzO.K.") << true;
        QTest::newRow("O.K. alone") << QByteArray("O.K.") << false;
        QTest::newRow("O.K. at 0..3 padded") << QByteArray("O.K.xxx") << false;
        QTest::newRow("lower case") << QByteArray("02 o.k.") << false;
        QTest::newRow("negative") << QByteArray("02 ERR.\r") << false;
        QTest::newRow("six bytes") << QByteArray("02 O.K") << false;
        QTest::newRow("empty") << QByteArray() << false;
        // The late end of the previous reply in front does not shift the positions.
        QTest::newRow("CR in front") << QByteArray("\r02 O.K.\r") << true;
        QTest::newRow("CR LF CR in front") << QByteArray("\r\n\r02 O.K.") << true;
        QTest::newRow("CR in front, negative") << QByteArray("\r02 ERR.\r") << false;
        QTest::newRow("CR in front, six bytes after") << QByteArray("\r02 O.K") << false;
        QTest::newRow("CR only") << QByteArray("\r\n") << false;
        // Other bytes in front still count: only line ends are a late end.
        QTest::newRow("space in front") << QByteArray(" 02 O.K.\r") << false;
        QTest::newRow("rest of an earlier reply in front") << QByteArray("K.\r02 O.K.\r") << false;
        // A line end inside the reply counts like any other byte.
        QTest::newRow("CR at position 1") << QByteArray("0\r2O.K.") << true;
    }
    void acknowledgement()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, positive);
        QCOMPARE(isPositiveAck(reply), positive);
    }

    // When the line goes quiet, a reply is decided at once from 7 bytes on
    // (counted after the line ends in front); a shorter one may be the first
    // slice of a reply from a USB serial adapter.
    void acknowledgementDecidable_data()
    {
        QTest::addColumn<QByteArray>("received");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("decidable");
        QTest::newRow("whole reply") << QByteArray("02 O.K.\r") << QByteArray("02 O.K.\r") << true;
        QTest::newRow("seven bytes, no CR") << QByteArray("02 O.K.") << QByteArray("02 O.K.") << true;
        QTest::newRow("first slice of six") << QByteArray("02 O.K") << QByteArray("02 O.K") << false;
        QTest::newRow("first slice of one") << QByteArray("0") << QByteArray("0") << false;
        QTest::newRow("CR + six") << QByteArray("\r02 O.K") << QByteArray("02 O.K") << false;
        QTest::newRow("CR LF + seven") << QByteArray("\r\n02 O.K.") << QByteArray("02 O.K.") << true;
        QTest::newRow("line ends only") << QByteArray("\r\n\n\r\r\r\r\r") << QByteArray() << false;
        QTest::newRow("empty") << QByteArray() << QByteArray() << false;
        QTest::newRow("short negative") << QByteArray("ERR\r") << QByteArray("ERR\r") << false;
    }
    void acknowledgementDecidable()
    {
        QFETCH(QByteArray, received);
        QFETCH(QByteArray, body);
        QFETCH(bool, decidable);
        QCOMPARE(ackBody(received), body);
        QCOMPARE(ackBody(body), body);
        QCOMPARE(ackCanBeDecided(received), decidable);
    }

    void blockReply_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("length");
        const QByteArray block = sampleBlock();
        const QByteArray digits = hexDigits(block);
        const QByteArray sum = checksumDigits(block);
        QTest::newRow("well formed") << digits + sum << true << 128;
        QByteArray changed = digits;
        changed[10] = changed[10] == '0' ? '1' : '0';
        QTest::newRow("one digit changed") << changed + sum << false << 128;
        QTest::newRow("lower-case checksum") << digits + sum.toLower() << true << 128;
        // Lower-case data digits are no data: the pairs shift and the sum fails.
        QByteArray lower = digits; // the first byte is 0x0B
        lower[1] = 'b';
        QTest::newRow("lower-case data digit skipped") << lower + sum << false << 127;
        QTest::newRow("noise between digits skipped") << digits.left(100) + " \r\n" + digits.mid(100) + sum << true << 128;
        QTest::newRow("odd last digit dropped") << digits + "7" + sum << true << 128;
        QTest::newRow("200 bytes only") << (digits + sum).left(200) << false << 99;
        const QByteArray more = hexDigits(block + block.left(2));
        QTest::newRow("over-long (130 bytes)") << more + checksumDigits(block + block.left(2)) << false << 130;
        QTest::newRow("empty") << QByteArray() << false << 0;
        QTest::newRow("short block, matching sum") << QByteArray("0102" "03") << true << 2;
        QTest::newRow("non-digit checksum") << digits + "G0" << false << 128;
    }
    void blockReply()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, valid);
        QFETCH(int, length);
        const BlockReply r = decodeBlockReply(reply);
        QCOMPARE(r.valid, valid);
        QCOMPARE(int(r.data.size()), length);
        if (valid && length == 128)
            QCOMPARE(r.data, sampleBlock());
    }

    void lowerCaseDataDigits()
    {
        // "ab" is skipped: only "12" remains as data, whose sum is 12.
        const BlockReply r = decodeBlockReply("ab1212");
        QVERIFY(r.valid);
        QCOMPARE(r.data, QByteArray("\x12"));
    }
};

QTEST_APPLESS_MAIN(TestBootProtocol)
#include "tst_bootprotocol.moc"
