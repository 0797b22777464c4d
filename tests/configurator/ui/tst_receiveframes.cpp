// The "Receive Frames" window and Receive_Frame.xml.
#include "EditorTestUtil.h"
#include "ReceiveFrames.h"
#include "USetVar.h"

#include <QPushButton>

namespace {

// Enters a row as a user does: typing into text cells, clicking a check
// cell once for "Y" and pressing the space bar twice on it for "N".
void enterRow(FrameGrid *g, int row, const QStringList &cells)
{
    for (int c = 0; c < cells.size(); ++c) {
        if (cells[c].isEmpty())
            continue;
        if (g->kind(c) == FrameGrid::Kind::Check) {
            if (cells[c] == QLatin1String("Y")) {
                clickCell(g, row, c);
            } else {
                g->setCurrentCell(row, c + 1);
                QTest::keyClick(g, Qt::Key_Space);
                QTest::keyClick(g, Qt::Key_Space);
            }
            QCOMPARE(g->cell(row, c), cells[c]);
        } else {
            typeIntoCell(g, row, c, cells[c]);
            QCOMPARE(g->cell(row, c), cells[c]);
        }
    }
}

QByteArray rowXml(const QStringList &cells)
{
    QByteArray x = "<row";
    for (int c = 0; c < ReceiveFrames::ColumnCount; ++c)
        x += ' ' + ReceiveFrames::attributeNames()[c].toUtf8() + "=\"" + cells.value(c).toUtf8() + '"';
    return x + "/>";
}

const QStringList kGoodRow = {"0", "65262", "0", "", "", "", "", "", "", "Engine temperature"};

} // namespace

class TestReceiveFrames : public QObject
{
    Q_OBJECT

