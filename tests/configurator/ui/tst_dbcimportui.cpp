// "Import DBC..." in the "Receive Frames" and "Send Frames" windows, and the
// signal map of the "Data Map" window, through the real windows.
#include "DbcImport.h"
#include "EditorTestUtil.h"
#include "ReceiveFrames.h"
#include "SendFrames.h"
#include "SignalMap.h"
#include "SignalMapPicture.h"
#include "UDataMap.h"
#include "UDbcImport.h"
#include "USetPdo.h"
#include "USetVar.h"

#include <QApplication>
#include <QDir>
#include <QTabBar>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <thread>
#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace {

QString fixture(const char *name)
{
    return QStringLiteral(GW_TESTDATA_DIR "/dbcimport/") + QLatin1String(name);
}

// The messages of import.dbc, in file order.
enum { kEEC1, kET1, kCCVS, kDM1, kTSC1, kDash123 };

// The import dialog of a frame window, on a fixture file.
template <class W> TFDbcImport *openImport(W &w, const char *file = "import.dbc")
{
    TFDbcImport *d = openDialog(w, w.BtnDbcImport, &W::FDbcImport);
    if (d)
        d->openFile(fixture(file));
    return d;
}

// A row of a frame table, its cells joined by '|'.
QString gridRowText(const FrameGrid *g, int row, int columnCount)
{
    QStringList l;
    for (int c = 0; c < columnCount; ++c)
        l << g->cell(row, c);
    return l.join(QLatin1Char('|'));
}

// One cell of the list, read through its model as the view shows it.
struct Cell {
    QModelIndex index;
    const Cell *operator->() const { return this; }
    QString text() const { return index.data().toString(); }
    Qt::CheckState checkState() const { return Qt::CheckState(index.data(Qt::CheckStateRole).toInt()); }
    Qt::ItemFlags flags() const { return index.flags(); }
};

Cell cell(TFDbcImport *d, int row, int column)
{
    return {d->LV_Messages->model()->index(row, column)};
}

int listed(TFDbcImport *d)
{
    return d->LV_Messages->model()->rowCount();
}

// Clicks the tick box of a message, as a mouse user does.
void tick(TFDbcImport *d, int row)
{
    QTableView *list = d->LV_Messages;
    const QModelIndex i = list->model()->index(row, TFDbcImport::ColAdd);
    list->scrollTo(i);
    const QRect r = list->visualRect(i);
    // The box sits at the cell's left.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(r.left() + 10, r.center().y()));
}

// Types an address into a message's "Source Address" cell.
void typeAddress(TFDbcImport *d, int row, const QString &text)
{
    QTableView *list = d->LV_Messages;
    list->setFocus();
    list->setCurrentIndex(list->model()->index(row, TFDbcImport::ColSa));
    QTest::keyClick(list, Qt::Key_F2);
    QWidget *editor = list->indexWidget(list->currentIndex());
    QVERIFY2(editor, "F2 did not open the cell editor");
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
}

QByteArray receiveDoc(int singleRows, int transportBytes = 0)
{
    return receiveFramesDoc(singleRows, 0xFF00, transportBytes, "0xFEE3", "big");
}

QString dbcCopy(const TempProject &p)
{
    return SignalMapping::dbcDir(p.ws.ProjectDir) + QStringLiteral("/import.dbc");
}

QByteArray runSignals(const QString &projectDir)
{
    QProcess proc;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("no-such-platform"));
    proc.setProcessEnvironment(env);
    proc.start(QStringLiteral(GW_CONFIGURATOR_EXE), {QStringLiteral("--signals"), projectDir});
    if (!proc.waitForFinished(60000) || proc.exitCode() != 0)
        return QByteArray("<--signals failed: ") + proc.readAllStandardError() + '>';
    return proc.readAllStandardOutput();
}

} // namespace

class TestDbcImportUi : public QObject
{
    Q_OBJECT

private slots:
    // What the list shows of every message, and which can be ticked.
    void listing()
    {
        TempProject p;
        MessageLog log;
        TFSetVar w(p.ws, nullptr);
        openWindow(w);
        QCOMPARE(w.BtnDbcImport->text(), QStringLiteral("Import &DBC..."));
        QCOMPARE(w.BtnDbcImport->objectName(), QStringLiteral("BtnDbcImport"));
        TFDbcImport *d = openImport(w);
        QVERIFY(d);
        QVERIFY(log.shown.isEmpty());
        QCOMPARE(listed(d), 6);
        QCOMPARE(d->L_File->text(), QStringLiteral("import.dbc"));
        auto row = [d](int r) {
            QStringList l;
            for (int c = TFDbcImport::ColName; c < TFDbcImport::ColCount; ++c)
                l << cell(d, r, c)->text();
            return l.join(QLatin1Char('|'));
        };
        QCOMPARE(row(kEEC1), QStringLiteral("EEC1|0x0CF00400|0xF004|0|0|3|8|20|4|Engine speed and torque|"));
        QCOMPARE(row(kCCVS), QStringLiteral("CCVS|0x18FEF1FE|0xFEF1|0|254|6|8|100|1||"
                                            "254 does not fit a receive row (0 to 239): set another"));
        QCOMPARE(row(kDM1), QStringLiteral("DM1|0x1CFECA00|0xFECA|0|0|7|20|1000|2||20 bytes: transport protocol row"));
        QCOMPARE(row(kTSC1), QStringLiteral("TSC1|0x0C000003|0x0000|0|3|3|8|1000|2||"));
        QCOMPARE(row(kDash123), QStringLiteral("Dash123|0x123|||||8|1000|1|"
                                               "A body controller frame on an 11-bit identifier|"
                                               "11-bit identifier: not J1939"));
        // The 11-bit message has no box to tick, and clicking it ticks nothing.
        QVERIFY(!(cell(d, kDash123, TFDbcImport::ColAdd)->flags() & Qt::ItemIsUserCheckable));
        QVERIFY(!(cell(d, kDash123, TFDbcImport::ColSa)->flags() & Qt::ItemIsEditable));
        tick(d, kDash123);
        QVERIFY(d->ticked().isEmpty());
        QVERIFY(!d->BtnAdd->isEnabled());
        tick(d, kEEC1);
        QCOMPARE(d->ticked().size(), 1);
        QVERIFY(d->BtnAdd->isEnabled());
        // From the keyboard: Space ticks the current message.
        d->LV_Messages->setFocus();
        d->LV_Messages->setCurrentIndex(d->LV_Messages->model()->index(kET1, TFDbcImport::ColAdd));
        QTest::keyClick(d->LV_Messages, Qt::Key_Space);
        QCOMPARE(cell(d, kET1, TFDbcImport::ColAdd)->checkState(), Qt::Checked);
        QCOMPARE(d->L_Count->text(), QStringLiteral("6 messages, 5 can be added, 2 ticked"));
        grabIfAsked(d, QStringLiteral("dbcimport"));

        // Nor can the logic be made to take it.
        QVector<AddRows::ReceiveRow> rows;
        QString message;
        QVERIFY(!DbcImport::receiveRows(d->file(), {{kDash123, QStringLiteral("1")}}, &rows, &message));
        QCOMPARE(message, QStringLiteral("Nothing was added: messages with an 11-bit identifier or the extended data "
                                         "page are not J1939. Not added: Dash123 (0x123)."));
        QVERIFY(rows.isEmpty());
    }

