// The SPN names a trouble code is shown with: the common groups' SPNs are
// there, each under a group the PGN catalogue knows.
#include "PgnCatalogue.h"
#include "SpnCatalogue.h"

#include <QTest>

// Checks the SPN catalogue in two ways: names() looks up chosen SPNs and compares name and group,
// and everyGroupIsKnown() walks the whole catalogue and looks up the group of each entry. The
// second keeps the two catalogues in step: an SPN added under a group that findPgn() does not know
// fails here.
class TestSpnCatalogue : public QObject
{
    Q_OBJECT
private slots:
    void names_data()
    {
        QTest::addColumn<uint>("spn");
        QTest::addColumn<QString>("name");
        QTest::addColumn<uint>("pgn");
        QTest::newRow("oil pressure") << 100u << "Engine Oil Pressure" << 0xFEEFu;
        QTest::newRow("fuel delivery pressure") << 94u << "Engine Fuel Delivery Pressure" << 0xFEEFu;
        QTest::newRow("oil level") << 98u << "Engine Oil Level" << 0xFEEFu;
        QTest::newRow("crankcase pressure") << 101u << "Engine Crankcase Pressure" << 0xFEEFu;
        QTest::newRow("coolant level") << 111u << "Engine Coolant Level" << 0xFEEFu;
        QTest::newRow("injection control pressure") << 164u << "Engine Injection Control Pressure" << 0xFEDBu;
        QTest::newRow("coolant temperature") << 110u << "Engine Coolant Temperature" << 0xFEEEu;
    }
    void names()
    {
        QFETCH(uint, spn);
        QFETCH(QString, name);
        QFETCH(uint, pgn);
        // The name goes first: QCOMPARE returns on a mismatch, so the pointer from findSpn() is
        // used only once the SPN has given the expected name.
        QCOMPARE(J1939::spnName(spn), name);
        QCOMPARE(J1939::findSpn(spn)->pgn, uint32_t(pgn));
    }

    void everyGroupIsKnown()
    {
        for (const J1939::SpnInfo &s : J1939::spnCatalogue())
            QVERIFY2(J1939::findPgn(0, s.pgn), qPrintable(QStringLiteral("SPN %1: PGN %2").arg(s.spn).arg(s.pgn, 0, 16)));
    }
};

QTEST_APPLESS_MAIN(TestSpnCatalogue)
#include "tst_spncatalogue.moc"
