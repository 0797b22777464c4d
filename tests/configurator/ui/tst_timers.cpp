// The "Send Timer" window and TimerDef.xml.
#include "EditorTestUtil.h"
#include "TimerDefs.h"
#include "Updo.h"

#include <QPushButton>

class TestTimers : public QObject
{
    Q_OBJECT

    // Opens the window on the project as the main window's step does.
    void open(TFpdo &w)
    {
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
    }

private slots:
    void range_data()
    {
        QTest::addColumn<QString>("interval");
        QTest::addColumn<bool>("passes");
        QTest::newRow("1") << "1" << true;
        QTest::newRow("120000") << "120000" << true;
        QTest::newRow("0") << "0" << false;
        QTest::newRow("120001") << "120001" << false;
        QTest::newRow("2^32+500 wraps in 32 bits only") << "4294967796" << false;
        QTest::newRow("beyond 64 bits") << "99999999999999999999" << false;
        QTest::newRow("negative") << "-5" << false;
        QTest::newRow("hex $") << "$1F4" << true;
        QTest::newRow("hex 0x") << "0x1D4C0" << true; // 120000
        QTest::newRow("hex 0x too big") << "0x1D4C1" << false;
        QTest::newRow("leading blank") << " 500" << true;
        QTest::newRow("trailing blank") << "500 " << false;
        QTest::newRow("text") << "abc" << false;
        QTest::newRow("blank only") << " " << false;
    }
    void range()
    {
        QFETCH(QString, interval);
        QFETCH(bool, passes);
        TempProject p;
        MessageLog log;
        TFpdo w(p.ws, nullptr);
        open(w);
        typeIntoCell(w.Grid, 0, 0, QStringLiteral("100"));
        typeIntoCell(w.Grid, 1, 0, interval);
        QTest::mouseClick(w.bitbtn1, Qt::LeftButton);
        if (passes) {
            QVERIFY(log.shown.isEmpty());
            QCOMPARE(w.result(), int(QDialog::Accepted));
            QVERIFY(!w.isVisible());
            QCOMPARE(readAll(p.ws.TimerDefPath),
                     QByteArray("<Timers><Timer>100</Timer><Timer>") + interval.toUtf8() + "</Timer></Timers>");
        } else {
            QCOMPARE(log.errors(), QStringList{"Error!! Timer Intervall must be between 1 and 120000 ms. "});
            QVERIFY(w.isVisible());
            QVERIFY(!ProjectDoc::exists(p.ws.TimerDefPath));
            QCOMPARE(w.Grid->cell(1, 0), interval);
        }
    }

    void listEndsAtFirstEmptyCell()
    {
        TempProject p;
        MessageLog log;
        TFpdo w(p.ws, nullptr);
        open(w);
        typeIntoCell(w.Grid, 0, 0, QStringLiteral("100"));
        typeIntoCell(w.Grid, 2, 0, QStringLiteral("0")); // below the end: not checked
        QTest::mouseClick(w.bitbtn1, Qt::LeftButton);
        QVERIFY(log.shown.isEmpty());
        QCOMPARE(readAll(p.ws.TimerDefPath), QByteArray("<Timers><Timer>100</Timer></Timers>"));
        open(w);
        QCOMPARE(w.Grid->cell(0, 0), QStringLiteral("100"));
        QCOMPARE(w.Grid->cell(2, 0), QString());
    }

    void emptyTableWritesBareRoot()
    {
        TempProject p;
        MessageLog log;
        TFpdo w(p.ws, nullptr);
        open(w);
        QTest::mouseClick(w.bitbtn1, Qt::LeftButton);
        QVERIFY(log.shown.isEmpty());
        QCOMPARE(readAll(p.ws.TimerDefPath), QByteArray("<Timers/>"));
    }

