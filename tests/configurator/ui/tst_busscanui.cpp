// "Scan Bus..." of the "Receive Frames" window: capture files and a live
// bus (Qt's virtual CAN bus) through the real windows, and what the scan's
// rows become in the receive table.
#include "EditorTestUtil.h"
#include "J1939Id.h"
#include "LiveScan.h"
#include "VirtualBus.h"
#include "PargenDoc.h"
#include "PgnCatalogue.h"
#include "ReceiveFrames.h"
#include "ScanRows.h"
#include "ScanTableModel.h"
#include "UBusScan.h"
#include "USetVar.h"

#include <QApplication>
#include <QCanBus>
#include <QCanBusDevice>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QSet>
#include <QSignalSpy>
#include <QTemporaryFile>

namespace {

const QString kFixture = QStringLiteral(GW_TESTDATA_DIR "/capture/bus.log");

// "Open Capture..." with the file the user picks in the dialog.
bool readCapture(TFBusScan *d, const QString &path)
{
    d->chooseCaptureFile = [path](QWidget *) { return path; };
    QTest::mouseClick(d->BtnOpenCapture, Qt::LeftButton);
    return QTest::qWaitFor([d] { return !d->reading(); }, 20000);
}

// The table as shown (sorted, filtered), one line per row, fields as --scan
// prints them.
// The columns of --scan (the name as the acronym), the bus with withChannel.
QStringList shownRows(TFBusScan *d, bool withChannel = false)
{
    QStringList lines;
    QAbstractItemModel *m = d->TV_Scan->model();
    for (int r = 0; r < m->rowCount(); ++r) {
        QStringList f;
        for (int c = ScanTableModel::ColDataPage; c <= ScanTableModel::ColAcronym; ++c)
            f << m->index(r, c).data().toString();
        if (withChannel)
            f << m->index(r, ScanTableModel::ColChannel).data().toString();
        lines << f.join(QLatin1Char(','));
    }
    return lines;
}

int shownRowOf(TFBusScan *d, const QString &pgn, int source)
{
    QAbstractItemModel *m = d->TV_Scan->model();
    for (int r = 0; r < m->rowCount(); ++r)
        if (m->index(r, ScanTableModel::ColPgn).data().toString() == pgn
            && m->index(r, ScanTableModel::ColSource).data().toString() == QString::number(source))
            return r;
    return -1;
}

// Ticks a row the way a keyboard user does: to its "Add" cell, Space.
void tick(TFBusScan *d, const QString &pgn, int source)
{
    const int r = shownRowOf(d, pgn, source);
    QVERIFY2(r >= 0, qPrintable(pgn + " from " + QString::number(source) + " not shown"));
    const QModelIndex i = d->TV_Scan->model()->index(r, ScanTableModel::ColAdd);
    d->TV_Scan->setFocus();
    d->TV_Scan->setCurrentIndex(i);
    const bool before = i.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    QTest::keyClick(d->TV_Scan, Qt::Key_Space);
    QCOMPARE(i.data(Qt::CheckStateRole).toInt() == Qt::Checked, !before);
}

// Ticks or unticks a row by a mouse click in its "Add" cell, off its box.
void clickTick(TFBusScan *d, const QString &pgn, int source)
{
    const int r = shownRowOf(d, pgn, source);
    QVERIFY2(r >= 0, qPrintable(pgn + " not shown"));
    const QModelIndex i = d->TV_Scan->model()->index(r, ScanTableModel::ColAdd);
    const QRect cell = d->TV_Scan->visualRect(i);
    const bool before = i.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    QTest::mouseClick(d->TV_Scan->viewport(), Qt::LeftButton, {}, QPoint(cell.right() - 2, cell.center().y()));
    QCOMPARE(i.data(Qt::CheckStateRole).toInt() == Qt::Checked, !before);
}

// The catalogue's acronym, as the table and the mnemonic take it.
QString acronym(uint32_t pgn, int dataPage = 0)
{
    const J1939::PgnInfo *info = J1939::findPgn(dataPage, pgn);
    return info ? info->acronym : QString();
}

QStringList gridRow(FrameGrid *g, int row)
{
    QStringList l;
    for (int c = 0; c < g->dataColumns(); ++c)
        l << g->cell(row, c);
    return l;
}

QString tempCapture(QTemporaryDir &dir, const QString &name, const QByteArray &text)
{
    const QString path = dir.filePath(name);
    return writeAll(path, text) ? path : QString();
}

QByteArray receiveDoc(int singleRows)
{
    return receiveFramesDoc(singleRows, 0xFE00);
}

using VirtualBus::Node;

// The window's live scan on our virtual bus, listening.
bool startVirtual(TFBusScan *d)
{
    d->CB_Plugin->setCurrentText(QStringLiteral("virtualcan"));
    d->CB_Interface->setCurrentText(VirtualBus::name());
    QTest::mouseClick(d->BtnStart, Qt::LeftButton);
    return QTest::qWaitFor([d] { return d->live()->connected(); }, 5000);
}

// Chooses the plugin, types the interface over what the box holds, and
// presses "Start".
void startTyped(TFBusScan *d, const QString &plugin, const QString &interfaceName)
{
    d->CB_Plugin->setCurrentText(plugin);
    d->CB_Interface->setFocus();
    d->CB_Interface->lineEdit()->selectAll();
    QTest::keyClicks(d->CB_Interface, interfaceName);
    QTest::mouseClick(d->BtnStart, Qt::LeftButton);
}

// A single frame of group n of many distinct ones (PDU2 groups, each from
// 256 senders).
Capture::CanFrame groupFrame(int n, int64_t us)
{
    Capture::CanFrame f;
    f.timestampUs = us;
    f.id = 0x18000000u | ((0xF000u + uint32_t(n / 256)) << 8) | uint32_t(n % 256);
    f.extended = true;
    f.dlc = 8;
    return f;
}

// The model as the window has it, counting what is asked of it.
class CountingScanModel : public ScanTableModel
{
public:
    QVariant data(const QModelIndex &index, int role) const override
    {
        ++calls;
        return ScanTableModel::data(index, role);
    }
    mutable int64_t calls = 0;
};

// Rows a model announces as changed or new, and its resets.
struct RowsTouched {
    explicit RowsTouched(QAbstractItemModel *m)
    {
        QObject::connect(m, &QAbstractItemModel::dataChanged, &guard,
                         [this](const QModelIndex &a, const QModelIndex &b) { changed += b.row() - a.row() + 1; });
        QObject::connect(m, &QAbstractItemModel::rowsInserted, &guard,
                         [this](const QModelIndex &, int first, int last) { inserted += last - first + 1; });
        QObject::connect(m, &QAbstractItemModel::modelReset, &guard, [this] { ++resets; });
    }
    QObject guard;
    int changed = 0, inserted = 0, resets = 0;
};

} // namespace

