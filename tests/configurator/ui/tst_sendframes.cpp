// The "Send Frames" window and Send_Frame.xml.
#include "EditorTestUtil.h"
#include "SendFrames.h"
#include "USetPdo.h"

#include <QPushButton>

namespace {

// Text cells typed, the "Transmition Type" chosen from its list.
void enterRow(FrameGrid *g, int row, const QStringList &cells)
{
    for (int c = 0; c < cells.size(); ++c) {
        if (cells[c].isEmpty())
            continue;
        if (c == SendFrames::TT)
            chooseInCell(g, row, c, cells[c]);
        else
            typeIntoCell(g, row, c, cells[c]);
        QCOMPARE(g->cell(row, c), cells[c]);
    }
}

const QStringList kGoodRow = {"6", "0", "65280", "128", "On Timer T2", "Lamp"};

} // namespace

class TestSendFrames : public QObject
{
    Q_OBJECT

    void open(TFSetPdo &w)
    {
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
    }

private slots:
    // The "Transmition Type" list (the window's layout: tst_editorlayout).
    void transmissionTypeList()
    {
        TempProject p;
        TFSetPdo w(p.ws, nullptr);
        open(w);
        FrameGrid *g = w.Grid;
        // The list holds exactly the eleven entries and takes no typed text.
        g->setCurrentCell(0, SendFrames::TT + 1);
        QTest::keyClick(g, Qt::Key_F2);
        auto *combo = qobject_cast<QComboBox *>(g->indexWidget(g->currentIndex()));
        QVERIFY(combo);
        QVERIFY(!combo->isEditable());
        QStringList entries;
        for (int i = 0; i < combo->count(); ++i)
            entries << combo->itemText(i);
        QCOMPARE(entries, (QStringList{"Data Change", "On Timer T1", "On Timer T2", "On Timer T3", "On Timer T4",
                                       "On Timer T5", "On Timer T6", "On Timer T7", "On Timer T8", "On Timer T9",
                                       "On Timer T10"}));
        QTRY_VERIFY(combo->view()->isVisible());
        grabIfAsked(&w, QStringLiteral("FSetPdo-list"));
        QTest::keyClick(combo->view(), Qt::Key_Escape);
        QTest::keyClick(combo, Qt::Key_Escape);
        QCOMPARE(g->cell(0, SendFrames::TT), QString());
        enterRow(g, 0, kGoodRow);
        g->setCurrentCell(1, SendFrames::TT + 1);
        grabIfAsked(&w, QStringLiteral("FSetPdo"));
    }

    void checks_data()
    {
        QTest::addColumn<QStringList>("cells");
        QTest::addColumn<QString>("message");
        const QString prio = "Error!! Priority must be between 0 and 7. ";
        const QString page = "Error!! Data Page must be 0 or 1. ";
        const QString pgn = "Error!! PGN must be between 0x0000 and 0xFFFF. ";
        const QString sa = "Error!! Source Address must be between 0 and 255. ";
        using L = QStringList;
        QTest::newRow("priority 0") << L{"0", "0", "0", "0"} << "";
        QTest::newRow("priority 7") << L{"7", "0", "0", "0"} << "";
        QTest::newRow("priority 8, all wrong") << L{"8", "2", "70000", "300"} << prio;
        QTest::newRow("priority -1") << L{"-1", "0", "0", "0"} << prio;
        QTest::newRow("priority text") << L{"high", "0", "0", "0"} << prio;
        QTest::newRow("page 1") << L{"3", "1", "0", "0"} << "";
        QTest::newRow("page 2") << L{"3", "2", "0", "0"} << page;
        QTest::newRow("page empty") << L{"3", "", "0", "0"} << page;
        QTest::newRow("pgn 0xFFFF") << L{"3", "0", "0xFFFF", "0"} << "";
        QTest::newRow("pgn 65536") << L{"3", "0", "65536", "0"} << pgn;
        QTest::newRow("pgn x10000") << L{"3", "0", "x10000", "0"} << pgn;
        QTest::newRow("sa 240 passes here") << L{"3", "0", "1", "240"} << "";
        QTest::newRow("sa 255") << L{"3", "0", "1", "255"} << "";
        QTest::newRow("sa 256") << L{"3", "0", "1", "256"} << sa;
        QTest::newRow("sa empty") << L{"3", "0", "1", ""} << sa;
        QTest::newRow("timer not defined anywhere passes") << L{"3", "0", "1", "1", "On Timer T9"} << "";
    }
    void checks()
    {
        QFETCH(QStringList, cells);
        QFETCH(QString, message);
        TempProject p;
        MessageLog log;
        TFSetPdo w(p.ws, nullptr);
        open(w);
        enterRow(w.Grid, 0, kGoodRow);
        enterRow(w.Grid, 1, cells);
        QTest::mouseClick(w.bitbtn1, Qt::LeftButton);
        if (message.isEmpty()) {
            QVERIFY2(log.shown.isEmpty(), qPrintable(log.errors().value(0)));
            QCOMPARE(w.result(), int(QDialog::Accepted));
            XmlElement root;
            QVERIFY(ProjectDoc::load(p.ws.SendFramePath, root, nullptr));
            QCOMPARE(int(root.children.size()), 2);
        } else {
            QCOMPARE(log.errors(), QStringList{message});
            QVERIFY(w.isVisible());
            QVERIFY(!ProjectDoc::exists(p.ws.SendFramePath));
            for (int c = 0; c < cells.size(); ++c)
                QCOMPARE(w.Grid->cell(1, c), cells[c]);
        }
    }