    // Into the receive table: after the last filled row, the address the
    // user set, a transport row for the long message; the file kept in dbc/.
    void importReceive()
    {
        TempProject p;
        MessageLog log;
        QVERIFY(writeAll(p.ws.ReceiveFramePath, receiveDoc(1)));
        TFSetVar w(p.ws, nullptr);
        openWindow(w);
        TFDbcImport *d = openImport(w);
        QVERIFY(d);
        tick(d, kEEC1);
        tick(d, kCCVS);
        tick(d, kDM1);

        // 254 cannot be a receive row's sender: refused, nothing added.
        const EditorTable before = w.Grid->cells();
        QTest::mouseClick(d->BtnAdd, Qt::LeftButton);
        QCOMPARE(log.shown.size(), 1);
        QCOMPARE(log.shown[0].second, QStringLiteral("Nothing was added: a receive row takes a source address from 0 "
                                                     "to 239. Set one for: CCVS (0xFEF1): 254."));
        QVERIFY(d->isVisible());
        QCOMPARE(w.Grid->cells(), before);
        QVERIFY(!QFile::exists(dbcCopy(p)));

        // One value for every ticked message, then one of them by hand.
        d->E_SetSA->setFocus();
        QTest::keyClicks(d->E_SetSA, QStringLiteral("33"));
        QTest::mouseClick(d->BtnSetSA, Qt::LeftButton);
        for (int r : {kEEC1, kCCVS, kDM1})
            QCOMPARE(cell(d, r, TFDbcImport::ColSa)->text(), QStringLiteral("33"));
        QCOMPARE(cell(d, kET1, TFDbcImport::ColSa)->text(), QStringLiteral("0"));
        QCOMPARE(cell(d, kCCVS, TFDbcImport::ColNote)->text(), QString());
        typeAddress(d, kEEC1, QStringLiteral("0x11"));
        QCOMPARE(cell(d, kEEC1, TFDbcImport::ColSa)->text(), QStringLiteral("0x11"));
        // An address out of range is told in the note while typed in.
        typeAddress(d, kDM1, QStringLiteral("240"));
        QCOMPARE(cell(d, kDM1, TFDbcImport::ColNote)->text(),
                 QStringLiteral("240 does not fit a receive row (0 to 239): set another or leave it empty"));
        typeAddress(d, kDM1, QStringLiteral("0"));
        log.clear();

        QTest::mouseClick(d->BtnAdd, Qt::LeftButton);
        QVERIFY(log.shown.isEmpty());
        QTRY_VERIFY(!d->isVisible());
        using namespace ReceiveFrames;
        FrameGrid *g = w.Grid;
        QCOMPARE(g->cell(0, Mnemonic), QStringLiteral("r"));
        auto rowText = [g](int r) { return gridRowText(g, r, ColumnCount); };
        QCOMPARE(rowText(1), QStringLiteral("0|0xF004|17|N|||N|N||EEC1"));
        QCOMPARE(rowText(2), QStringLiteral("0|0xFEF1|33|N|||N|N||CCVS"));
        QCOMPARE(rowText(3), QStringLiteral("0|0xFECA|0|Y|1|20|N|N||DM1"));
        QCOMPARE(g->cell(4, DataPage), QString());
        QCOMPARE(g->currentRow(), 1);
        // The file waits for "OK"; then the project keeps it, byte for byte.
        QVERIFY(!QFile::exists(dbcCopy(p)));
        // The rows pass the window's own check and are written.
        QVERIFY(w.confirm());
        QCOMPARE(readAll(dbcCopy(p)), readAll(fixture("import.dbc")));
        QVERIFY(readAll(p.ws.ReceiveFramePath).contains("PGN=\"0xFECA\" SA=\"0\" TP=\"Y\" TP_Start=\"1\" TP_NByte=\"20\""));
    }