class TestBusScanUi : public QObject
{
    Q_OBJECT

private slots:
    void controls()
    {
        TempProject p;
        TFSetVar w(p.ws, nullptr);
        TFBusScan *d = openDialog(w, w.BtnBusScan, &TFSetVar::FBusScan);
        QVERIFY(d);
        QCOMPARE(w.BtnBusScan->text(), QStringLiteral("&Scan Bus..."));
        QCOMPARE(w.BtnBusScan->objectName(), QStringLiteral("BtnBusScan"));
        // Beside the other buttons; the others keep their captions.
        QCOMPARE(w.BtnBusScan->y(), w.BtnDeleteRow->y());
        QVERIFY(w.BtnBusScan->geometry().right() < w.bitbtn1->x());
        QCOMPARE(w.BtnCatalogue->text(), QStringLiteral("Add from &Catalogue..."));
        QCOMPARE(w.bitbtn1->text(), QStringLiteral("OK"));
        QCOMPARE(d->windowTitle(), QStringLiteral("Bus Scan"));
        QCOMPARE(d->objectName(), QStringLiteral("FBusScan"));
        const QList<QPair<QPushButton *, QString>> buttons = {
            {d->BtnOpenCapture, "Open Capture..."}, {d->BtnStopRead, "Stop"},  {d->BtnStart, "Start"},
            {d->BtnStop, "Stop"},                    {d->BtnClear, "Clear"},    {d->BtnRequest, "Request PGN"},
            {d->BtnAdd, "Add to Receive Frames"},    {d->BtnClose, "Close"}};
        for (const auto &b : buttons) {
            QCOMPARE(b.first->text(), b.second);
            QVERIFY(!b.first->objectName().isEmpty());
        }
        // Every list, edit and table by its label.
        const QList<QPair<QWidget *, QString>> named = {{d->CB_Plugin, "Plugin"},
                                                        {d->CB_Interface, "Interface"},
                                                        {d->CB_BitRate, "Bit rate"},
                                                        {d->E_ReqPgn, "PGN to request"},
                                                        {d->E_ReqSa, "From address"},
                                                        {d->E_Filter, "Filter"},
                                                        {d->TV_Scan, "Parameter groups on the bus"},
                                                        {d->PB_Read, "Reading the capture file"}};
        for (const auto &n : named) {
            QCOMPARE(n.first->accessibleName(), n.second);
            QVERIFY(!n.first->objectName().isEmpty());
        }
        for (QLabel *l : d->findChildren<QLabel *>())
            if (l->buddy())
                QCOMPARE(l->buddy()->accessibleName(), QString(l->text()).remove('&'));
        // Nothing to stop or add yet; the scan's only sender waits for a bus.
        QVERIFY(!d->BtnStopRead->isEnabled());
        QVERIFY(!d->BtnStop->isEnabled());
        QVERIFY(!d->BtnAdd->isEnabled());
        QVERIFY(!d->BtnRequest->isEnabled());
        QCOMPARE(d->E_ReqSa->text(), QStringLiteral("0xF9"));
        QCOMPARE(d->L_Frames->text(), QStringLiteral("Frames: 0"));
    }

    // The window's table says what --scan prints for the same file.
    void captureMatchesScanCsv()
    {
        TempProject p;
        MessageLog log;
        TFSetVar w(p.ws, nullptr);
        TFBusScan *d = openDialog(w, w.BtnBusScan, &TFSetVar::FBusScan);
        QVERIFY(d);
        QVERIFY(readCapture(d, kFixture));
        QStringList expected = QString::fromUtf8(readAll(kFixture + QStringLiteral(".csv")))
                                   .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        expected.removeFirst();
        // The name column is the catalogue's, which grows on its own.
        for (QString &line : expected) {
            QStringList f = line.split(QLatin1Char(','));
            f[10] = acronym(f[1].toUInt(nullptr, 16), f[0].toInt());
            line = f.join(QLatin1Char(','));
        }
        QCOMPARE(shownRows(d, true), expected);
        QCOMPARE(d->PB_Read->value(), d->PB_Read->maximum());
        const QString summary = d->L_Summary->text();
        QVERIFY2(summary.startsWith(QStringLiteral("bus.log: candump log, 65 lines, 60 J1939 frames.")), qPrintable(summary));
        QVERIFY2(summary.contains(QStringLiteral("1 11-bit frame")), qPrintable(summary));
        QVERIFY2(summary.contains(QStringLiteral("Unreadable lines: 1 (line 45).")), qPrintable(summary));
        // The catalogue's name beside the acronym.
        const int eec1 = shownRowOf(d, QStringLiteral("0xF004"), 0);
        QCOMPARE(d->TV_Scan->model()->index(eec1, ScanTableModel::ColName).data().toString(),
                 QStringLiteral("Electronic Engine Controller 1"));
        QVERIFY(log.shown.isEmpty());
        grabIfAsked(d, QStringLiteral("busscan-capture"));
    }