    void transmissionCodes()
    {
        TempProject p;
        MessageLog log;
        TFSetPdo w(p.ws, nullptr);
        open(w);
        enterRow(w.Grid, 0, {"1", "0", "1", "1", "", "none chosen"});
        enterRow(w.Grid, 1, {"2", "0", "2", "2", "Data Change", "change"});
        enterRow(w.Grid, 2, {"3", "1", "3", "3", "On Timer T1", "t1"});
        enterRow(w.Grid, 3, {"4", "1", "4", "4", "On Timer T10", "t10"});
        // Delete clears a choice: no code any more.
        enterRow(w.Grid, 4, {"5", "0", "5", "5", "On Timer T3", ""});
        w.Grid->setCurrentCell(4, SendFrames::TT + 1);
        QTest::keyClick(w.Grid, Qt::Key_Delete);
        QTest::mouseClick(w.bitbtn1, Qt::LeftButton);
        QVERIFY(log.shown.isEmpty());
        QCOMPARE(readAll(p.ws.SendFramePath),
                 QByteArray("<Receive_Frames>"
                            "<row Priority=\"1\" DataPage=\"0\" PGN=\"1\" SA=\"1\" Mnemonic=\"none chosen\"/>"
                            "<row Priority=\"2\" DataPage=\"0\" PGN=\"2\" SA=\"2\" TT=\"0\" Mnemonic=\"change\"/>"
                            "<row Priority=\"3\" DataPage=\"1\" PGN=\"3\" SA=\"3\" TT=\"1\" Mnemonic=\"t1\"/>"
                            "<row Priority=\"4\" DataPage=\"1\" PGN=\"4\" SA=\"4\" TT=\"10\" Mnemonic=\"t10\"/>"
                            "<row Priority=\"5\" DataPage=\"0\" PGN=\"5\" SA=\"5\" Mnemonic=\"\"/>"
                            "</Receive_Frames>"));
        open(w);
        QCOMPARE(w.Grid->cell(0, SendFrames::TT), QStringLiteral("Data Change"));
        QCOMPARE(w.Grid->cell(3, SendFrames::TT), QStringLiteral("On Timer T10"));
    }

    void storedCodesRead_data()
    {
        QTest::addColumn<QByteArray>("tt"); // attribute text, or "-" for none
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QByteArray>("saved");
        QTest::newRow("0") << QByteArray("0") << "Data Change" << QByteArray("0");
        QTest::newRow("10") << QByteArray("10") << "On Timer T10" << QByteArray("10");
        QTest::newRow("11") << QByteArray("11") << "Data Change" << QByteArray("0");
        QTest::newRow("-1") << QByteArray("-1") << "Data Change" << QByteArray("0");
        QTest::newRow("hex 0x5") << QByteArray("0x5") << "On Timer T5" << QByteArray("5");
        QTest::newRow("text") << QByteArray("T3") << "Data Change" << QByteArray("0");
        QTest::newRow("missing") << QByteArray("-") << "Data Change" << QByteArray("0");
    }
    void storedCodesRead()
    {
        QFETCH(QByteArray, tt);
        QFETCH(QString, entry);
        QFETCH(QByteArray, saved);
        TempProject p;
        MessageLog log;
        const QByteArray attr = tt == "-" ? QByteArray() : " TT=\"" + tt + '"';
        QVERIFY(writeAll(p.ws.SendFramePath,
                         "<Receive_Frames><row Priority=\"1\" DataPage=\"0\" PGN=\"1\" SA=\"1\"" + attr
                             + " Mnemonic=\"m\"/></Receive_Frames>"));
        TFSetPdo w(p.ws, nullptr);
        open(w);
        QVERIFY(log.shown.isEmpty());
        QCOMPARE(w.Grid->cell(0, SendFrames::TT), entry);
        QTest::mouseClick(w.bitbtn1, Qt::LeftButton);
        QCOMPARE(readAll(p.ws.SendFramePath),
                 "<Receive_Frames><row Priority=\"1\" DataPage=\"0\" PGN=\"1\" SA=\"1\" TT=\"" + saved
                     + "\" Mnemonic=\"m\"/></Receive_Frames>");
    }