    void open(TFSetVar &w)
    {
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
    }

private slots:
    void checks_data()
    {
        // One frame row entered in row 2 below a good row 1; empty message: passes.
        QTest::addColumn<QStringList>("cells");
        QTest::addColumn<QString>("message");
        const QString page = "Error!! Data Page must be 0 or 1. ";
        const QString pgn = "Error!! PGN must be between 0x0000 and 0xFFFF. ";
        const QString sa = "Error in row 2!! The Source Address must be between 0 and 239";
        const QString start = "Error in row 2!! The Start Byte must be between 1 and 1785";
        const QString count = "Error in row 2!! The Number Bytes must be between 1 and 244";
        const QString sum = "Error in row 2!! The Number Bytes plus Start Byte must be minor of 1785";
        const QString time = "Error in row 2!! The Time(ms) must be between 1 and 10000000";
        using L = QStringList;
        QTest::newRow("page 1") << L{"1", "0", "0"} << "";
        QTest::newRow("page 2, other cells wrong too") << L{"2", "70000", "300"} << page;
        QTest::newRow("page text") << L{"one", "0", "0"} << page;
        QTest::newRow("pgn 65535") << L{"0", "65535", "0"} << "";
        QTest::newRow("pgn 0xFFFF") << L{"0", "0xFFFF", "0"} << "";
        QTest::newRow("pgn $FEF1") << L{"0", "$FEF1", "0"} << "";
        QTest::newRow("pgn 65536") << L{"0", "65536", "0"} << pgn;
        QTest::newRow("pgn hex without prefix") << L{"0", "FEF1", "0"} << pgn;
        QTest::newRow("pgn -1") << L{"0", "-1", "0"} << pgn;
        QTest::newRow("sa 239") << L{"0", "1", "239"} << "";
        QTest::newRow("sa 240") << L{"0", "1", "240"} << sa;
        QTest::newRow("sa empty on single frame") << L{"0", "1", ""} << sa;
        QTest::newRow("tp, sa empty") << L{"0", "60160", "", "Y", "1", "8"} << "";
        QTest::newRow("tp, sa blank") << L{"0", "60160", "  ", "Y", "1", "8"} << "";
        QTest::newRow("tp, sa 240") << L{"0", "60160", "240", "Y", "1", "8"} << sa;
        QTest::newRow("tp 1549+236 = 1785") << L{"0", "1", "", "Y", "1549", "236"} << "";
        QTest::newRow("tp 1550+236 sum") << L{"0", "1", "", "Y", "1550", "236"} << sum;
        QTest::newRow("tp 1542+244 sum") << L{"0", "1", "", "Y", "1542", "244"} << sum;
        QTest::newRow("tp start 1785") << L{"0", "1", "", "Y", "1785", "1"} << sum;
        QTest::newRow("tp start 0") << L{"0", "1", "", "Y", "0", "1"} << start;
        QTest::newRow("tp start 1786") << L{"0", "1", "", "Y", "1786", "1"} << start;
        QTest::newRow("tp start empty") << L{"0", "1", "", "Y", "", "1"} << start;
        QTest::newRow("tp count 0") << L{"0", "1", "", "Y", "1", "0"} << count;
        QTest::newRow("tp count 245") << L{"0", "1", "", "Y", "1", "245"} << count;
        QTest::newRow("tp ticked then unticked: single frame") << L{"0", "1", "5", "N", "0", "0"} << "";
        QTest::newRow("on request 10000000") << L{"0", "1", "0", "", "", "", "", "Y", "10000000"} << "";
        QTest::newRow("on request 1") << L{"0", "1", "0", "", "", "", "", "Y", "1"} << "";
        QTest::newRow("on request 0") << L{"0", "1", "0", "", "", "", "", "Y", "0"} << time;
        QTest::newRow("on request 10000001") << L{"0", "1", "0", "", "", "", "", "Y", "10000001"} << time;
        QTest::newRow("on request empty") << L{"0", "1", "0", "", "", "", "", "Y", ""} << time;
        QTest::newRow("time not checked without on request") << L{"0", "1", "0", "", "", "", "Y", "N", "0"} << "";
        QTest::newRow("total 244") << L{"0", "1", "", "Y", "1", "236"} << "";
        QTest::newRow("total 245")
            << L{"0", "1", "", "Y", "1", "237"}
            << "General Error!! The complete number of bytes must be minor or equal to 244 [245]";
    }
    void checks()
    {
        QFETCH(QStringList, cells);
        QFETCH(QString, message);
        TempProject p;
        MessageLog log;
        TFSetVar w(p.ws, nullptr);
        open(w);
        enterRow(w.Grid, 0, kGoodRow);
        enterRow(w.Grid, 1, cells);
        QTest::mouseClick(w.bitbtn1, Qt::LeftButton);
        if (message.isEmpty()) {
            QVERIFY2(log.shown.isEmpty(), qPrintable(log.errors().value(0)));
            QCOMPARE(w.result(), int(QDialog::Accepted));
            QStringList full = cells;
            while (full.size() < ReceiveFrames::ColumnCount)
                full << QString();
            QCOMPARE(readAll(p.ws.ReceiveFramePath),
                     "<Receive_Frames>" + rowXml(kGoodRow) + rowXml(full) + "</Receive_Frames>");
        } else {
            QCOMPARE(log.errors(), QStringList{message});
            QVERIFY(w.isVisible());
            QVERIFY(!ProjectDoc::exists(p.ws.ReceiveFramePath));
            for (int c = 0; c < cells.size(); ++c)
                QCOMPARE(w.Grid->cell(1, c), cells[c]);
        }
    }

    void transportRowAlone_data()
    {
        QTest::addColumn<QStringList>("cells");
        QTest::addColumn<QString>("message");
        using L = QStringList;
        QTest::newRow("1541+244 = 1785") << L{"0", "60160", "", "Y", "1541", "244"} << "";
        QTest::newRow("244 bytes") << L{"0", "60160", "", "Y", "1", "244"} << "";
        QTest::newRow("1541+245") << L{"0", "60160", "", "Y", "1541", "245"}
                                  << "Error in row 1!! The Number Bytes must be between 1 and 244";
    }
    void transportRowAlone()
    {
        QFETCH(QStringList, cells);
        QFETCH(QString, message);
        TempProject p;
        MessageLog log;
        TFSetVar w(p.ws, nullptr);
        open(w);
        enterRow(w.Grid, 0, cells);
        QTest::mouseClick(w.bitbtn1, Qt::LeftButton);
        QCOMPARE(log.errors(), message.isEmpty() ? QStringList() : QStringList{message});
    }

    void thirtySingleFramesCount240()
    {
        TempProject p;
        MessageLog log;
        TFSetVar w(p.ws, nullptr);
        open(w);
        EditorTable t = ReceiveFrames::emptyTable();
        for (int r = 0; r < 30; ++r)
            t[r] = QStringList{"0", QString::number(r), "1", "N", "", "", "N", "N", "", QString()};
        w.Grid->setCells(t);
        QTest::mouseClick(w.bitbtn1, Qt::LeftButton);
        QVERIFY(log.shown.isEmpty());
        XmlElement root;
        QVERIFY(ProjectDoc::load(p.ws.ReceiveFramePath, root, nullptr));
        QCOMPARE(int(root.children.size()), 30);
    }