    void sortAndFilter()
    {
        TempProject p;
        TFSetVar w(p.ws, nullptr);
        TFBusScan *d = openDialog(w, w.BtnBusScan, &TFSetVar::FBusScan);
        QVERIFY(d);
        QVERIFY(readCapture(d, kFixture));
        QAbstractItemModel *m = d->TV_Scan->model();
        // Count as a number, largest first: 21 before 10 before 3.
        d->TV_Scan->sortByColumn(ScanTableModel::ColCount, Qt::DescendingOrder);
        QCOMPARE(m->index(0, ScanTableModel::ColCount).data().toString(), QStringLiteral("21"));
        QCOMPARE(m->index(1, ScanTableModel::ColCount).data().toString(), QStringLiteral("10"));
        // Empty intervals sort before any interval.
        d->TV_Scan->sortByColumn(ScanTableModel::ColMedian, Qt::AscendingOrder);
        QCOMPARE(m->index(0, ScanTableModel::ColMedian).data().toString(), QString());
        QCOMPARE(m->index(m->rowCount() - 1, ScanTableModel::ColMedian).data().toString(),
                 QStringLiteral("1000.2"));
        d->E_Filter->setFocus();
        QTest::keyClicks(d->E_Filter, QStringLiteral("dm1"));
        QCOMPARE(m->rowCount(), 2);
        QTest::keyClick(d->E_Filter, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(d->E_Filter, QStringLiteral("engine temp"));
        QCOMPARE(m->rowCount(), 1);
        QCOMPARE(m->index(0, ScanTableModel::ColAcronym).data().toString(), QStringLiteral("ET1"));
        // A tick on a row hidden by the filter stays.
        tick(d, QStringLiteral("0xFEEE"), 0);
        QTest::keyClick(d->E_Filter, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(d->E_Filter, Qt::Key_Delete);
        QCOMPARE(m->rowCount(), 10);
        QCOMPARE(d->model()->tickedCount(), 1);
        QCOMPARE(d->L_Ticked->text(), QStringLiteral("1 of 10 parameter groups ticked"));
    }

    // Ticked rows go after the last filled row; the document changes only
    // with "OK" of the receive window.
    // A capture of two buses shows one at a time; the user picks it by
    // keyboard in "Bus" and adds from it.
    void pickTheBus()
    {
        TempProject p;
        MessageLog log;
        TFSetVar w(p.ws, nullptr);
        TFBusScan *d = openDialog(w, w.BtnBusScan, &TFSetVar::FBusScan);
        QVERIFY(d);
        QVERIFY(!d->CB_Channel->isEnabled()); // nothing read yet
        QVERIFY(readCapture(d, QStringLiteral(GW_TESTDATA_DIR "/capture/buses.txt")));
        QVERIFY(d->CB_Channel->isEnabled());
        QCOMPARE(d->CB_Channel->count(), 2);
        QCOMPARE(d->CB_Channel->currentText(), QStringLiteral("can0"));
        QCOMPARE(d->CB_Channel->accessibleName(), QStringLiteral("Bus"));
        QCOMPARE(shownRows(d, true), (QStringList{"0,0xF004,0,8,10,,100.0,100.0,100.0,0,EEC1,can0",
                                                  "0,0xFECA,0,14,1,BAM,,,,0,DM1,can0"}));
        tick(d, QStringLiteral("0xF004"), 0);
        d->CB_Channel->setFocus();
        QTest::keyClick(d->CB_Channel, Qt::Key_Down);
        QCOMPARE(d->CB_Channel->currentText(), QStringLiteral("can1"));
        QCOMPARE(shownRows(d, true), (QStringList{"0,0xF004,0,8,10,,100.0,100.0,100.0,0,EEC1,can1",
                                                  "0,0xFECA,0,14,1,BAM,,,,0,DM1,can1",
                                                  "0,0xFEEE,0,8,2,,1000.0,1000.0,1000.0,0,ET1,can1"}));
        QCOMPARE(d->model()->tickedCount(), 0); // a tick belongs to the bus it was made on
        grabIfAsked(d, QStringLiteral("busscan-buses"));
        QVERIFY(!d->BtnAdd->isEnabled());
        tick(d, QStringLiteral("0xFEEE"), 0);
        QTest::mouseClick(d->BtnAdd, Qt::LeftButton);
        QVERIFY2(log.shown.isEmpty(), qPrintable(log.shown.value(0).second));
        QCOMPARE(gridRow(w.Grid, 0), (QStringList{"0", "0xFEEE", "0", "N", "", "", "N", "N", "", "ET1"}));

        // A file of one bus names it, with nothing to choose.
        QVERIFY(readCapture(d, kFixture));
        QCOMPARE(d->CB_Channel->count(), 1);
        QVERIFY(!d->CB_Channel->isEnabled());
        QCOMPARE(d->model()->index(0, ScanTableModel::ColChannel).data().toString(), QStringLiteral("can0"));
    }

    void addTickedRows()
    {
        TempProject p;
        MessageLog log;
        QVERIFY(writeAll(p.ws.ReceiveFramePath, receiveDoc(2)));
        TFSetVar w(p.ws, nullptr);
        TFBusScan *d = openDialog(w, w.BtnBusScan, &TFSetVar::FBusScan);
        QVERIFY(d);
        QVERIFY(readCapture(d, kFixture));
        tick(d, QStringLiteral("0xFECA"), 0);
        tick(d, QStringLiteral("0xF004"), 0);
        tick(d, QStringLiteral("0xFF10"), 3);
        QVERIFY(d->BtnAdd->isEnabled());
        QTest::mouseClick(d->BtnAdd, Qt::LeftButton);
        QVERIFY2(log.shown.isEmpty(), qPrintable(log.shown.value(0).second));
        FrameGrid *g = w.Grid;
        using L = QStringList;
        QCOMPARE(gridRow(g, 1).value(1), QStringLiteral("65025"));
        // In data page, PGN, source address order, whatever order they were ticked in.
        QCOMPARE(gridRow(g, 2), (L{"0", "0xF004", "0", "N", "", "", "N", "N", "", "EEC1"}));
        QCOMPARE(gridRow(g, 3), (L{"0", "0xFECA", "0", "Y", "1", "20", "N", "N", "", "DM1"}));
        // Seen only in an incomplete transfer: its announced size.
        QCOMPARE(gridRow(g, 4), (L{"0", "0xFF10", "3", "Y", "1", "16", "N", "N", "", acronym(0xFF10)}));
        QCOMPARE(gridRow(g, 5), (L{"", "", "", "", "", "", "", "", "", ""}));
        QCOMPARE(d->L_Ticked->text(), QStringLiteral("3 rows added to Receive Frames (rows 3 to 5)."));
        QCOMPARE(d->model()->tickedCount(), 0);
        QCOMPARE(readAll(p.ws.ReceiveFramePath), receiveDoc(2));
        QTest::mouseClick(d->BtnClose, Qt::LeftButton);
        QVERIFY(!d->isVisible());
        QTest::mouseClick(w.bitbtn1, Qt::LeftButton);
        QVERIFY2(log.shown.isEmpty(), qPrintable(log.shown.value(0).second));
        const QByteArray doc = readAll(p.ws.ReceiveFramePath);
        QVERIFY(doc.contains("PGN=\"0xFECA\" SA=\"0\" TP=\"Y\" TP_Start=\"1\" TP_NByte=\"20\""));
        QVERIFY(doc.contains("Mnemonic=\"EEC1\""));
    }

    // Groups the table has already (same data page, PGN and source
    // address) are left out, and the window says so.
    void duplicatesLeftOut()
    {
        TempProject p;
        MessageLog log;
        TFSetVar w(p.ws, nullptr);
        TFBusScan *d = openDialog(w, w.BtnBusScan, &TFSetVar::FBusScan);
        QVERIFY(d);
        QVERIFY(readCapture(d, kFixture));
        tick(d, QStringLiteral("0xF004"), 0);
        QTest::mouseClick(d->BtnAdd, Qt::LeftButton);
        QVERIFY(log.shown.isEmpty());
        tick(d, QStringLiteral("0xF004"), 0);
        tick(d, QStringLiteral("0xF004"), 1);
        QTest::mouseClick(d->BtnAdd, Qt::LeftButton);
        QCOMPARE(log.shown.size(), 1);
        QCOMPARE(log.shown[0].second, QStringLiteral("1 row added to Receive Frames (row 2). Already in the table, so "
                                                     "left out: EEC1 (0xF004) from 0."));
        QCOMPARE(d->L_Ticked->text(), log.shown[0].second);
        QCOMPARE(w.Grid->cell(1, ReceiveFrames::SA), QStringLiteral("1"));
        QCOMPARE(w.Grid->cell(2, ReceiveFrames::DataPage), QString());
        // Nothing new: nothing added, the ticks stay.
        log.clear();
        tick(d, QStringLiteral("0xF004"), 1);
        QTest::mouseClick(d->BtnAdd, Qt::LeftButton);
        QCOMPARE(log.shown.size(), 1);
        QVERIFY2(log.shown[0].second.startsWith(QLatin1String("Nothing was added: every chosen group is already")),
                 qPrintable(log.shown[0].second));
        QCOMPARE(d->model()->tickedCount(), 1);
    }

    void tooManyAddsNothing_data()
    {
        QTest::addColumn<int>("filled");
        QTest::addColumn<QString>("message");
        QTest::newRow("rows") << 29
                              << "Nothing was added: the receive table holds 30 rows, 1 are free and 2 were chosen. "
                                 "Not room for: EEC1 (0xF004) from 1.";
        // 27 single frames take 216 bytes; DM1 gets 20 of the 28 left, EEC1 8, ET1 none.
        QTest::newRow("bytes") << 27
                               << "Nothing was added: the input data of the receive frames holds at most 244 bytes "
                                  "and the table already takes 216. Not room for: ET1 (0xFEEE) from 0. The other chosen groups "
                                  "take: EEC1 (0xF004) from 0 8 bytes, DM1 (0xFECA) from 0 20 bytes.";
    }
    void tooManyAddsNothing()
    {
        QFETCH(int, filled);
        QFETCH(QString, message);
        TempProject p;
        MessageLog log;
        QVERIFY(writeAll(p.ws.ReceiveFramePath, receiveDoc(filled)));
        TFSetVar w(p.ws, nullptr);
        TFBusScan *d = openDialog(w, w.BtnBusScan, &TFSetVar::FBusScan);
        QVERIFY(d);
        QVERIFY(readCapture(d, kFixture));
        const EditorTable before = w.Grid->cells();
        tick(d, QStringLiteral("0xF004"), 0);
        tick(d, QStringLiteral("0xF004"), 1);
        if (filled == 27) {
            tick(d, QStringLiteral("0xF004"), 1);
            tick(d, QStringLiteral("0xFECA"), 0);
            tick(d, QStringLiteral("0xFEEE"), 0);
        }
        QTest::mouseClick(d->BtnAdd, Qt::LeftButton);
        QCOMPARE(log.shown.size(), 1);
        QCOMPARE(log.shown[0].first, Messages::Kind::Information);
        QCOMPARE(log.shown[0].second, message);
        QCOMPARE(w.Grid->cells(), before);
        // The ticks stay for another try.
        QVERIFY(d->model()->tickedCount() > 0);
    }

    // A receive row holds addresses 0 to 239: a transfer from a higher one
    // becomes a row for any sender; a single frame from one is refused.
    void sourceAboveRowRange()
    {
        TempProject p;
        MessageLog log;
        QTemporaryDir dir;
        const QString path = tempCapture(dir, QStringLiteral("high.log"),
                                         "(10.000000) can0 18FEF1FE#0102030405060708\n"
                                         "(10.010000) can0 1CECFFF0#200E0002FFCAFE00\n"
                                         "(10.060000) can0 1CEBFFF0#0101020304050607\n"
                                         "(10.110000) can0 1CEBFFF0#0208090A0B0C0D0E\n");
        TFSetVar w(p.ws, nullptr);
        TFBusScan *d = openDialog(w, w.BtnBusScan, &TFSetVar::FBusScan);
        QVERIFY(d);
        QVERIFY(readCapture(d, path));
        QCOMPARE(shownRows(d), (QStringList{"0,0xFECA,240,14,1,BAM,,,,0,DM1", "0,0xFEF1,254,8,1,,,,,0," + acronym(0xFEF1)}));
        tick(d, QStringLiteral("0xFECA"), 240);
        tick(d, QStringLiteral("0xFEF1"), 254);
        QTest::mouseClick(d->BtnAdd, Qt::LeftButton);
        QCOMPARE(log.shown.size(), 1);
        QCOMPARE(log.shown[0].second,
                 QStringLiteral("Nothing was added: a single-frame receive row needs a source address between 0 "
                                "and 239. Not possible for: ")
                     + acronym(0xFEF1) + QStringLiteral(" (0xFEF1) from 254."));
        QCOMPARE(w.Grid->cell(0, ReceiveFrames::DataPage), QString());
        tick(d, QStringLiteral("0xFEF1"), 254);
        QTest::mouseClick(d->BtnAdd, Qt::LeftButton);
        QCOMPARE(log.shown.size(), 1);
        QCOMPARE(gridRow(w.Grid, 0), (QStringList{"0", "0xFECA", "", "Y", "1", "14", "N", "N", "", "DM1"}));
    }

    void captureRefused_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("start");
        QTest::newRow("unknown format") << QByteArray("hello\nthis is no capture\n")
                                        << "The capture file \"%1\" is in no known format";
        QTest::newRow("empty") << QByteArray() << "The capture file \"%1\" is in no known format";
        QTest::newRow("missing") << QByteArray("-") << "Cannot open the capture file \"%1\"";
    }
    void captureRefused()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, start);
        TempProject p;
        MessageLog log;
        QTemporaryDir dir;
        QString path = dir.filePath(QStringLiteral("c.log"));
        if (content != "-")
            QVERIFY(writeAll(path, content));
        TFSetVar w(p.ws, nullptr);
        TFBusScan *d = openDialog(w, w.BtnBusScan, &TFSetVar::FBusScan);
        QVERIFY(d);
        // What an earlier file showed stays when the next cannot be read.
        QVERIFY(readCapture(d, kFixture));
        QVERIFY(readCapture(d, path));
        QCOMPARE(log.errors().size(), 1);
        QVERIFY2(log.errors()[0].startsWith(start.arg(QDir::toNativeSeparators(path))), qPrintable(log.errors()[0]));
        QCOMPARE(d->model()->rowCount(), 10);
    }

    void stopReading()
    {
        TempProject p;
        MessageLog log;
        QTemporaryDir dir;
        // Large enough that the reading is still at its start when "Stop" comes.
        QByteArray line = "(1700000000.000000) can0 0CF00400#F07D7D000000F07D\n";
        const QString path = tempCapture(dir, QStringLiteral("big.log"), line.repeated(400000));
        TFSetVar w(p.ws, nullptr);
        TFBusScan *d = openDialog(w, w.BtnBusScan, &TFSetVar::FBusScan);
        QVERIFY(d);
        d->chooseCaptureFile = [path](QWidget *) { return path; };
        QTest::mouseClick(d->BtnOpenCapture, Qt::LeftButton);
        QVERIFY(d->reading());
        QVERIFY(d->BtnStopRead->isEnabled());
        QVERIFY(!d->BtnOpenCapture->isEnabled());
        QVERIFY(!d->BtnStart->isEnabled());
        QTest::mouseClick(d->BtnStopRead, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!d->reading(), 20000);
        QVERIFY2(d->L_Summary->text().startsWith(QStringLiteral("Stopped after ")), qPrintable(d->L_Summary->text()));
        QVERIFY(log.shown.isEmpty());
        // What was read so far is shown.
        QVERIFY(d->model()->rowCount() <= 1);
        QVERIFY(d->BtnOpenCapture->isEnabled());
        // Closing while it reads stops it too.
        QTest::mouseClick(d->BtnOpenCapture, Qt::LeftButton);
        QVERIFY(d->reading());
        QTest::mouseClick(d->BtnClose, Qt::LeftButton);
        QVERIFY(!d->reading());
        QVERIFY(!d->isVisible());
    }

    // Closing the window while a capture file is read, each way a user
    // closes it: the reading stops, nothing arrives at the closed window
    // afterwards, and the receive table keeps its unsaved rows.
    void closeWhileReading_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Close") << QStringLiteral("button");
        QTest::newRow("Escape") << QStringLiteral("escape");
        QTest::newRow("window manager") << QStringLiteral("close");
    }
    void closeWhileReading()
    {
        QFETCH(QString, how);
        TempProject p;
        MessageLog log;
        QTemporaryDir dir;
        QByteArray line = "(1700000000.000000) can0 0CF00400#F07D7D000000F07D\n";
        const QString path = tempCapture(dir, QStringLiteral("big.log"), line.repeated(400000));
        TFSetVar w(p.ws, nullptr);
        TFBusScan *d = openDialog(w, w.BtnBusScan, &TFSetVar::FBusScan);
        QVERIFY(d);
        typeIntoCell(w.Grid, 0, ReceiveFrames::DataPage, QStringLiteral("0"));
        for (int round = 0; round < 2; ++round) {
            d->chooseCaptureFile = [path](QWidget *) { return path; };
            QTest::mouseClick(d->BtnOpenCapture, Qt::LeftButton);
            QVERIFY(d->reading());
            if (how == QLatin1String("button"))
                QTest::mouseClick(d->BtnClose, Qt::LeftButton);
            else if (how == QLatin1String("escape"))
                QTest::keyClick(d, Qt::Key_Escape);
            else
                QVERIFY(d->close());
            QVERIFY(!d->isVisible());
            QVERIFY(!d->reading());
            // Whatever the reading thread left queued is handled now.
            QTest::qWait(300);
            QVERIFY(!d->reading());
            QCOMPARE(w.Grid->cell(0, ReceiveFrames::DataPage), QStringLiteral("0"));
            QVERIFY(log.shown.isEmpty());
            // And it opens and reads again.
            QTest::mouseClick(w.BtnBusScan, Qt::LeftButton);
            QTRY_VERIFY(d->isVisible());
        }
        QVERIFY(readCapture(d, kFixture));
        QCOMPARE(d->model()->rowCount(), 10);
    }

    // From the keyboard alone: Tab leaves the results for the controls around
    // them, and the table window's new buttons come in their screen order.
    void keyboardOnly()
    {
        TempProject p;
        TFSetVar w(p.ws, nullptr);
        openWindow(w);
        QVERIFY(QTest::qWaitForWindowActive(&w));
        w.BtnDeleteRow->setFocus();
        QStringList mnemonics;
        for (QPushButton *b : {w.BtnCatalogue, w.BtnDbcImport, w.BtnBusScan, w.BtnSimulate, w.bitbtn1}) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), b);
            const int amp = b->text().indexOf(QLatin1Char('&'));
            if (b != w.bitbtn1) {
                QVERIFY2(amp >= 0, qPrintable(b->text()));
                mnemonics << b->text().mid(amp + 1, 1).toLower();
            }
        }
        mnemonics.removeDuplicates();
        QCOMPARE(mnemonics.size(), 4);

        TFBusScan *d = openDialog(w, w.BtnBusScan, &TFSetVar::FBusScan);
        QVERIFY(d);
        QVERIFY(readCapture(d, kFixture));
        QVERIFY(QTest::qWaitForWindowActive(d));
        tick(d, QStringLiteral("0xF004"), 0);
        QCOMPARE(QApplication::focusWidget(), d->TV_Scan);
        QTest::keyClick(d->TV_Scan, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), d->BtnTickAll);
        d->TV_Scan->setFocus();
        QTest::keyClick(d->TV_Scan, Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), d->E_Filter);
        // The arrow keys still move inside it.
        d->TV_Scan->setFocus();
        const int row = d->TV_Scan->currentIndex().row();
        QTest::keyClick(d->TV_Scan, row > 0 ? Qt::Key_Up : Qt::Key_Down);
        QVERIFY(d->TV_Scan->currentIndex().row() != row);
        // "Tick All" takes what the filter shows; "Tick None" takes back every tick.
        d->E_Filter->setText(QStringLiteral("0xF004"));
        const int shown = d->proxy()->rowCount();
        // The decimal PGN finds the same rows.
        d->E_Filter->setText(QStringLiteral("61444"));
        QCOMPARE(d->proxy()->rowCount(), shown);
        QVERIFY(shown >= 2 && shown < d->model()->rowCount());
        d->TV_Scan->setFocus();
        QTest::keyClick(d->TV_Scan, Qt::Key_Tab);
        QTest::keyClick(d->BtnTickAll, Qt::Key_Space);
        QCOMPARE(d->model()->tickedCount(), shown);
        d->E_Filter->clear();
        QTest::keyClick(d->BtnTickAll, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), d->BtnTickNone);
        QTest::keyClick(d->BtnTickNone, Qt::Key_Space);
        QCOMPARE(d->model()->tickedCount(), 0);
        QVERIFY(!d->BtnAdd->isEnabled());
    }

    void bitRateFromProject_data()
    {
        QTest::addColumn<int>("canBaud");
        QTest::addColumn<QString>("shown");
        QTest::newRow("no pargen.xml") << -2 << "250K";
        QTest::newRow("500K") << 6 << "500K";
        QTest::newRow("1000K") << 8 << "1000K";
        QTest::newRow("50K") << 2 << "50K";
    }
    void bitRateFromProject()
    {
        QFETCH(int, canBaud);
        QFETCH(QString, shown);
        TempProject p;
        if (canBaud >= 0) {
            PargenSettings s = PargenDoc::defaults();
            s.canBaud = canBaud;
            QString error;
            QVERIFY(ProjectDoc::save(p.ws.ParGenPath, PargenDoc::build(s), &error));
        }
        TFSetVar w(p.ws, nullptr);
        TFBusScan *d = openDialog(w, w.BtnBusScan, &TFSetVar::FBusScan);
        QVERIFY(d);
        QCOMPARE(d->CB_BitRate->currentText(), shown);
        QCOMPARE(d->CB_BitRate->currentData().toInt(), BusScan::bitRateOfText(shown));
    }

    // Periodic groups and a BAM transfer from a second node; the table
    // follows while the bus runs, "Stop" stops the counting, and the one
    // frame the scan writes is the request the user asks for.
    void liveVirtualBus()
    {
        if (!VirtualBus::present())
            QSKIP("Qt's virtual CAN plugin is not installed");
        TempProject p;
        MessageLog log;
        TFSetVar w(p.ws, nullptr);
        TFBusScan *d = openDialog(w, w.BtnBusScan, &TFSetVar::FBusScan);
        QVERIFY(d);
        QVERIFY(startVirtual(d));
        QVERIFY(!d->BtnStart->isEnabled());
        QVERIFY(d->BtnStop->isEnabled());
        QVERIFY(!d->BtnOpenCapture->isEnabled());
        Node node;
        QVERIFY(node.connected());
        for (int i = 0; i < 10; ++i) {
            node.send(0x0CF00400, "F07D7D000000F07D");
            if (i % 4 == 0)
                node.send(0x18FEEE00, "5A3C2227FFFFFFFF");
            QTest::qWait(20);
        }
        // DM1 of 20 bytes by BAM from address 3.
        node.send(0x1CECFF03, "20140003FFCAFE00");
        QTest::qWait(20);
        node.send(0x1CEBFF03, "0101020304050607");
        QTest::qWait(20);
        node.send(0x1CEBFF03, "0208090A0B0C0D0E");
        QTest::qWait(20);
        node.send(0x1CEBFF03, "030F101112131415");
        QTRY_COMPARE_WITH_TIMEOUT(d->L_Frames->text(), QStringLiteral("Frames: 17"), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(d->model()->rowCount(), 3, 2000);
        const QStringList rows = shownRows(d);
        QCOMPARE(rows.size(), 3);
        QVERIFY2(rows[0].startsWith(QStringLiteral("0,0xF004,0,8,10,,")), qPrintable(rows[0]));
        QVERIFY2(rows[0].endsWith(QStringLiteral(",0,EEC1")), qPrintable(rows[0]));
        QCOMPARE(rows[1], QStringLiteral("0,0xFECA,3,20,1,BAM,,,,0,DM1"));
        QVERIFY2(rows[2].startsWith(QStringLiteral("0,0xFEEE,0,8,3,,")), qPrintable(rows[2]));
        // About 20 ms between the EEC1 frames as the bus delivered them.
        const double median = d->TV_Scan->model()->index(0, ScanTableModel::ColMedian).data().toString().toDouble();
        QVERIFY2(median >= 10 && median < 200, qPrintable(rows[0]));
        // Nothing was sent by the scan so far.
        QVERIFY(node.heard.isEmpty());

        // The request, to every node, from the chosen address.
        d->E_ReqPgn->setFocus();
        QTest::keyClicks(d->E_ReqPgn, QStringLiteral("0xFEEC"));
        QTest::mouseClick(d->BtnRequest, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(node.heard.size(), 1, 5000);
        QCOMPARE(node.heard[0].frameId(), 0x18EAFFF9u);
        QVERIFY(node.heard[0].hasExtendedFrameFormat());
        QCOMPARE(node.heard[0].payload(), QByteArray::fromHex("ECFE00"));
        QVERIFY2(log.shown.isEmpty(), qPrintable(log.shown.value(0).second));
        // A group that only answers the request.
        d->E_ReqPgn->setText(QStringLiteral("0xFEE5"));
        QTest::mouseClick(d->BtnRequest, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(node.heard.size(), 2, 5000);
        node.send(0x18FEE500, "0102030405060708");
        QTRY_COMPARE_WITH_TIMEOUT(d->model()->rowCount(), 4, 2000);
        grabIfAsked(d, QStringLiteral("busscan-live"));

        QTest::mouseClick(d->BtnStop, Qt::LeftButton);
        QVERIFY(!d->live()->running());
        QVERIFY(d->BtnStart->isEnabled());
        QVERIFY(!d->BtnRequest->isEnabled());
        QCOMPARE(d->L_Status->text(), QStringLiteral("Stopped."));
        node.send(0x0CF00400, "F07D7D000000F07D");
        QTest::qWait(300);
        QCOMPARE(d->L_Frames->text(), QStringLiteral("Frames: 18"));
        QCOMPARE(d->TV_Scan->model()->index(0, ScanTableModel::ColCount).data().toString(), QStringLiteral("10"));

        // The rows found live go into the table like those of a file.
        tick(d, QStringLiteral("0xFECA"), 3);
        QTest::mouseClick(d->BtnAdd, Qt::LeftButton);
        QCOMPARE(gridRow(w.Grid, 0), (QStringList{"0", "0xFECA", "3", "Y", "1", "20", "N", "N", "", "DM1"}));
        // Seen only as the answer to "Request PGN": a row that asks for it.
        tick(d, QStringLiteral("0xFEE5"), 0);
        QTest::mouseClick(d->BtnAdd, Qt::LeftButton);
        QCOMPARE(gridRow(w.Grid, 1),
                 (QStringList{"0", "0xFEE5", "0", "N", "", "", "N", "Y", "1000", acronym(0xFEE5)}));

        QTest::mouseClick(d->BtnClear, Qt::LeftButton);
        QCOMPARE(d->model()->rowCount(), 0);
        QCOMPARE(d->L_Frames->text(), QStringLiteral("Frames: 0"));
        QVERIFY(log.shown.isEmpty());
    }

    void liveRefusedInterface()
    {
        if (!VirtualBus::present())
            QSKIP("Qt's virtual CAN plugin is not installed");
        TempProject p;
        MessageLog log;
        TFSetVar w(p.ws, nullptr);
        TFBusScan *d = openDialog(w, w.BtnBusScan, &TFSetVar::FBusScan);
        QVERIFY(d);
        startTyped(d, QStringLiteral("virtualcan"), QStringLiteral("can7"));
        QCOMPARE(log.errors(), QStringList(QStringLiteral("The CAN interface \"can7\" is not present on the plugin "
                                                          "\"virtualcan\" (present: can0, can1).")));
        QVERIFY(!d->live()->running());
        QVERIFY(d->BtnStart->isEnabled());
        // A plugin that is not there.
        QString error;
        LiveScan scan;
        QVERIFY(!scan.start(QStringLiteral("nosuchplugin"), QStringLiteral("can0"), 250000, &error));
        QCOMPARE(error, QStringLiteral("There is no CAN plugin \"nosuchplugin\" on this computer."));
        QVERIFY(!scan.running());
    }

    // An interface that fails while opening is told once, as not opened,
    // not also as a bus that ended a scan never begun.
    void liveInterfaceFailsToOpen()
    {
        const QString plugin = QStringLiteral("socketcan");
        if (!QCanBus::instance()->plugins().contains(plugin))
            QSKIP("Qt's SocketCAN plugin is not installed");
        if (!LiveScan::interfaces(plugin).isEmpty())
            QSKIP("this computer has CAN interfaces: a missing one is refused before opening");
        TempProject p;
        MessageLog log;
        TFSetVar w(p.ws, nullptr);
        TFBusScan *d = openDialog(w, w.BtnBusScan, &TFSetVar::FBusScan);
        QVERIFY(d);
        QSignalSpy ended(d->live(), &LiveScan::stoppedByBus);
        startTyped(d, plugin, QStringLiteral("gwnone0"));
        QCOMPARE(log.errors().size(), 1);
        QVERIFY2(log.errors()[0].startsWith(QStringLiteral("The CAN interface \"gwnone0\" of the plugin \"socketcan\" "
                                                          "cannot be opened: ")),
                 qPrintable(log.errors()[0]));
        QCOMPARE(ended.count(), 0);
        QCOMPARE(d->L_Status->text(), log.errors()[0]);
        QVERIFY(!d->live()->running());
        QVERIFY(d->BtnStart->isEnabled());
    }

    // The bus ending the scan: shown, and the window can start again.
    void liveEndedByBus_data()
    {
        QTest::addColumn<bool>("busOff");
        QTest::newRow("disconnect") << false;
        QTest::newRow("bus-off") << true;
    }
    void liveEndedByBus()
    {
        QFETCH(bool, busOff);
        if (!VirtualBus::present())
            QSKIP("Qt's virtual CAN plugin is not installed");
        TempProject p;
        MessageLog log;
        TFSetVar w(p.ws, nullptr);
        TFBusScan *d = openDialog(w, w.BtnBusScan, &TFSetVar::FBusScan);
        QVERIFY(d);
        QVERIFY(startVirtual(d));
        if (busOff) {
            // The virtual bus carries no error frames: the one a controller
            // reports when it leaves the bus is handed in directly.
            QCanBusFrame f(QCanBusFrame::ErrorFrame);
            f.setError(QCanBusFrame::BusOffError);
            d->live()->takeFrames({f});
        } else {
            d->live()->canDevice()->disconnectDevice();
        }
        QTRY_VERIFY_WITH_TIMEOUT(!d->live()->running(), 5000);
        QCOMPARE(log.errors().size(), 1);
        const QString expected = busOff ? QStringLiteral("The CAN bus went bus-off on virtualcan/") + VirtualBus::name()
                                        : QStringLiteral("The CAN interface virtualcan/%1 was disconnected.").arg(VirtualBus::name());
        QVERIFY2(log.errors()[0].startsWith(expected), qPrintable(log.errors()[0]));
        QCOMPARE(d->L_Status->text(), log.errors()[0]);
        QVERIFY(d->BtnStart->isEnabled());
        QVERIFY(!d->BtnStop->isEnabled());
        QVERIFY(d->BtnOpenCapture->isEnabled());
        // And it starts again.
        QVERIFY(startVirtual(d));
        QTest::mouseClick(d->BtnStop, Qt::LeftButton);
        QCOMPARE(log.errors().size(), 1);
    }
    // A refresh costs what changed, not what is listed: with 60,000 groups
    // listed, ten that change are ten rows announced and a few hundred
    // values asked for, whatever the table is sorted or filtered by.
    void refreshCostsWhatChanged_data()
    {
        QTest::addColumn<int>("sortColumn");
        QTest::addColumn<QString>("filter");
        QTest::newRow("by data page") << int(ScanTableModel::ColDataPage) << QString();
        QTest::newRow("by count") << int(ScanTableModel::ColCount) << QString();
        QTest::newRow("by count, filtered") << int(ScanTableModel::ColCount) << QStringLiteral("0xf");
    }
    void refreshCostsWhatChanged()
    {
        QFETCH(int, sortColumn);
        QFETCH(QString, filter);
        constexpr int kListed = 60000;
        Capture::BusAnalysis bus;
        CountingScanModel model;
        QSortFilterProxyModel shown;
        model.showThrough(&shown);
        shown.sort(sortColumn, Qt::DescendingOrder);
        shown.setFilterFixedString(filter);
        int64_t us = 0;
        for (int n = 0; n < kListed; ++n)
            bus.addFrame(groupFrame(n, us += 100));
        model.update(bus.takeChanged());
        QCOMPARE(shown.rowCount(), kListed);
        model.setData(model.index(5, ScanTableModel::ColAdd), Qt::Checked, Qt::CheckStateRole);
        QVERIFY(bus.takeChanged().isEmpty()); // nothing came since

        RowsTouched touched(&model);
        model.calls = 0;
        QSet<QString> again;
        for (int k = 0; k < 10; ++k) {
            const int n = 5 + k * 6000;
            bus.addFrame(groupFrame(n, us += 100));
            again << J1939::pgnText(0xF000u + uint32_t(n / 256)) + QLatin1Char('/') + QString::number(n % 256);
        }
        const QVector<Capture::ScanRow> changed = bus.takeChanged();
        QCOMPARE(changed.size(), 10);
        model.update(changed);
        QCOMPARE(touched.changed, 10);
        QCOMPARE(touched.inserted, 0);
        QCOMPARE(touched.resets, 0);
        QVERIFY2(model.calls < 1000, qPrintable(QString::number(model.calls)));
        // What changed shows, sorted in; the tick stays.
        QCOMPARE(shown.rowCount(), kListed);
        QCOMPARE(model.tickedCount(), 1);
        QVERIFY(model.isTicked(5));
        QCOMPARE(model.row(5).count, 2);
        if (sortColumn == ScanTableModel::ColCount) {
            QSet<QString> top;
            for (int r = 0; r < 10; ++r) {
                QCOMPARE(shown.index(r, ScanTableModel::ColCount).data().toString(), QStringLiteral("2"));
                top << shown.index(r, ScanTableModel::ColPgn).data().toString() + QLatin1Char('/')
                           + shown.index(r, ScanTableModel::ColSource).data().toString();
            }
            QCOMPARE(top, again);
            QCOMPARE(shown.index(10, ScanTableModel::ColCount).data().toString(), QStringLiteral("1"));
        }

        // A new group is one row more, sorted in.
        model.calls = 0;
        bus.addFrame(groupFrame(kListed, us += 100));
        model.update(bus.takeChanged());
        QCOMPARE(touched.inserted, 1);
        QCOMPARE(shown.rowCount(), kListed + 1);
        QVERIFY2(model.calls < 1000, qPrintable(QString::number(model.calls)));
    }

    // A click anywhere in a row's tick cell ticks it, a second unticks it;
    // a click in another cell ticks nothing.
    void clickInTheTickCell()
    {
        TempProject p;
        TFSetVar w(p.ws, nullptr);
        TFBusScan *d = openDialog(w, w.BtnBusScan, &TFSetVar::FBusScan);
        QVERIFY(d);
        QVERIFY(readCapture(d, kFixture));
        clickTick(d, QStringLiteral("0xFEEE"), 0);
        QCOMPARE(d->model()->tickedCount(), 1);
        clickTick(d, QStringLiteral("0xFEEE"), 0);
        QCOMPARE(d->model()->tickedCount(), 0);
        const int r = shownRowOf(d, QStringLiteral("0xFEEE"), 0);
        const QRect other = d->TV_Scan->visualRect(d->TV_Scan->model()->index(r, ScanTableModel::ColPgn));
        QTest::mouseClick(d->TV_Scan->viewport(), Qt::LeftButton, {}, other.center());
        QCOMPARE(d->model()->tickedCount(), 0);
        // Space on the cell goes on ticking.
        tick(d, QStringLiteral("0xFEEE"), 0);
        QCOMPARE(d->model()->tickedCount(), 1);
    }

    // The window's live refresh hands the table only what changed.
    void liveRefreshTouchesChangedRows()
    {
        if (!VirtualBus::present())
            QSKIP("Qt's virtual CAN plugin is not installed");
        TempProject p;
        TFSetVar w(p.ws, nullptr);
        TFBusScan *d = openDialog(w, w.BtnBusScan, &TFSetVar::FBusScan);
        QVERIFY(d);
        QVERIFY(startVirtual(d));
        d->TV_Scan->sortByColumn(ScanTableModel::ColCount, Qt::DescendingOrder);
        constexpr int kListed = 20000;
        const auto frameOf = [](int n) {
            QCanBusFrame f(0x18000000u | ((0xF000u + uint32_t(n / 256)) << 8) | uint32_t(n % 256),
                           QByteArray(8, '\0'));
            f.setExtendedFrameFormat(true);
            return f;
        };
        QVector<QCanBusFrame> frames;
        for (int n = 0; n < kListed; ++n)
            frames << frameOf(n);
        d->live()->takeFrames(frames);
        QTRY_COMPARE_WITH_TIMEOUT(d->model()->rowCount(), kListed, 10000);
        RowsTouched touched(d->model());
        frames.clear();
        for (int k = 0; k < 10; ++k)
            frames << frameOf(3 + k * 1999);
        d->live()->takeFrames(frames);
        QTRY_COMPARE_WITH_TIMEOUT(d->L_Frames->text(), QStringLiteral("Frames: %1").arg(kListed + 10), 5000);
        QCOMPARE(touched.changed, 10);
        QCOMPARE(touched.inserted, 0);
        QCOMPARE(touched.resets, 0);
        QCOMPARE(d->TV_Scan->model()->index(0, ScanTableModel::ColCount).data().toString(), QStringLiteral("2"));
        QTest::mouseClick(d->BtnStop, Qt::LeftButton);
    }
};

QTEST_MAIN(TestBusScanUi)
#include "tst_busscanui.moc"