    // Into the send table: priority from the identifier, any address,
    // no transmission type.
    void importSend()
    {
        TempProject p;
        MessageLog log;
        TFSetPdo w(p.ws, nullptr);
        openWindow(w);
        QCOMPARE(w.BtnDbcImport->text(), QStringLiteral("Import &DBC..."));
        TFDbcImport *d = openImport(w);
        QVERIFY(d);
        QCOMPARE(d->windowTitle(), QStringLiteral("Import DBC - Send Frames"));
        // A send row may carry 254.
        QCOMPARE(cell(d, kCCVS, TFDbcImport::ColNote)->text(), QString());
        // It carries 8 bytes: a longer message is told and cannot be ticked.
        QCOMPARE(cell(d, kDM1, TFDbcImport::ColNote)->text(),
                 QStringLiteral("20 bytes: a send row carries 8, so it cannot be added"));
        QVERIFY(!(cell(d, kDM1, TFDbcImport::ColAdd)->flags() & Qt::ItemIsUserCheckable));
        {
            QVector<AddRows::SendRow> rows;
            QString message;
            QVERIFY(!DbcImport::sendRows(d->file(), {{kDM1, QStringLiteral("0")}}, &rows, &message));
            QCOMPARE(message, QStringLiteral("Nothing was added: a send row carries 8 bytes. Too long: DM1 (0xFECA): "
                                             "20 bytes."));
        }
        tick(d, kTSC1);
        tick(d, kCCVS);
        QTest::mouseClick(d->BtnAdd, Qt::LeftButton);
        QVERIFY2(log.shown.isEmpty(), qPrintable(log.shown.value(0).second));
        QTRY_VERIFY(!d->isVisible());
        using namespace SendFrames;
        FrameGrid *g = w.Grid;
        auto rowText = [g](int r) { return gridRowText(g, r, ColumnCount); };
        QCOMPARE(rowText(0), QStringLiteral("6|0|0xFEF1|254||CCVS"));
        QCOMPARE(rowText(1), QStringLiteral("3|0|0x0000|3||TSC1"));
        QCOMPARE(g->cell(2, Priority), QString());
        QVERIFY(w.confirm());
        QCOMPARE(readAll(dbcCopy(p)), readAll(fixture("import.dbc")));
        openWindow(w);

        // The next opening starts without a file; the same file again is
        // not copied a second time.
        QTest::mouseClick(w.BtnDbcImport, Qt::LeftButton);
        QTRY_VERIFY(d->isVisible());
        QCOMPARE(listed(d), 0);
        QCOMPARE(d->L_File->text(), QStringLiteral("No file opened"));
        QVERIFY(!d->BtnAdd->isEnabled());
        d->openFile(fixture("import.dbc"));
        QVERIFY(d->ticked().isEmpty());
        tick(d, kET1);
        QTest::mouseClick(d->BtnAdd, Qt::LeftButton);
        QTRY_VERIFY(!d->isVisible());
        QCOMPARE(rowText(2), QStringLiteral("6|0|0xFEEE|0||ET1"));
        QVERIFY(w.confirm());
        QCOMPARE(QDir(SignalMapping::dbcDir(p.ws.ProjectDir)).entryList(QDir::Files),
                 QStringList{QStringLiteral("import.dbc")});
    }

    // The file goes into the project with the rows: "Cancel" of the table
    // leaves nothing behind, nor does "OK" after the rows were deleted
    // again; rows already in the table are left out and said so.
    void copiedOnOkOnly()
    {
        TempProject p;
        MessageLog log;
        TFSetVar w(p.ws, nullptr);
        openWindow(w);
        TFDbcImport *d = openImport(w);
        tick(d, kEEC1);
        QTest::mouseClick(d->BtnAdd, Qt::LeftButton);
        QTRY_VERIFY(!d->isVisible());
        QTest::mouseClick(w.bitbtn2, Qt::LeftButton);
        QVERIFY(!w.isVisible());
        QVERIFY(!QFile::exists(dbcCopy(p)));
        QVERIFY(!QFile::exists(p.ws.ReceiveFramePath));

        // Added, then the row deleted: "OK" keeps no file.
        openWindow(w);
        d = openImport(w);
        tick(d, kEEC1);
        QTest::mouseClick(d->BtnAdd, Qt::LeftButton);
        QTRY_VERIFY(!d->isVisible());
        w.Grid->setCurrentCell(0, 1);
        w.Grid->selectRow(0);
        QTest::mouseClick(w.BtnDeleteRow, Qt::LeftButton);
        QCOMPARE(w.Grid->cell(0, ReceiveFrames::DataPage), QString());
        QVERIFY(w.confirm());
        QVERIFY(!QFile::exists(dbcCopy(p)));

        // Twice the same messages: the second time they are left out, and said so.
        openWindow(w);
        d = openImport(w);
        tick(d, kEEC1);
        tick(d, kET1);
        QTest::mouseClick(d->BtnAdd, Qt::LeftButton);
        QTRY_VERIFY(!d->isVisible());
        d = openImport(w);
        tick(d, kEEC1);
        tick(d, kET1);
        tick(d, kDM1);
        QTest::mouseClick(d->BtnAdd, Qt::LeftButton);
        QTRY_VERIFY(!d->isVisible());
        QCOMPARE(log.shown.size(), 1);
        QCOMPARE(log.shown[0].second,
                 QStringLiteral("Already in the table, so left out (2): EEC1 (0xF004) from 0, ET1 (0xFEEE) from 0."));
        QCOMPARE(w.Grid->cell(2, ReceiveFrames::Mnemonic), QStringLiteral("DM1"));
        QCOMPARE(w.Grid->cell(3, ReceiveFrames::DataPage), QString());
        // Nothing new at all: nothing added, the dialog stays.
        log.clear();
        d = openImport(w);
        tick(d, kEEC1);
        QTest::mouseClick(d->BtnAdd, Qt::LeftButton);
        QCOMPARE(log.shown.size(), 1);
        QVERIFY(log.shown[0].second.startsWith(QLatin1String("Nothing was added: every chosen group is already")));
        QVERIFY(d->isVisible());
        d->reject();
        QVERIFY(w.confirm());
        QCOMPARE(readAll(dbcCopy(p)), readAll(fixture("import.dbc")));
    }