    void emptyTableAndListEnd()
    {
        TempProject p;
        MessageLog log;
        TFSetVar w(p.ws, nullptr);
        open(w);
        QTest::mouseClick(w.bitbtn1, Qt::LeftButton);
        QCOMPARE(readAll(p.ws.ReceiveFramePath), QByteArray("<Receive_Frames/>"));
        // A wrong row below the first empty "Data Page" is neither checked nor kept.
        open(w);
        enterRow(w.Grid, 0, kGoodRow);
        enterRow(w.Grid, 2, {"7", "99999", "999"});
        QTest::mouseClick(w.bitbtn1, Qt::LeftButton);
        QVERIFY(log.shown.isEmpty());
        QCOMPARE(readAll(p.ws.ReceiveFramePath), "<Receive_Frames>" + rowXml(kGoodRow) + "</Receive_Frames>");
        open(w);
        QCOMPARE(w.Grid->cell(2, 0), QString());
    }

    void handWrittenDocument()
    {
        // By position whatever the names, defaults for missing optional
        // attributes, at most 30 rows, "y" is not ticked here.
        TempProject p;
        MessageLog log;
        QByteArray doc = "<?xml version=\"1.0\"?>\n<Frames>\n"
                         "  <frame Mnemonic=\"m1\" SA=\"3\" PGN=\"0x100\" DataPage=\"1\"/>\n"
                         "  <row DataPage=\"0\" PGN=\"1\" SA=\"4\" TP=\"y\" TP_Start=\"1\" TP_NByte=\"244\" "
                         "Delete=\"\" OnRequest=\"Y\" OnReq_Time=\"5\" Mnemonic=\"\"/>\n";
        for (int i = 3; i <= 31; ++i)
            doc += "  <row DataPage=\"0\" PGN=\"" + QByteArray::number(i) + "\" SA=\"1\" Mnemonic=\"r\"/>\n";
        doc += "</Frames>\n";
        QVERIFY(writeAll(p.ws.ReceiveFramePath, doc));
        TFSetVar w(p.ws, nullptr);
        open(w);
        QVERIFY(log.shown.isEmpty());
        QCOMPARE(w.Grid->cells()[0], (QStringList{"1", "0x100", "3", "N", "", "", "N", "N", "", "m1"}));
        QCOMPARE(w.Grid->cells()[1], (QStringList{"0", "1", "4", "y", "1", "244", "", "Y", "5", ""}));
        QCOMPARE(w.Grid->cell(29, 1), QStringLiteral("30"));
        grabIfAsked(&w, QStringLiteral("FSetVar-filled"));
        // "y" is a single frame of 8 bytes in this check: 30 x 8 = 240 passes.
        QTest::mouseClick(w.bitbtn1, Qt::LeftButton);
        QVERIFY2(log.shown.isEmpty(), qPrintable(log.errors().value(0)));
        XmlElement root;
        QVERIFY(ProjectDoc::load(p.ws.ReceiveFramePath, root, nullptr));
        QCOMPARE(int(root.children.size()), 30);
        QCOMPARE(root.children[1].attribute("TP"), QStringLiteral("y"));
        QCOMPARE(root.children[0].attribute("Delete"), QStringLiteral("N"));
        QCOMPARE(root.children[29].attribute("PGN"), QStringLiteral("30"));
    }

    void roundTripIsByteIdentical()
    {
        TempProject p;
        MessageLog log;
        const QByteArray doc =
            "<Receive_Frames>"
            + rowXml({"0", "65262", "0", "N", "", "", "", "Y", "100", "Coolant &amp; oil"})
            + rowXml({"1", "$FECA", "", "Y", "1", "20", "N", "", "", "DM1 &lt;all&gt;"})
            + rowXml({"0", " 0x10", "7", "", "x", "y", "Y", "N", "0", "&quot;q&quot;"}) + "</Receive_Frames>";
        QVERIFY(writeAll(p.ws.ReceiveFramePath, doc));
        TFSetVar w(p.ws, nullptr);
        open(w);
        QCOMPARE(w.Grid->cell(0, ReceiveFrames::Mnemonic), QStringLiteral("Coolant & oil"));
        QCOMPARE(w.Grid->cell(0, ReceiveFrames::Delete), QString());
        QTest::mouseClick(w.bitbtn1, Qt::LeftButton);
        QVERIFY2(log.shown.isEmpty(), qPrintable(log.errors().value(0)));
        QCOMPARE(readAll(p.ws.ReceiveFramePath), doc);
    }