    void roundTripAndMoreThanThirtyRows()
    {
        TempProject p;
        MessageLog log;
        QByteArray doc = "<Receive_Frames>";
        for (int i = 0; i < 30; ++i)
            doc += "<row Priority=\"" + QByteArray::number(i % 8) + "\" DataPage=\"" + QByteArray::number(i % 2)
                + "\" PGN=\"$" + QByteArray::number(0xFE00 + i, 16).toUpper() + "\" SA=\"" + QByteArray::number(i * 8)
                + "\" TT=\"" + QByteArray::number(i % 11) + "\" Mnemonic=\"frame &amp; " + QByteArray::number(i)
                + "\"/>";
        doc += "</Receive_Frames>";
        QVERIFY(writeAll(p.ws.SendFramePath, doc));
        TFSetPdo w(p.ws, nullptr);
        open(w);
        QTest::mouseClick(w.bitbtn1, Qt::LeftButton);
        QVERIFY2(log.shown.isEmpty(), qPrintable(log.errors().value(0)));
        QCOMPARE(readAll(p.ws.SendFramePath), doc);

        // A 31st child, by another name, is neither shown nor kept.
        QByteArray longer = doc;
        longer.replace("</Receive_Frames>",
                       "<extra Priority=\"1\" DataPage=\"0\" PGN=\"1\" SA=\"1\" Mnemonic=\"31\"/></Receive_Frames>");
        QVERIFY(writeAll(p.ws.SendFramePath, "\n" + longer + "\n"));
        open(w);
        QTest::mouseClick(w.bitbtn1, Qt::LeftButton);
        QCOMPARE(readAll(p.ws.SendFramePath), doc);
    }

    void listEndsAtFirstEmptyPriority()
    {
        TempProject p;
        MessageLog log;
        TFSetPdo w(p.ws, nullptr);
        open(w);
        QTest::mouseClick(w.bitbtn1, Qt::LeftButton);
        QCOMPARE(readAll(p.ws.SendFramePath), QByteArray("<Receive_Frames/>"));
        open(w);
        enterRow(w.Grid, 0, kGoodRow);
        enterRow(w.Grid, 2, {"9", "9", "9", "999"});
        QTest::mouseClick(w.bitbtn1, Qt::LeftButton);
        QVERIFY(log.shown.isEmpty());
        QCOMPARE(readAll(p.ws.SendFramePath),
                 QByteArray("<Receive_Frames><row Priority=\"6\" DataPage=\"0\" PGN=\"65280\" SA=\"128\" TT=\"2\" "
                            "Mnemonic=\"Lamp\"/></Receive_Frames>"));
    }

    void readFailures()
    {
        TempProject p;
        MessageLog log;
        QVERIFY(writeAll(p.ws.SendFramePath,
                         "<Receive_Frames><row Priority=\"1\" DataPage=\"0\" PGN=\"1\" SA=\"1\" Mnemonic=\"a\"/>"
                         "<row Priority=\"2\" DataPage=\"1\" PGN=\"2\" TT=\"4\" Mnemonic=\"b\"/></Receive_Frames>"));
        TFSetPdo w(p.ws, nullptr);
        open(w);
        QCOMPARE(log.errors(), QStringList{p.ws.SendFramePath + ": Row 2 has no attribute \"SA\"."});
        QCOMPARE(w.Grid->cells()[0], (QStringList{"1", "0", "1", "1", "Data Change", "a"}));
        QCOMPARE(w.Grid->cells()[1], (QStringList{"2", "1", "2", "", "", ""}));
        QVERIFY(w.isVisible());

        log.clear();
        w.reject();
        QVERIFY(writeAll(p.ws.SendFramePath, "<Receive_Frames><row Priority=\"1\"></Receive_Frame>"));
        open(w);
        QCOMPARE(log.errors().size(), 1);
        QVERIFY(log.errors()[0].contains(QStringLiteral("Send_Frame.xml")));
        QCOMPARE(w.Grid->cell(0, 0), QString());
    }

    void cancelAndWriteFailure()
    {
        TempProject p;
        MessageLog log;
        TFSetPdo w(p.ws, nullptr);
        open(w);
        enterRow(w.Grid, 0, kGoodRow);
        QTest::mouseClick(w.bitbtn2, Qt::LeftButton);
        QVERIFY(!ProjectDoc::exists(p.ws.SendFramePath));
        open(w);
        QCOMPARE(w.Grid->cell(0, 0), QString());
        p.ws.SendFramePath = p.dir.path() + QStringLiteral("/missing/Send_Frame.xml");
        enterRow(w.Grid, 0, kGoodRow);
        QTest::mouseClick(w.bitbtn1, Qt::LeftButton);
        QCOMPARE(log.errors().size(), 1);
        QVERIFY(w.isVisible());
        QCOMPARE(w.Grid->cells()[0], kGoodRow);
    }
};

QTEST_MAIN(TestSendFrames)
#include "tst_sendframes.moc"