    // A file of the same name with other content: the user is asked, and
    // told which name the new one gets and which the signal map uses.
    void sameNameOtherContent_data()
    {
        QTest::addColumn<bool>("replace");
        QTest::newRow("replace") << true;
        QTest::newRow("keep both") << false;
    }
    void sameNameOtherContent()
    {
        QFETCH(bool, replace);
        TempProject p;
        MessageLog log;
        QVERIFY(QDir().mkpath(SignalMapping::dbcDir(p.ws.ProjectDir)));
        const QByteArray older = "VERSION \"older\"\n\nBU_: Engine\n";
        QVERIFY(writeAll(dbcCopy(p), older));
        log.answer = replace;
        TFSetVar w(p.ws, nullptr);
        openWindow(w);
        TFDbcImport *d = openImport(w);
        tick(d, kEEC1);
        QTest::mouseClick(d->BtnAdd, Qt::LeftButton);
        QTRY_VERIFY(!d->isVisible());
        QCOMPARE(log.shown.size(), 1);
        QCOMPARE(log.shown[0].first, Messages::Kind::Question);
        const QString q = log.shown[0].second;
        QVERIFY2(q.contains(QLatin1String("another file named import.dbc")), qPrintable(q));
        QVERIFY2(q.contains(QLatin1String("stored as import-2.dbc")), qPrintable(q));
        QVERIFY2(q.contains(QLatin1String("takes it from import-2.dbc")), qPrintable(q));
        // Nothing written before "OK".
        QCOMPARE(readAll(dbcCopy(p)), older);
        QVERIFY(w.confirm());
        const QString second = SignalMapping::dbcDir(p.ws.ProjectDir) + QStringLiteral("/import-2.dbc");
        if (replace) {
            QCOMPARE(readAll(dbcCopy(p)), readAll(fixture("import.dbc")));
            QVERIFY(!QFile::exists(second));
        } else {
            QCOMPARE(readAll(dbcCopy(p)), older);
            QCOMPARE(readAll(second), readAll(fixture("import.dbc")));
        }
    }

    // A link in the project's dbc folder is never written through: the
    // import replaces the link by the file; a dbc folder that is a link is
    // refused.
    void linkNotFollowed()
    {
#ifdef Q_OS_WIN
        QSKIP("links need rights of their own on Windows");
#endif
        TempProject p;
        MessageLog log;
        QTemporaryDir outside;
        const QString target = outside.filePath(QStringLiteral("elsewhere.dbc"));
        QVERIFY(QDir().mkpath(SignalMapping::dbcDir(p.ws.ProjectDir)));
        QVERIFY(QFile::link(target, dbcCopy(p)));
        log.answer = true;
        TFSetVar w(p.ws, nullptr);
        openWindow(w);
        TFDbcImport *d = openImport(w);
        tick(d, kEEC1);
        QTest::mouseClick(d->BtnAdd, Qt::LeftButton);
        QTRY_VERIFY(!d->isVisible());
        QVERIFY(w.confirm());
        QVERIFY(!QFile::exists(target));
        QVERIFY(!QFileInfo(dbcCopy(p)).isSymLink());
        QCOMPARE(readAll(dbcCopy(p)), readAll(fixture("import.dbc")));

        // The folder itself a link: refused, the table not saved.
        TempProject q;
        QVERIFY(QFile::link(outside.path(), SignalMapping::dbcDir(q.ws.ProjectDir)));
        TFSetVar w2(q.ws, nullptr);
        openWindow(w2);
        log.clear();
        d = openImport(w2);
        tick(d, kEEC1);
        QTest::mouseClick(d->BtnAdd, Qt::LeftButton);
        QCOMPARE(log.errors().size(), 1);
        QVERIFY2(log.errors()[0].contains(QLatin1String("is a link")), qPrintable(log.errors()[0]));
        QVERIFY(QDir(outside.path()).entryList(QDir::Files).isEmpty());
        d->reject();
    }

    // What does not fit is refused as a whole: the table stays as it was,
    // the dialog stays open, and no file is copied.
    void limits_data()
    {
        QTest::addColumn<bool>("receive");
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QList<int>>("ticks");
        QTest::addColumn<QString>("message");
        QTest::newRow("receive rows") << true << receiveDoc(29) << QList<int>{kEEC1, kET1}
                                      << QStringLiteral("Nothing was added: the receive table holds 30 rows, 1 are free "
                                                        "and 2 were chosen. Not room for: ET1 (0xFEEE).");
        QTest::newRow("receive bytes") << true << receiveDoc(2, 220) << QList<int>{kEEC1, kET1}
                                       << QStringLiteral("Nothing was added: the input data of the receive frames holds "
                                                         "at most 244 bytes and the table already takes 236. Not room "
                                                         "for: ET1 (0xFEEE). The other chosen groups take: EEC1 "
                                                         "(0xF004) 8 bytes.");
        QTest::newRow("receive full") << true << receiveDoc(0, 244) << QList<int>{kDM1}
                                      << QStringLiteral("Nothing was added: the input data of the receive frames holds "
                                                        "at most 244 bytes and the table already takes 244. Not room "
                                                        "for: DM1 (0xFECA).");
        QTest::newRow("send rows") << false << sendDoc(29) << QList<int>{kEEC1, kET1, kTSC1}
                                   << QStringLiteral("Nothing was added: the send table holds 30 rows, 1 are free and 3 "
                                                     "were chosen. Not room for: ET1 (0xFEEE), TSC1 (0x0000).");
    }
    void limits()
    {
        QFETCH(bool, receive);
        QFETCH(QByteArray, document);
        QFETCH(QList<int>, ticks);
        QFETCH(QString, message);
        TempProject p;
        MessageLog log;
        QVERIFY(writeAll(receive ? p.ws.ReceiveFramePath : p.ws.SendFramePath, document));
        TFSetVar rx(p.ws, nullptr);
        TFSetPdo tx(p.ws, nullptr);
        GridEditor *w = receive ? static_cast<GridEditor *>(&rx) : &tx;
        openWindow(*w);
        TFDbcImport *d = receive ? openImport(rx) : openImport(tx);
        QVERIFY(d);
        for (int t : ticks)
            tick(d, t);
        const EditorTable before = w->Grid->cells();
        QTest::mouseClick(d->BtnAdd, Qt::LeftButton);
        QCOMPARE(log.shown.size(), 1);
        QCOMPARE(log.shown[0].second, message);
        QCOMPARE(w->Grid->cells(), before);
        QVERIFY(d->isVisible());
        QVERIFY(!QDir(SignalMapping::dbcDir(p.ws.ProjectDir)).exists());
        d->reject();
    }