    void handWrittenDocument()
    {
        // Children are read by position whatever their names; at most ten.
        TempProject p;
        MessageLog log;
        QByteArray doc = "<!-- hand made -->\n<T>\n  <Timer>10</Timer>\n  <x/>\n  <Timer>$20</Timer>\n";
        for (int i = 4; i <= 12; ++i)
            doc += "  <Timer>" + QByteArray::number(i * 100) + "</Timer>\n";
        doc += "</T>\n";
        QVERIFY(writeAll(p.ws.TimerDefPath, doc));
        TFpdo w(p.ws, nullptr);
        open(w);
        QVERIFY(log.shown.isEmpty());
        QCOMPARE(w.Grid->cell(0, 0), QStringLiteral("10"));
        QCOMPARE(w.Grid->cell(1, 0), QString());
        QCOMPARE(w.Grid->cell(2, 0), QStringLiteral("$20"));
        QCOMPARE(w.Grid->cell(9, 0), QStringLiteral("1000"));
        w.Grid->setCell(1, 0, QStringLiteral("5"));
        QTest::mouseClick(w.bitbtn1, Qt::LeftButton);
        QByteArray expected = "<Timers><Timer>10</Timer><Timer>5</Timer><Timer>$20</Timer>";
        for (int i = 4; i <= 10; ++i)
            expected += "<Timer>" + QByteArray::number(i * 100) + "</Timer>";
        expected += "</Timers>";
        QCOMPARE(readAll(p.ws.TimerDefPath), expected);
    }

    void roundTripIsByteIdentical()
    {
        TempProject p;
        MessageLog log;
        const QByteArray doc = "<Timers><Timer>100</Timer><Timer>$1F4</Timer><Timer> 7</Timer></Timers>";
        QVERIFY(writeAll(p.ws.TimerDefPath, doc));
        TFpdo w(p.ws, nullptr);
        open(w);
        QTest::mouseClick(w.bitbtn1, Qt::LeftButton);
        QVERIFY(log.shown.isEmpty());
        QCOMPARE(readAll(p.ws.TimerDefPath), doc);
    }

    void cancelWritesNothingAndNextShowingReloads()
    {
        TempProject p;
        MessageLog log;
        QVERIFY(writeAll(p.ws.TimerDefPath, "<Timers><Timer>100</Timer></Timers>"));
        TFpdo w(p.ws, nullptr);
        open(w);
        typeIntoCell(w.Grid, 0, 0, QStringLiteral("200"));
        typeIntoCell(w.Grid, 1, 0, QStringLiteral("300"));
        QTest::mouseClick(w.bitbtn2, Qt::LeftButton);
        QCOMPARE(w.result(), int(QDialog::Rejected));
        QCOMPARE(readAll(p.ws.TimerDefPath), QByteArray("<Timers><Timer>100</Timer></Timers>"));
        open(w);
        QCOMPARE(w.Grid->cell(0, 0), QStringLiteral("100"));
        QCOMPARE(w.Grid->cell(1, 0), QString());
        QVERIFY(log.shown.isEmpty());
    }

    void unreadableDocumentOpensEmpty()
    {
        TempProject p;
        MessageLog log;
        QVERIFY(writeAll(p.ws.TimerDefPath, "<Timers><Timer>100</Timer>"));
        TFpdo w(p.ws, nullptr);
        open(w);
        QCOMPARE(log.errors().size(), 1);
        QVERIFY2(log.errors()[0].contains(QStringLiteral("line 1")), qPrintable(log.errors()[0]));
        QVERIFY(w.isVisible());
        QCOMPARE(w.Grid->cell(0, 0), QString());
    }

    void writeFailureKeepsWindowOpen()
    {
        TempProject p;
        MessageLog log;
        p.ws.TimerDefPath = p.dir.path() + QStringLiteral("/no such folder/TimerDef.xml");
        TFpdo w(p.ws, nullptr);
        open(w);
        typeIntoCell(w.Grid, 0, 0, QStringLiteral("100"));
        QTest::mouseClick(w.bitbtn1, Qt::LeftButton);
        QCOMPARE(log.errors().size(), 1);
        QVERIFY2(log.errors()[0].contains(QStringLiteral("TimerDef.xml")), qPrintable(log.errors()[0]));
        QVERIFY(w.isVisible());
        QCOMPARE(w.Grid->cell(0, 0), QStringLiteral("100"));
    }
};

QTEST_MAIN(TestTimers)
#include "tst_timers.moc"
