// What a project made from a capture takes by default: the broadcast groups
// a gateway receives, as far as they fit the receive table.
#include "GatewayPicks.h"

#include <QtTest>

namespace {

// The defaults describe a complete 8-byte group seen three times on data page 0, so a test spells
// out just the fields its case turns on. A count of 0 stands for a group that was never received
// whole.
Capture::ScanRow row(uint32_t pgn, int sa, int length = 8, int64_t count = 3, int dataPage = 0)
{
    Capture::ScanRow r;
    r.pgn = pgn;
    r.sourceAddress = sa;
    r.length = length;
    r.count = count;
    r.dataPage = dataPage;
    return r;
}

} // namespace

// Qt Test runs each slot once per row of the slot with the same name and _data, so a new case
// needs just a new row there.
class TestGatewayPicks : public QObject
{
    Q_OBJECT

private slots:
    // The cases sit on both sides of two borders: the PGN, where 0xEF00 is refused and 0xF000
    // taken, and the sender, where 239 is taken and 240 refused. Length alone does not refuse a
    // group: 20 bytes pass.
    void takes_data()
    {
        QTest::addColumn<uint32_t>("pgn");
        QTest::addColumn<int>("sa");
        QTest::addColumn<int>("length");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<bool>("taken");
        QTest::newRow("EEC1 from 0") << 0xF004u << 0 << 8 << qint64(5) << true;
        QTest::newRow("DM1 by BAM") << 0xFECAu << 0 << 20 << qint64(2) << true;
        QTest::newRow("first PDU2 group") << 0xF000u << 3 << 8 << qint64(1) << true;
        QTest::newRow("from 239") << 0xFEEEu << 239 << 8 << qint64(1) << true;
        QTest::newRow("from 240") << 0xFEEEu << 240 << 8 << qint64(1) << false;
        QTest::newRow("from a service tool") << 0xFEEEu << 0xF9 << 8 << qint64(1) << false;
        QTest::newRow("never complete") << 0xFF10u << 3 << 16 << qint64(0) << false;
        QTest::newRow("a command (PDU1)") << 0x0000u << 3 << 8 << qint64(2) << false;
        QTest::newRow("last PDU1 group") << 0xEF00u << 3 << 8 << qint64(2) << false;
        QTest::newRow("request") << 0xEA00u << 3 << 3 << qint64(1) << false;
        QTest::newRow("transport data") << 0xEB00u << 0 << 8 << qint64(9) << false;
        QTest::newRow("transport connection") << 0xEC00u << 0 << 8 << qint64(2) << false;
        QTest::newRow("address claim") << 0xEE00u << 0 << 8 << qint64(1) << false;
    }
    void takes()
    {
        QFETCH(uint32_t, pgn);
        QFETCH(int, sa);
        QFETCH(int, length);
        QFETCH(qint64, count);
        QFETCH(bool, taken);
        QCOMPARE(BusScan::gatewayTakes(row(pgn, sa, length, count)), taken);
    }

    // The picks are positions in the rows handed in, in the same order, not PGNs.
    void picksFitTheTable_data()
    {
        QTest::addColumn<QVector<Capture::ScanRow>>("rows");
        QTest::addColumn<QVector<int>>("picks");
        QVector<Capture::ScanRow> many;
        QVector<int> first30;
        for (int i = 0; i < 35; ++i) {
            many << row(0xFF00u + uint32_t(i), 1);
            if (i < 30)
                first30 << i;
        }
        QTest::newRow("30 rows of 35") << many << first30;
        // The request at 0 and the never complete row at 2 drop out, and the others keep their own
        // positions, 1 and 3.
        QTest::newRow("the others around what is left out")
            << QVector<Capture::ScanRow>{row(0xEA00, 3, 3), row(0xF004, 0), row(0xFF10, 3, 16, 0), row(0xFEEE, 0)}
            << QVector<int>{1, 3};
        // 240 bytes of transport data leave 4: no single frame fits after it.
        QTest::newRow("input bytes")
            << QVector<Capture::ScanRow>{row(0xFECA, 0, 240), row(0xF004, 0), row(0xFEEE, 0)} << QVector<int>{0};
        // The same three groups as above with the long one last: now all of them are picked, so
        // the result depends on the order of the rows.
        QTest::newRow("single frames before a long group")
            << QVector<Capture::ScanRow>{row(0xF004, 0), row(0xFEEE, 0), row(0xFECA, 0, 240)}
            << QVector<int>{0, 1, 2};
        QTest::newRow("nothing a gateway takes")
            << QVector<Capture::ScanRow>{row(0xEA00, 3, 3), row(0xFEEE, 254)} << QVector<int>{};
    }
    void picksFitTheTable()
    {
        QFETCH(QVector<Capture::ScanRow>, rows);
        QFETCH(QVector<int>, picks);
        QCOMPARE(BusScan::defaultPicks(rows), picks);
    }
};

// Both functions under test are plain calls on values, so no application object is created.
QTEST_APPLESS_MAIN(TestGatewayPicks)
#include "tst_gatewaypicks.moc"