    void missingRequiredAttributeKeepsWhatWasRead()
    {
        TempProject p;
        MessageLog log;
        QVERIFY(writeAll(p.ws.ReceiveFramePath,
                         "<Receive_Frames>" + rowXml(kGoodRow)
                             + "<row DataPage=\"1\" PGN=\"2\" SA=\"3\" TP=\"Y\" OnReq_Time=\"9\"/>"
                             + rowXml(kGoodRow) + "</Receive_Frames>"));
        TFSetVar w(p.ws, nullptr);
        open(w);
        QCOMPARE(log.errors(), QStringList{p.ws.ReceiveFramePath + ": Row 2 has no attribute \"Mnemonic\"."});
        QVERIFY(w.isVisible());
        QCOMPARE(w.Grid->cells()[0], kGoodRow);
        QCOMPARE(w.Grid->cells()[1], (QStringList{"1", "2", "3", "Y", "", "", "N", "N", "9", ""}));
        QCOMPARE(w.Grid->cells()[2], (QStringList{"", "", "", "", "", "", "", "", "", ""}));
        // "OK" writes what the window shows, once it passes the check.
        log.clear();
        typeIntoCell(w.Grid, 1, ReceiveFrames::TP_Start, QStringLiteral("1"));
        typeIntoCell(w.Grid, 1, ReceiveFrames::TP_NByte, QStringLiteral("8"));
        QTest::mouseClick(w.bitbtn1, Qt::LeftButton);
        QVERIFY2(log.shown.isEmpty(), qPrintable(log.errors().value(0)));
        QCOMPARE(readAll(p.ws.ReceiveFramePath),
                 "<Receive_Frames>" + rowXml(kGoodRow) + rowXml({"1", "2", "3", "Y", "1", "8", "N", "N", "9", ""})
                     + "</Receive_Frames>");
    }

    void missingAttributeInFirstColumnStopsAtOnce()
    {
        TempProject p;
        MessageLog log;
        QVERIFY(writeAll(p.ws.ReceiveFramePath, "<Receive_Frames><row PGN=\"1\"/></Receive_Frames>"));
        TFSetVar w(p.ws, nullptr);
        open(w);
        QCOMPARE(log.errors(), QStringList{p.ws.ReceiveFramePath + ": Row 1 has no attribute \"DataPage\"."});
        QCOMPARE(w.Grid->cell(0, ReceiveFrames::PGN), QString());
    }

    void badXmlAndEditsOfCancelledShowing()
    {
        TempProject p;
        MessageLog log;
        TFSetVar w(p.ws, nullptr);
        open(w);
        enterRow(w.Grid, 0, kGoodRow);
        QTest::mouseClick(w.bitbtn2, Qt::LeftButton);
        QCOMPARE(w.result(), int(QDialog::Rejected));
        QVERIFY(!ProjectDoc::exists(p.ws.ReceiveFramePath));
        QVERIFY(writeAll(p.ws.ReceiveFramePath, "<Receive_Frames><row DataPage=\"0\" </Receive_Frames>"));
        open(w);
        QCOMPARE(log.errors().size(), 1);
        QVERIFY2(log.errors()[0].contains(QStringLiteral("Receive_Frame.xml")), qPrintable(log.errors()[0]));
        QVERIFY(w.isVisible());
        QCOMPARE(w.Grid->cell(0, 0), QString());
    }

    void writeFailureKeepsTable()
    {
        TempProject p;
        MessageLog log;
        p.ws.ReceiveFramePath = p.dir.path() + QStringLiteral("/missing/Receive_Frame.xml");
        TFSetVar w(p.ws, nullptr);
        open(w);
        enterRow(w.Grid, 0, kGoodRow);
        QTest::mouseClick(w.bitbtn1, Qt::LeftButton);
        QCOMPARE(log.errors().size(), 1);
        QVERIFY(w.isVisible());
        QCOMPARE(w.Grid->cells()[0], kGoodRow);
    }
};

QTEST_MAIN(TestReceiveFrames)
#include "tst_receiveframes.moc"