    // A file that cannot be read: its line and column, and nothing listed
    // from it (nor from the file listed before it).
    void brokenFile()
    {
        TempProject p;
        MessageLog log;
        TFSetVar w(p.ws, nullptr);
        openWindow(w);
        TFDbcImport *d = openImport(w);
        QVERIFY(d);
        QCOMPARE(listed(d), 6);
        tick(d, kEEC1);
        QSignalSpy read(d, &TFDbcImport::fileRead);
        d->openFile(fixture("broken.dbc"));
        QCOMPARE(read.size(), 1);
        QCOMPARE(read[0][0].toBool(), false);
        QCOMPARE(log.errors(), QStringList{QDir::toNativeSeparators(fixture("broken.dbc"))
                                           + QStringLiteral(": line 8, column 21: expected the message length but "
                                                            "found \"eight\"")});
        QCOMPARE(listed(d), 0);
        QVERIFY(!d->BtnAdd->isEnabled());
        QCOMPARE(d->L_File->text(), QStringLiteral("No file opened"));
        log.clear();
        d->openFile(fixture("no-such-file.dbc"));
        QCOMPARE(log.errors().size(), 1);
        QVERIFY(log.errors()[0].startsWith(QDir::toNativeSeparators(fixture("no-such-file.dbc"))
                                           + QStringLiteral(": cannot be opened")));
        d->reject();
        QCOMPARE(w.Grid->cell(0, ReceiveFrames::DataPage), QString());
    }

