// The layout of the three frame table windows (Receive Frames, Send Frames,
// Send Timer): caption, names, rows, column titles, widths.
#include "EditorTestUtil.h"
#include "USetPdo.h"
#include "USetVar.h"
#include "Updo.h"

#include <QHeaderView>
#include <QScrollBar>

#include <functional>
#include <memory>

using MakeEditor = std::function<GridEditor *(Workspace &)>;
// QTest stores column values in QVariant, so the function type has to be declared as a metatype
// before addColumn and QFETCH can use it.
Q_DECLARE_METATYPE(MakeEditor)

class TestEditorLayout : public QObject
{
    Q_OBJECT

private slots:
    // Each row carries a factory rather than a window, so the editor is created inside layout() on
    // that test's own project.
    void layout_data()
    {
        QTest::addColumn<MakeEditor>("make");
        QTest::addColumn<QString>("objectName");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QString>("firstRow"); // the fixed numbering column
        QTest::addColumn<QString>("lastRow");
        QTest::addColumn<QString>("picture"); // grabIfAsked's name; Send Frames is taken with a row entered
        const QString no = QString::fromUtf8("N\xC2\xB0");
        QTest::newRow("Receive Frames")
            << MakeEditor([](Workspace &ws) { return new TFSetVar(ws, nullptr); }) << "FSetVar" << "Receive Frames"
            << 30
            << QStringList{no, "Data Page", "PGN", "Source Address", "Transport Protocol", "Start Byte",
                           QString::fromUtf8("N\xC2\xB0 Byte"), "Cancel Data", "On Request", "Time(ms)", "Mnemonic"}
            << "1" << "30" << "FSetVar";
        QTest::newRow("Send Frames") << MakeEditor([](Workspace &ws) { return new TFSetPdo(ws, nullptr); })
                                     << "FSetPdo" << "Send Frames" << 30
                                     << QStringList{no,    "Priority",         "Data Page", "PGN", "Source Address",
                                                    "Transmition Type", "Mnemonic"}
                                     << "1" << "30" << "";
        // This window numbers its rows with names instead of plain numbers: the first of its 10
        // rows reads "Timer T1" and the last "Timer T10".
        QTest::newRow("Send Timer") << MakeEditor([](Workspace &ws) { return new TFpdo(ws, nullptr); }) << "Fpdo"
                                    << "Send Timer" << 10 << QStringList{"Timer", "Interval (ms)"} << "Timer T1"
                                    << "Timer T10" << "Fpdo";
    }
    void layout()
    {
        QFETCH(MakeEditor, make);
        QFETCH(QString, objectName);
        QFETCH(QString, caption);
        QFETCH(int, rows);
        QFETCH(QStringList, titles);
        QFETCH(QString, firstRow);
        QFETCH(QString, lastRow);
        QFETCH(QString, picture);
        TempProject p;
        // The factories pass no parent, so the pointer owns the window. It is declared after p and
        // therefore destroyed before the workspace the editor refers to.
        std::unique_ptr<GridEditor> w(make(p.ws));
        w->show();
        // The width and scroll bar checks below need a window that has really been laid out, so
        // they wait until it is exposed.
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QCOMPARE(w->objectName(), objectName);
        QCOMPARE(w->windowTitle(), caption);
        FrameGrid *g = w->Grid;
        QCOMPARE(g->accessibleName(), caption);
        QCOMPARE(g->dataRows(), rows);
        QStringList shown;
        for (int c = 0; c < g->columnCount(); ++c)
            shown << g->horizontalHeaderItem(c)->text();
        // Comparing whole lists checks the number, order and wording of the columns at once.
        QCOMPARE(shown, titles);
        QCOMPARE(g->item(0, 0)->text(), firstRow);
        // The row count was compared above and a mismatch ends the test there, so rows - 1 is the
        // last data row, for example index 29 of 30.
        QCOMPARE(g->item(rows - 1, 0)->text(), lastRow);
        QVERIFY(!(g->item(0, 0)->flags() & Qt::ItemIsEditable));
        // Every title readable without scrolling sideways.
        for (int c = 0; c < g->columnCount(); ++c)
            QVERIFY2(g->columnWidth(c) >= g->horizontalHeader()->sectionSizeHint(c), qPrintable(shown[c]));
        // The columns may each be wide enough while the grid is too narrow for all of them
        // together, so the total is checked as well, with both widths in the message.
        QVERIFY2(g->width() >= g->fullWidth(), qPrintable(QStringLiteral("%1 < %2").arg(g->width()).arg(g->fullWidth())));
        QVERIFY(!g->horizontalScrollBar()->isVisible());
        if (!picture.isEmpty())
            grabIfAsked(w.get(), picture);
    }
};

QTEST_MAIN(TestEditorLayout)
#include "tst_editorlayout.moc"