    // Tab leaves the list for the controls around it.
    void keyboardOnly()
    {
        TempProject p;
        TFSetVar w(p.ws, nullptr);
        openWindow(w);
        TFDbcImport *d = openImport(w);
        d->activateWindow();
        QVERIFY(QTest::qWaitFor([d] { return QApplication::activeWindow() == d; }));
        d->LV_Messages->setFocus();
        QTest::keyClick(d->LV_Messages, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), d->BtnTickAll);
        QTest::keyClick(d->BtnTickAll, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), d->E_SetSA);
        d->LV_Messages->setFocus();
        QTest::keyClick(d->LV_Messages, Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), d->BtnOpen);
        // Space ticks the current message.
        d->LV_Messages->setFocus();
        d->LV_Messages->setCurrentIndex(d->LV_Messages->model()->index(kEEC1, TFDbcImport::ColAdd));
        QTest::keyClick(d->LV_Messages, Qt::Key_Space);
        QCOMPARE(cell(d, kEEC1, TFDbcImport::ColAdd)->checkState(), Qt::Checked);
        // Every message that can be added at once, from the keyboard too.
        QVERIFY(d->BtnTickAll->text().contains(QLatin1Char('&')));
        QVERIFY(d->BtnTickNone->text().contains(QLatin1Char('&')));
        d->LV_Messages->setFocus();
        QTest::keyClick(d->LV_Messages, Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QCOMPARE(d->ticked().size(), 5);
        QCOMPARE(cell(d, kDash123, TFDbcImport::ColAdd)->checkState(), Qt::Unchecked);
        QCOMPARE(d->L_Count->text(), QStringLiteral("6 messages, 5 can be added, 5 ticked"));
        QVERIFY(!d->BtnTickAll->isEnabled());
        QCOMPARE(QApplication::focusWidget(), d->BtnTickNone);
        QTest::keyClick(d->BtnTickNone, Qt::Key_Space);
        QVERIFY(d->ticked().isEmpty());
        QVERIFY(!d->BtnAdd->isEnabled());
        QVERIFY(!d->BtnTickNone->isEnabled());
    }

    // A file that is not a DBC file, or one without messages, is told as such.
    void notListed_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("capture file") << QStringLiteral(GW_TESTDATA_DIR "/capture/bus.log")
                                      << int(Messages::Kind::Error)
                                      << QStringLiteral(": not a DBC file (no line begins with a DBC keyword such as "
                                                        "VERSION, BU_ or BO_)");
        QTest::newRow("no messages") << QStringLiteral("empty.dbc") << int(Messages::Kind::Information)
                                     << QStringLiteral(": the file holds no messages");
        QTest::newRow("broken DBC") << fixture("broken.dbc") << int(Messages::Kind::Error)
                                    << QStringLiteral(": line ");
    }
    void notListed()
    {
        QFETCH(QString, file);
        QFETCH(int, kind);
        QFETCH(QString, message);
        TempProject p;
        MessageLog log;
        if (!QFileInfo(file).isAbsolute()) {
            file = p.dir.filePath(file);
            QVERIFY(writeAll(file, "VERSION \"\"\n\nNS_ :\n\nBS_:\n\nBU_: Engine\n"));
        }
        TFSetVar w(p.ws, nullptr);
        openWindow(w);
        TFDbcImport *d = openImport(w);
        log.clear();
        d->openFile(file);
        QCOMPARE(log.shown.size(), 1);
        QCOMPARE(int(log.shown[0].first), kind);
        QVERIFY2(log.shown[0].second.startsWith(QDir::toNativeSeparators(file) + message), qPrintable(log.shown[0].second));
        QCOMPARE(listed(d), 0);
        if (kind == int(Messages::Kind::Information))
            QCOMPARE(d->L_File->text(), QStringLiteral("empty.dbc: holds no messages"));
        else
            QCOMPARE(d->L_File->text(), QStringLiteral("No file opened"));
        d->reject();
    }

    // What the reader notes of a message's signals reaches the list's Note,
    // after the row's own remark.
    void signalNoteShown()
    {
        TempProject p;
        MessageLog log;
        const QString file = p.dir.filePath(QStringLiteral("outside.dbc"));
        QVERIFY(writeAll(file, "VERSION \"\"\n\nNS_ :\n\nBS_:\n\nBU_: Engine\n\n"
                               "BO_ 2364539904 EEC1: 8 Engine\n"
                               " SG_ Speed : 24|16@1+ (0.125,0) [0|8031.875] \"rpm\" Vector__XXX\n"
                               " SG_ Beyond : 60|16@1+ (1,0) [0|0] \"\" Vector__XXX\n\n"
                               "BO_ 2566844672 Big: 20 Engine\n"
                               " SG_ Far : 200|8@1+ (1,0) [0|0] \"\" Vector__XXX\n"));
        TFSetVar w(p.ws, nullptr);
        openWindow(w);
        TFDbcImport *d = openImport(w);
        d->openFile(file);
        QCOMPARE(listed(d), 2);
        QCOMPARE(cell(d, 0, TFDbcImport::ColNote)->text(), QStringLiteral("Not carried, outside the 8 bytes: Beyond"));
        QVERIFY2(cell(d, 1, TFDbcImport::ColNote)->text().startsWith(QStringLiteral("20 bytes: transport protocol row; Not carried")),
                 qPrintable(cell(d, 1, TFDbcImport::ColNote)->text()));
        d->reject();
    }

    // What the reader passed over reaches the list: a long name that is no
    // name in the message's Note (the short name listed), an attribute
    // definition of an unknown type under the file's name.
    void readerNotesShown()
    {
        TempProject p;
        MessageLog log;
        const QString file = p.dir.filePath(QStringLiteral("noted.dbc"));
        QVERIFY(writeAll(file, "VERSION \"\"\n\nBA_DEF_ BO_ \"Flag\" BOOL;\nBU_: Engine\n\n"
                               "BO_ 2364539904 EEC1: 8 Engine\n"
                               " SG_ Speed : 24|16@1+ (0.125,0) [0|8031.875] \"rpm\" Vector__XXX\n"
                               "BO_ 2566844672 Big: 20 Engine\n"
                               " SG_ Far : 0|8@1+ (1,0) [0|0] \"\" Vector__XXX\n"
                               "BA_ \"SystemMessageLongSymbol\" BO_ 2364539904 \"Engine Controller\";\n"
                               "BA_ \"SystemSignalLongSymbol\" SG_ 2566844672 Far \"Far away\";\n"));
        TFSetVar w(p.ws, nullptr);
        openWindow(w);
        TFDbcImport *d = openImport(w);
        d->openFile(file);
        QCOMPARE(listed(d), 2);
        QCOMPARE(cell(d, 0, TFDbcImport::ColName)->text(), QStringLiteral("EEC1"));
        QCOMPARE(cell(d, 0, TFDbcImport::ColNote)->text(),
                 QStringLiteral("line 10: the long name \"Engine Controller\" of message EEC1 is not a name (letters, "
                                "digits and _ only): EEC1 is kept"));
        QCOMPARE(cell(d, 1, TFDbcImport::ColNote)->text(),
                 QStringLiteral("20 bytes: transport protocol row; line 11: the long name \"Far away\" of signal Far of "
                                "message Big is not a name (letters, digits and _ only): Far is kept"));
        QCOMPARE(d->L_File->text(), QStringLiteral("noted.dbc\nNote: line 3: the attribute definition \"Flag\" has the "
                                                   "unknown type BOOL: passed over"));
        d->reject();
    }

    // A large file is read off the window's thread: the window goes on,
    // shows that it reads, and can stop.
    void backgroundReading()
    {
        TempProject p;
        MessageLog log;
        TFSetVar w(p.ws, nullptr);
        openWindow(w);
        QTest::mouseClick(w.BtnDbcImport, Qt::LeftButton);
        TFDbcImport *d = w.FDbcImport;
        QTRY_VERIFY(d->isVisible());
        d->backgroundFrom = 0;
        QSignalSpy read(d, &TFDbcImport::fileRead);
        d->openFile(fixture("import.dbc"));
        QVERIFY(d->isReading());
        QVERIFY(d->PB_Read->isVisible());
        QVERIFY(d->BtnStop->isVisible());
        QVERIFY(!d->BtnOpen->isEnabled());
        QTRY_COMPARE(read.size(), 1);
        QVERIFY(read[0][0].toBool());
        QVERIFY(!d->isReading());
        QVERIFY(!d->PB_Read->isVisible());
        QCOMPARE(listed(d), 6);

        // Stopped: what the reading finds later is dropped.
        d->openFile(fixture("import.dbc"));
        QVERIFY(d->isReading());
        QCOMPARE(listed(d), 0);
        QTest::mouseClick(d->BtnStop, Qt::LeftButton);
        QVERIFY(!d->isReading());
        QTest::qWait(300);
        QCOMPARE(read.size(), 1);
        QCOMPARE(listed(d), 0);
        QCOMPARE(d->L_File->text(), QStringLiteral("Reading stopped"));
        QVERIFY(d->BtnOpen->isEnabled());
        QVERIFY(log.shown.isEmpty());
    }

    // Closing the dialog, or the table window under it, while a file is read
    // in the background: the reading's end reaches no closed window.
    void closeWhileReading_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("file");
        QTest::newRow("Cancel") << QStringLiteral("cancel") << QStringLiteral("import.dbc");
        QTest::newRow("Escape") << QStringLiteral("escape") << QStringLiteral("import.dbc");
        QTest::newRow("window manager") << QStringLiteral("close") << QStringLiteral("broken.dbc");
        QTest::newRow("table window deleted") << QStringLiteral("delete") << QStringLiteral("import.dbc");
    }
    void closeWhileReading()
    {
        QFETCH(QString, how);
        QFETCH(QString, file);
        TempProject p;
        MessageLog log;
        auto *w = new TFSetVar(p.ws, nullptr);
        openWindow(*w);
        QTest::mouseClick(w->BtnDbcImport, Qt::LeftButton);
        TFDbcImport *d = w->FDbcImport;
        QTRY_VERIFY(d->isVisible());
        d->backgroundFrom = 0;
        QSignalSpy read(d, &TFDbcImport::fileRead);
        d->openFile(fixture(file.toLatin1().constData()));
        QVERIFY(d->isReading());
        if (how == QLatin1String("delete")) {
            delete w;
            QTest::qWait(300);
            QVERIFY(log.shown.isEmpty());
            return;
        }
        if (how == QLatin1String("cancel"))
            QTest::mouseClick(d->BtnCancel, Qt::LeftButton);
        else if (how == QLatin1String("escape"))
            QTest::keyClick(d, Qt::Key_Escape);
        else
            QVERIFY(d->close());
        QVERIFY(!d->isVisible());
        QVERIFY(!d->isReading());
        QTest::qWait(300);
        QCOMPARE(read.size(), 0);
        QVERIFY(log.shown.isEmpty());
        QCOMPARE(w->Grid->cell(0, ReceiveFrames::DataPage), QString());
        delete w;
    }

    // The whole road: import into both tables, "OK", then the data map's
    // signal tab, its picture and "Save as CSV".
    void signalMapWindow()
    {
        TempProject p;
        MessageLog log;
        {
            TFSetVar rx(p.ws, nullptr);
            openWindow(rx);
            TFDbcImport *d = openImport(rx);
            QVERIFY(d);
            for (int r : {kEEC1, kET1, kDM1})
                tick(d, r);
            QTest::mouseClick(d->BtnAdd, Qt::LeftButton);
            QTRY_VERIFY(!d->isVisible());
            QVERIFY(rx.confirm());
            TFSetPdo tx(p.ws, nullptr);
            openWindow(tx);
            d = openImport(tx);
            QVERIFY(d);
            tick(d, kTSC1);
            QTest::mouseClick(d->BtnAdd, Qt::LeftButton);
            QTRY_VERIFY(!d->isVisible());
            QVERIFY(tx.confirm());
        }
        QVERIFY2(log.shown.isEmpty(), qPrintable(log.shown.value(0).second));

        TFDataMap w(p.ws, nullptr);
        QString error;
        QVERIFY2(w.FormShow(&error), qPrintable(error));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QCOMPARE(w.Tabs->count(), 2);
        QCOMPARE(w.Tabs->tabText(0), QStringLiteral("Data Layout"));
        QCOMPARE(w.Tabs->tabText(1), QStringLiteral("Signal Map"));
        w.Tabs->setCurrentIndex(1);
        QCoreApplication::processEvents();
        QCOMPARE(w.LSignals->text(), QStringLiteral("11 signals carried, from import.dbc"));

        // The table holds what --signals prints, column for column.
        const QByteArray cli = runSignals(p.ws.ProjectDir);
        const QList<QByteArray> lines = cli.split('\n');
        QCOMPARE(lines.size(), 1 + 11 + 1);
        QTableWidget *g = w.GridSignals;
        QCOMPARE(g->rowCount(), 11);
        // Readable titles in the window; the CSV keeps its column names.
        QStringList header;
        for (int c = 0; c < g->columnCount(); ++c)
            header << g->horizontalHeaderItem(c)->text();
        QCOMPARE(header, SignalMap::columnTitles());
        QCOMPARE(header.size(), SignalMap::csvColumns().size());
        QCOMPARE(header[10], QStringLiteral("Byte order"));
        QCOMPARE(SignalMap::csvColumns().join(QLatin1Char(',')).toUtf8(), lines[0]);
        auto rowText = [g](int r) {
            QStringList l;
            for (int c = 0; c < g->columnCount(); ++c)
                l << g->item(r, c)->text();
            return l.join(QLatin1Char(','));
        };
        QCOMPARE(rowText(0), QStringLiteral("input,1,EEC1,EEC1,EngTorqueMode,,,0,0,4,intel,unsigned,1,0,0,15,,1"));
        QCOMPARE(rowText(2), QStringLiteral("input,1,EEC1,EEC1,EngSpeed,,,3,0,16,intel,unsigned,0.125,0,0,8031.875,rpm,1"));
        QCOMPARE(rowText(10), QStringLiteral("output,1,TSC1,TSC1,ReqSpeed,,,1,0,16,intel,unsigned,0.125,0,0,8031.875,rpm,1"));
        for (int r = 0; r < g->rowCount(); ++r)
            QCOMPARE(rowText(r).toUtf8(), lines[r + 1]);

        // "Save as CSV": the same bytes as the command line.
        const QString csv = p.dir.filePath(QStringLiteral("out.csv"));
        QVERIFY(w.saveCsv(csv));
        QCOMPARE(readAll(csv), cli);
        QVERIFY(log.shown.isEmpty());
        QVERIFY(!w.saveCsv(p.dir.filePath(QStringLiteral("no-such-dir/out.csv"))));
        QCOMPARE(log.errors().size(), 1);
        QVERIFY(log.errors()[0].startsWith(QDir::toNativeSeparators(p.dir.filePath(QStringLiteral("no-such-dir/out.csv")))
                                           + QStringLiteral(" cannot be written")));
#ifdef Q_OS_UNIX
        // A named pipe chosen in the dialog gets the CSV and stays a pipe.
        const QString fifo = p.dir.filePath(QStringLiteral("signals.fifo"));
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QByteArray heard;
        std::thread reader([&] { heard = readAll(fifo); });
        QVERIFY(w.saveCsv(fifo));
        reader.join();
        QCOMPARE(heard, cli);
        QVERIFY(!QFileInfo(fifo).isFile());
        QVERIFY(QFileInfo(fifo).exists());
#endif

        // The picture: the first frame is selected; its bytes and the bits
        // of its signals are drawn where the table says.
        SignalMapPicture *pic = w.Picture;
        QCOMPARE(pic->accessibleName(), QStringLiteral("Signal map picture"));
        QCOMPARE(pic->selectedRow(), 1);
        QVERIFY(pic->selectedInput());
        QVERIFY2(pic->accessibleDescription().contains(QStringLiteral("EngSpeed at byte 3 bit 0, 16 bits")),
                 qPrintable(pic->accessibleDescription()));
        // The bits are worked out once per selection, not at every paint.
        const int computed = pic->bitComputations();
        for (int i = 0; i < 3; ++i)
            pic->grab();
        QCOMPARE(pic->bitComputations(), computed);
        const QImage image = pic->grab().toImage();
        grabIfAsked(pic, QStringLiteral("signalpicture"));
        grabIfAsked(&w, QStringLiteral("FDataMap-signals"));
        QVERIFY(image.width() >= pic->byteRect(true, 15).right());
        const QColor base = pic->palette().color(QPalette::Base);
        // EngSpeed starts at input byte 3 bit 0; bit 0 of byte 6 is not a signal's.
        const QColor speedBit = image.pixelColor(pic->bitRect(true, 4, 7).center());
        const QColor unusedBit = image.pixelColor(pic->bitRect(true, 6, 0).center());
        QVERIFY(speedBit != unusedBit);
        QVERIFY(speedBit.saturation() > 100);
        // Past the end of the input data nothing is drawn.
        QCOMPARE(image.pixelColor(pic->byteRect(true, 40).center()), base);

        // Clicking the DM1 bytes selects that frame, in the table too.
        const auto hit = pic->hitTest(pic->byteRect(true, 17).center());
        QVERIFY(hit.valid);
        QVERIFY(hit.input);
        QCOMPARE(hit.offset, int64_t(17));
        QCOMPARE(w.map().inputs.value(hit.entry).mnemonic, QStringLiteral("DM1"));
        QTest::mouseClick(pic, Qt::LeftButton, Qt::NoModifier, pic->byteRect(true, 17).center());
        QCOMPARE(pic->selectedRow(), 3);
        QCOMPARE(pic->bitComputations(), computed + 1);
        QCOMPARE(g->item(g->currentRow(), 4)->text(), QStringLiteral("Lamps"));
        // Choosing a signal in the table selects its frame in the picture.
        g->setCurrentCell(10, 0);
        QVERIFY(!pic->selectedInput());
        QCOMPARE(pic->selectedRow(), 1);

        // From the keyboard: Tab leaves the table for the picture and the
        // buttons, Ctrl+PgUp/PgDn and Ctrl+Tab switch the pages from inside
        // a table.
        QVERIFY(QTest::qWaitForWindowActive(&w));
        g->setFocus();
        QTest::keyClick(g, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("PictureScroll"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), w.btn_SaveCsv);
        QTest::keyClick(w.btn_SaveCsv, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), w.btn_Copy);
        g->setFocus();
        QTest::keyClick(g, Qt::Key_PageUp, Qt::ControlModifier);
        QCOMPARE(w.Tabs->currentIndex(), 0);
        w.GridMap->setFocus();
        QTest::keyClick(w.GridMap, Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), w.Tabs->tabBar());
        w.GridMap->setFocus();
        QTest::keyClick(w.GridMap, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), w.btn_Copy);
        w.GridMap->setFocus();
        QTest::keyClick(w.GridMap, Qt::Key_PageDown, Qt::ControlModifier);
        QCOMPARE(w.Tabs->currentIndex(), 1);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(w.Tabs->currentIndex(), 0);
        QVERIFY(w.isVisible());
    }

    // Module boundaries: one per frame when every frame is a module of its
    // own, drawn at the module's first byte only.
    void moduleBoundaries()
    {
        TempProject p;
        MessageLog log;
        QVERIFY(writeAll(p.ws.ReceiveFramePath, receiveDoc(3)));
        QVERIFY(writeAll(p.ws.ParGenPath, "<Par_Gen><Profi_Module>1</Profi_Module></Par_Gen>"));
        TFDataMap w(p.ws, nullptr);
        QString error;
        QVERIFY2(w.FormShow(&error), qPrintable(error));
        QCOMPARE(w.map().moduleCount, 3);
        SignalMapPicture *pic = w.Picture;
        const QImage image = pic->grab().toImage();
        const QColor boundary(0x80, 0x10, 0x10);
        for (int64_t offset : {0, 8, 16}) {
            const QRect r = pic->byteRect(true, offset);
            QCOMPARE(image.pixelColor(r.left(), r.center().y()), boundary);
        }
        const QRect inside = pic->byteRect(true, 12);
        QVERIFY(image.pixelColor(inside.left(), inside.center().y()) != boundary);
        QVERIFY(pic->accessibleDescription().startsWith(QStringLiteral("Input data 24 bytes, output data 0 bytes")));
        QVERIFY(log.shown.isEmpty());
    }

    // A project without DBC files: the tab says how to get one; the
    // layout tab and its texts are as before.
    void noDbcFiles()
    {
        TempProject p;
        MessageLog log;
        QVERIFY(writeAll(p.ws.ReceiveFramePath, receiveDoc(2)));
        TFDataMap w(p.ws, nullptr);
        QString error;
        QVERIFY2(w.FormShow(&error), qPrintable(error));
        QCOMPARE(w.GridMap->rowCount(), 2);
        QCOMPARE(w.btn_Copy->text(), QStringLiteral("Copy as Text"));
        QCOMPARE(w.GridSignals->rowCount(), 0);
        QCOMPARE(w.LSignals->text(),
                 QStringLiteral("The project has no DBC file in its folder dbc. Import one in \"Receive Frames\" or "
                                "\"Send Frames\" with \"Import DBC...\"."));
        QCOMPARE(w.btn_SaveCsv->text(), QStringLiteral("Save as &CSV"));
        const QString csv = p.dir.filePath(QStringLiteral("empty.csv"));
        QVERIFY(w.saveCsv(csv));
        QCOMPARE(readAll(csv), runSignals(p.ws.ProjectDir));
        // A DBC file in the folder that cannot be read is named in the tab.
        QVERIFY(QDir().mkpath(SignalMapping::dbcDir(p.ws.ProjectDir)));
        QVERIFY(QFile::copy(fixture("broken.dbc"), SignalMapping::dbcDir(p.ws.ProjectDir) + QStringLiteral("/b.dbc")));
        QVERIFY(w.FormShow(&error));
        QVERIFY2(w.LSignals->text().contains(QStringLiteral("line 8, column 21")), qPrintable(w.LSignals->text()));
        QCOMPARE(w.GridMap->rowCount(), 2);
        QVERIFY(log.shown.isEmpty());
    }
};

QTEST_MAIN(TestDbcImportUi)
#include "tst_dbcimportui.moc"
