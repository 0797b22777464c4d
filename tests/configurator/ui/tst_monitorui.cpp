// "Monitor..." of the data map and the bus scan: the fixture capture played
// through the fixture project in the real window, and the live bus through
// Qt's virtual CAN plugin.
#include "EditorTestUtil.h"
#include "MonitorProject.h"
#include "CanConnection.h"
#include "LiveScan.h"
#include "VirtualBus.h"
#include "SignalPlot.h"
#include "UBusScan.h"
#include "UDataMap.h"
#include "UMonitor.h"
#include "USimulate.h"
#include "UnderWine.h"

#include <QCanBus>
#include <QCanBusDevice>
#include <QAbstractButton>
#include <QComboBox>
#include <QHeaderView>
#include <QScrollBar>
#include <QDir>
#include <QElapsedTimer>
#include <QSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSortFilterProxyModel>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>

namespace {

const QString kData = MonitorProject::kData;

// The signal table's row of a signal (in the shown order); -1 when none.
int rowOf(TFMonitor &m, const QString &signal)
{
    QAbstractItemModel *t = m.TV_Signals->model();
    for (int r = 0; r < t->rowCount(); ++r)
        if (t->index(r, 3).data().toString() == signal)
            return r;
    return -1;
}

QString cell(TFMonitor &m, const QString &signal, int column)
{
    const int r = rowOf(m, signal);
    return r < 0 ? QStringLiteral("<no %1>").arg(signal) : m.TV_Signals->model()->index(r, column).data().toString();
}

// The first cell of the table, the last column aside, whose text its
// column cuts; empty when none.
QString cutCell(QTableView *t)
{
    const QFontMetrics fm(t->font());
    for (int c = 0; c + 1 < t->model()->columnCount(); ++c)
        for (int r = 0; r < t->model()->rowCount(); ++r) {
            const QString text = t->model()->index(r, c).data().toString();
            if (t->columnWidth(c) < fm.horizontalAdvance(text) + 6)
                return QStringLiteral("column %1 row %2: %3").arg(c).arg(r).arg(text);
        }
    return QString();
}

bool playToEnd(TFMonitor &m)
{
    m.chooseCaptureFile = [](QWidget *) { return kData + QStringLiteral("bus.log"); };
    QTest::mouseClick(m.BtnOpenCapture, Qt::LeftButton);
    if (!QTest::qWaitFor([&] { return m.replayAtEnd(); }, 20000))
        return false;
    m.refresh();
    return true;
}

// The mnemonic letter of a caption ("&Start" gives 's'); 0 when none.
QChar mnemonicOf(const QString &text)
{
    for (int i = 0; i + 1 < text.size(); ++i)
        if (text[i] == QLatin1Char('&')) {
            if (text[i + 1] != QLatin1Char('&'))
                return text[i + 1].toLower();
            ++i;
        }
    return QChar();
}

// Every button shown has a mnemonic, and no two controls shown share one
// (the labels speak for their controls); the clashes and the buttons without.
QStringList mnemonicFaults(QWidget *window)
{
    QStringList faults;
    QMap<QChar, QString> taken;
    auto take = [&](const QString &text) {
        const QChar c = mnemonicOf(text);
        if (c.isNull())
            return false;
        if (taken.contains(c))
            faults << QStringLiteral("%1 and %2 share %3").arg(taken[c], text, c);
        taken[c] = text;
        return true;
    };
    for (QAbstractButton *b : window->findChildren<QAbstractButton *>())
        if (b->isVisibleTo(window) && !b->text().isEmpty() && !take(b->text()))
            faults << QStringLiteral("%1 has no mnemonic").arg(b->text());
    for (QLabel *l : window->findChildren<QLabel *>())
        if (l->isVisibleTo(window) && l->buddy())
            take(l->text());
    return faults;
}

} // namespace

class TestMonitorUi : public QObject
{
    Q_OBJECT

private slots:
    void openedFromTheDataMap()
    {
        TempProject p;
        QVERIFY(MonitorProject::copyInto(p));
        TFDataMap map(p.ws, nullptr);
        QString error;
        QVERIFY2(map.FormShow(&error), qPrintable(error));
        openWindow(map);
        QCOMPARE(map.btn_Monitor->text(), QStringLiteral("&Monitor..."));
        QCOMPARE(map.btn_Monitor->y(), map.btn_Copy->y());
        TFMonitor *m = map.monitor();
        QCOMPARE(m->objectName(), QStringLiteral("TFMonitor"));
        QCOMPARE(m->windowTitle(), QStringLiteral("Monitor"));
        // Shown, it names its project (by the project's own folder), so that
        // two Monitors are told apart.
        p.ws.ProjectName = QStringLiteral("Gateway Tools/Plant 1");
        bool exposed = false;
        QString shownTitle;
        QTimer::singleShot(0, m, [&] {
            exposed = QTest::qWaitForWindowExposed(m);
            shownTitle = m->windowTitle();
            QTest::mouseClick(m->BtnClose, Qt::LeftButton);
        });
        QTest::mouseClick(map.btn_Monitor, Qt::LeftButton);
        QVERIFY(exposed);
        QCOMPARE(shownTitle, QStringLiteral("Monitor - Plant 1"));
        QVERIFY(!m->isVisible());
    }

    void openedFromTheBusScan()
    {
        Workspace noProject;
        TFBusScan scan(noProject, nullptr);
        openWindow(scan);
        QCOMPARE(scan.BtnMonitor->text(), QStringLiteral("Monitor..."));
        TFMonitor *m = scan.monitor();
        QString status;
        bool exposed = false;
        QTimer::singleShot(0, m, [&] {
            exposed = QTest::qWaitForWindowExposed(m);
            status = m->L_Status->text();
            m->reject();
        });
        QTest::mouseClick(scan.BtnMonitor, Qt::LeftButton);
        QVERIFY(exposed);
        // Without a project only the DM1 messages can be shown: it says so.
        QVERIFY2(status.contains(QStringLiteral("only the DM1")), qPrintable(status));
    }

    // The fixture played as fast as possible: values, the stale row, the
    // bytes, the DM1 codes and a plot.
    void capture()
    {
        TempProject p;
        QVERIFY(MonitorProject::copyInto(p));
        TFMonitor m(p.ws, nullptr);
        openWindow(m);
        QCOMPARE(m.CB_Speed->currentText(), QStringLiteral("As fast as possible"));
        // By keyboard: the file typed, Return starts it; the keyboard is
        // then on "Pause".
        m.E_File->setFocus();
        QTest::keyClicks(m.E_File, kData + QStringLiteral("bus.log"));
        QTest::keyClick(m.E_File, Qt::Key_Return);
        QVERIFY(m.playing());
        QVERIFY(m.BtnPause->hasFocus() || !m.isActiveWindow());
        QVERIFY(QTest::qWaitFor([&] { return m.replayAtEnd(); }, 20000));
        m.refresh();
        QVERIFY2(m.L_Status->text().contains(QStringLiteral("End of the capture: 74 frames.")),
                 qPrintable(m.L_Status->text()));

        QCOMPARE(cell(m, "EngSpeed", 4), QStringLiteral("1500"));
        QCOMPARE(cell(m, "EngSpeed", 5), QStringLiteral("rpm"));
        QCOMPARE(cell(m, "EngSpeed", 6), QStringLiteral("12000"));
        QCOMPARE(cell(m, "EngSpeed", 7), QStringLiteral("valid"));
        QCOMPARE(cell(m, "EngCoolantTemp", 7), QStringLiteral("stale"));
        QCOMPARE(cell(m, "EngCoolantTemp", 8), QStringLiteral("4.0 s"));
        // The last frame selects the torque: the pressure is another multiplex's.
        QCOMPARE(cell(m, "MuxPressure", 7),
                 QString::fromLatin1(SignalCodec::validityName(SignalCodec::Validity::OtherMultiplex)));
        QCOMPARE(cell(m, "MuxTorque", 4), QStringLiteral("1000"));

        // The filter narrows the table to matching rows.
        m.E_Filter->setFocus();
        QTest::keyClicks(m.E_Filter, QStringLiteral("Temperatures"));
        QCOMPARE(m.TV_Signals->model()->rowCount(), 3);
        m.E_Filter->clear();

        // Input data: row 2 (bytes 8-15) is stale, so greyed; row 1 is not.
        QAbstractItemModel *in = m.TV_Input->model();
        QCOMPARE(in->index(0, 0).data().toString(), QStringLiteral("F1"));
        QCOMPARE(in->index(0, 8).data().toString(), QStringLiteral("5B"));
        QVERIFY(in->index(0, 8).data(Qt::ForegroundRole).isValid());
        QVERIFY(!in->index(0, 0).data(Qt::ForegroundRole).isValid());
        // The speed last changed 1.9 s before the end: no longer highlighted.
        QVERIFY(!in->index(0, 3).data(Qt::BackgroundRole).isValid());
        QCOMPARE(m.TV_Output->model()->index(0, 1).data().toString(), QStringLiteral("E0"));
        // A byte tells its row: what it is, how often and when it came.
        QCOMPARE(in->index(0, 8).data(Qt::ToolTipRole).toString(),
                 QStringLiteral("Byte 8: receive row 2 \"Temperatures\" (DP 0, PGN 0xFEEE, SA 0)\n"
                                "2 updates, the last 4.0 s ago, 1000.0 ms after the one before; stale\n"
                                "Stale after 3 cycles of 1 s (DBC)."));

        // DM1: per source address, the BAM's three codes with their names.
        QTableWidget *dm = m.TW_Dm;
        QStringList codes;
        for (int r = 0; r < dm->rowCount(); ++r)
            codes << QStringLiteral("%1 %2 %3 %4").arg(dm->item(r, 1)->text(), dm->item(r, 6)->text(),
                                                       dm->item(r, 7)->text(), dm->item(r, 8)->text());
        QCOMPARE(codes, (QStringList{"0  no active faults ", "3 190 Engine Speed 2", "3 100 Engine Oil Pressure 1", "3 521000  9",
                                     "33 110 Engine Coolant Temperature 3"}));
        QCOMPARE(dm->item(1, 2)->text(), QStringLiteral("on, slow flash"));
        QVERIFY(!Dm1::fmiText(2).isEmpty());
        QCOMPARE(dm->item(1, 9)->text(), Dm1::fmiText(2));

        // The plot: tick a signal by keyboard, then look at the plot's page.
        const int r = rowOf(m, "EngSpeed");
        m.TV_Signals->setFocus();
        m.TV_Signals->setCurrentIndex(m.TV_Signals->model()->index(r, 0));
        QTest::keyClick(m.TV_Signals, Qt::Key_Space);
        QCOMPARE(m.Plot->seriesCount(), 1);
        m.Tabs->setCurrentIndex(4);
        QVERIFY(m.Plot->isVisible());
        m.Plot->setFocus();
        const double width = m.Plot->right() - m.Plot->left();
        QTest::keyClick(m.Plot, Qt::Key_Plus);
        QVERIFY(m.Plot->right() - m.Plot->left() < width);
        QTest::keyClick(m.Plot, Qt::Key_Home);
        QVERIFY(m.Plot->accessibleDescription().contains(QStringLiteral("EngSpeed")));
        // Played again from the start, the plot gets the whole history: the
        // speed's changes, with gaps where it was not valid.
        m.SL_Time->setValue(0);
        QVERIFY(QTest::qWaitFor([&] {
            m.refresh();
            const SignalPlot::Series *s = m.Plot->seriesOf(r);
            return s && s->points.size() >= 5 && m.replayAtEnd();
        }, 10000));
        int gaps = 0;
        for (const QPointF &pt : m.Plot->seriesOf(r)->points)
            gaps += std::isnan(pt.y()) ? 1 : 0;
        QCOMPARE(gaps, 2);
    }

    // The older method chosen in the window decodes the CM code again.
    void olderMethod()
    {
        TempProject p;
        QVERIFY(MonitorProject::copyInto(p));
        TFMonitor m(p.ws, nullptr);
        openWindow(m);
        QVERIFY(playToEnd(m));
        auto spnOf33 = [&] {
            for (int r = 0; r < m.TW_Dm->rowCount(); ++r)
                if (m.TW_Dm->item(r, 1)->text() == QStringLiteral("33"))
                    return m.TW_Dm->item(r, 6)->text();
            return QString();
        };
        QCOMPARE(spnOf33(), QStringLiteral("110"));
        m.CB_SpnMethod->setCurrentIndex(1);
        QVERIFY(QTest::qWaitFor([&] {
            m.refresh();
            return spnOf33() != QStringLiteral("110");
        }, 5000));
    }

    // Real time with a jump: forward is reached at once, back starts again.
    void realTimeAndJump()
    {
        TempProject p;
        QVERIFY(MonitorProject::copyInto(p));
        TFMonitor m(p.ws, nullptr);
        openWindow(m);
        m.CB_Speed->setCurrentIndex(1); // real time
        m.chooseCaptureFile = [](QWidget *) { return kData + QStringLiteral("bus.log"); };
        QTest::mouseClick(m.BtnOpenCapture, Qt::LeftButton);
        QVERIFY(m.playing());
        QVERIFY(m.BtnPause->isEnabled());
        QTest::qWait(300);
        m.refresh();
        QVERIFY2(m.shown().nowUs < 2000000, qPrintable(QString::number(m.shown().nowUs)));
        // The small capture was measured first: the slider spans it at once.
        QCOMPARE(m.SL_Time->maximum(), 5001);
        QVERIFY(m.L_Time->text().endsWith(QStringLiteral(" of 5.001 s")));
        m.SL_Time->setValue(4500); // the user's jump
        QVERIFY(QTest::qWaitFor([&] {
            m.refresh();
            return m.shown().nowUs >= 4500000;
        }, 5000));
        QCOMPARE(cell(m, "EngCoolantTemp", 7), QStringLiteral("stale"));
        m.SL_Time->setValue(500);
        QVERIFY(QTest::qWaitFor([&] {
            m.refresh();
            return m.shown().nowUs >= 500000 && m.shown().nowUs < 3000000;
        }, 5000));
        QCOMPARE(cell(m, "EngCoolantTemp", 7), QStringLiteral("valid"));
        // Closing while it plays stops the worker first.
        m.reject();
        QVERIFY(!m.playing());
    }

    // Tab walks the window in screen order and leaves every table (the
    // arrows move inside it); the space bar ticks the row it is on.
    void keyboard_data()
    {
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("next");
        QTest::newRow("signals") << 0 << "TV_Signals" << "BtnSimulate";
        QTest::newRow("input data") << 1 << "TV_Input" << "BtnSimulate";
        QTest::newRow("output data") << 2 << "TV_Output" << "BtnSimulate";
        QTest::newRow("DM1") << 3 << "TW_Dm" << "BtnSimulate";
    }
    void keyboard()
    {
        QFETCH(int, page);
        QFETCH(QString, table);
        QFETCH(QString, next);
        TempProject p;
        QVERIFY(MonitorProject::copyInto(p));
        TFMonitor m(p.ws, nullptr);
        openWindow(m);
        m.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&m));
        QVERIFY(playToEnd(m));
        m.Tabs->setCurrentIndex(page);
        auto *view = m.findChild<QAbstractItemView *>(table);
        QVERIFY(view);
        QVERIFY(view->model()->rowCount() > 0);
        view->setFocus();
        view->setCurrentIndex(view->model()->index(0, 0));
        QTest::keyClick(view, Qt::Key_Right);
        QCOMPARE(view->currentIndex().column(), 1);
        if (view->model()->rowCount() > 1) {
            QTest::keyClick(view, Qt::Key_Down);
            QCOMPARE(view->currentIndex().row(), 1);
        }
        QTest::keyClick(view, Qt::Key_Tab);
        QVERIFY(QApplication::focusWidget());
        QCOMPARE(QApplication::focusWidget()->objectName(), next);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), view);

        if (page != 0)
            return;
        // The space bar on the speed's row, the cursor on its value.
        const int r = rowOf(m, "EngSpeed");
        view->setCurrentIndex(view->model()->index(r, 4));
        QTest::keyClick(view, Qt::Key_Space);
        QCOMPARE(view->model()->index(r, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
        QVERIFY(m.Plot->hasSeries(m.signalProxy()->mapToSource(view->model()->index(r, 0)).row()));
        QTest::keyClick(view, Qt::Key_Space);
        QCOMPARE(view->model()->index(r, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
        QCOMPARE(m.Plot->seriesCount(), 0);
    }

    // Every button is pressed with Alt and a letter of its own, on every page.
    void mnemonics()
    {
        TempProject p;
        QVERIFY(MonitorProject::copyInto(p));
        TFMonitor m(p.ws, nullptr);
        openWindow(m);
        for (int page = 0; page < m.Tabs->count(); ++page) {
            m.Tabs->setCurrentIndex(page);
            const QStringList faults = mnemonicFaults(&m);
            QVERIFY2(faults.isEmpty(), qPrintable(m.Tabs->tabText(page) + QStringLiteral(": ") + faults.join(", ")));
        }
        // Paused, the button says so with the same letter.
        m.CB_Speed->setCurrentIndex(1); // real time
        m.chooseCaptureFile = [](QWidget *) { return kData + QStringLiteral("bus.log"); };
        QTest::mouseClick(m.BtnOpenCapture, Qt::LeftButton);
        const QChar pause = mnemonicOf(m.BtnPause->text());
        QTest::mouseClick(m.BtnPause, Qt::LeftButton);
        QCOMPARE(m.BtnPause->text().remove(QLatin1Char('&')), QStringLiteral("Resume"));
        QCOMPARE(mnemonicOf(m.BtnPause->text()), pause);
        m.reject();
    }

    // The bench from the monitor: "Simulate Engine" of the same project,
    // with the project's receive rows, usable while the monitor stays open.
    void simulateFromMonitor()
    {
        TempProject p;
        QVERIFY(MonitorProject::copyInto(p));
        TFMonitor m(p.ws, nullptr);
        openWindow(m);
        QTest::keyClick(&m, Qt::Key_E, Qt::AltModifier);
        TFSimulate *s = m.simulate();
        QVERIFY(QTest::qWaitFor([s] { return s->isVisible(); }));
        QCOMPARE(s->windowTitle(), QStringLiteral("Simulate Engine"));
        QVERIFY(s->TW_Messages->rowCount() > 0);
        QVERIFY(m.isVisible());
        s->close();
        m.reject();
    }

    // At the default size every DM1 code is read whole: no column cut off,
    // no text cut in its cell.
    void dmCodesFit()
    {
        if (underWine())
            QSKIP("Wine's substitute fonts are wider than the ones this size is made for: a 3-pixel sideways "
                  "scroll bar there, not seen on Linux; Windows' own fonts not checked");
        TempProject p;
        QVERIFY(MonitorProject::copyInto(p));
        TFMonitor m(p.ws, nullptr);
        openWindow(m);
        QVERIFY(playToEnd(m));
        m.Tabs->setCurrentIndex(3);
        QTableWidget *dm = m.TW_Dm;
        QVERIFY(dm->rowCount() >= 5);
        QCoreApplication::processEvents();
        QCOMPARE(dm->horizontalScrollBar()->maximum(), 0);
        const QFontMetrics fm(dm->font());
        for (int c = 0; c < dm->columnCount(); ++c) {
            const QString title = dm->horizontalHeaderItem(c)->text();
            QVERIFY2(dm->horizontalHeader()->sectionSize(c) >= fm.horizontalAdvance(title), qPrintable(title));
            for (int r = 0; r < dm->rowCount(); ++r) {
                const QString text = dm->item(r, c)->text();
                const QRect cellRect = dm->visualItemRect(dm->item(r, c));
                const QRect need = fm.boundingRect(QRect(0, 0, cellRect.width() - 6, 10000),
                                                   Qt::TextWordWrap, text);
                QVERIFY2(need.width() <= cellRect.width() - 6 && need.height() <= cellRect.height(),
                         qPrintable(QStringLiteral("%1 row %2: %3").arg(title).arg(r).arg(text)));
            }
        }
    }

    // A plugin whose interfaces cannot be listed says why, at once; another
    // plugin chosen then does not keep that message.
    void pluginCannotList()
    {
        QString listError;
        QString plugin;
        for (const QString &name : LiveScan::plugins()) {
            QString e;
            LiveScan::interfaces(name, &e);
            if (!e.isEmpty()) {
                plugin = name;
                listError = e;
                break;
            }
        }
        if (plugin.isEmpty() || !LiveScan::plugins().contains(QStringLiteral("virtualcan")))
            QSKIP("every CAN plugin here lists its interfaces");
        TempProject p;
        QVERIFY(MonitorProject::copyInto(p));
        TFMonitor m(p.ws, nullptr);
        openWindow(m);
        QTest::mouseClick(m.RB_Live, Qt::LeftButton);
        m.CB_Plugin->setCurrentText(plugin);
        QVERIFY2(m.L_Status->text().contains(listError), qPrintable(m.L_Status->text()));
        QVERIFY(m.L_Status->text().contains(plugin));
        m.CB_Plugin->setCurrentText(QStringLiteral("virtualcan"));
        QVERIFY2(!m.L_Status->text().contains(listError), qPrintable(m.L_Status->text()));
    }

    // After a replay every column but the last, free one shows its values
    // whole (no "803..."), within the window.
    void columnsFitTheirValues()
    {
        TempProject p;
        QVERIFY(MonitorProject::copyInto(p));
        TFMonitor m(p.ws, nullptr);
        openWindow(m);
        QVERIFY(playToEnd(m));
        QVERIFY2(cutCell(m.TV_Signals).isEmpty(), qPrintable(cutCell(m.TV_Signals)));
        int used = 0;
        for (int c = 0; c + 1 < m.TV_Signals->model()->columnCount(); ++c)
            used += m.TV_Signals->columnWidth(c);
        QVERIFY(used < m.TV_Signals->viewport()->width());
    }

    // The byte grids count in one base: hexadecimal offsets on both edges,
    // the decimal in their tool tips.
    void byteGridInHexadecimal()
    {
        TempProject p;
        QVERIFY(MonitorProject::copyInto(p));
        TFMonitor m(p.ws, nullptr);
        openWindow(m);
        QVERIFY(playToEnd(m));
        QAbstractItemModel *in = m.TV_Input->model();
        QVERIFY(in->rowCount() >= 2);
        QCOMPARE(in->headerData(10, Qt::Horizontal).toString(), QStringLiteral("+0A"));
        QCOMPARE(in->headerData(10, Qt::Horizontal, Qt::ToolTipRole).toString(), QStringLiteral("+10"));
        QCOMPARE(in->headerData(0, Qt::Vertical).toString(), QStringLiteral("0000"));
        QCOMPARE(in->headerData(1, Qt::Vertical).toString(), QStringLiteral("0010"));
        QCOMPARE(in->headerData(1, Qt::Vertical, Qt::ToolTipRole).toString(), QStringLiteral("Bytes 16 to 31"));
    }

    // An empty Signals tab says why when the project has no DBC file.
    void noDbcHint_data()
    {
        QTest::addColumn<bool>("withDbc");
        QTest::newRow("no DBC file") << false;
        QTest::newRow("a DBC file") << true;
    }
    void noDbcHint()
    {
        QFETCH(bool, withDbc);
        TempProject p;
        QVERIFY(MonitorProject::copyInto(p));
        if (!withDbc)
            QVERIFY(QFile::remove(p.dir.filePath(QStringLiteral("dbc/engine.dbc"))));
        TFMonitor m(p.ws, nullptr);
        openWindow(m);
        QCOMPARE(m.L_NoDbc->isVisible(), !withDbc);
        QCOMPARE(m.L_NoDbc->text(),
                 QStringLiteral("No DBC file in this project: import one in Receive Frames to see signals."));
        if (!withDbc) {
            QVERIFY(playToEnd(m));
            QCOMPARE(m.TV_Signals->model()->rowCount(), 0);
        }
    }

    // At the capture's end there is nothing to pause, and the rows that
    // would go stale next are told.
    void endOfTheCapture()
    {
        TempProject p;
        QVERIFY(MonitorProject::copyInto(p));
        TFMonitor m(p.ws, nullptr);
        openWindow(m);
        QVERIFY(playToEnd(m));
        QVERIFY(!m.BtnPause->isEnabled());
        QVERIFY(m.BtnStop->isEnabled());
        QCOMPARE(m.L_Status->text(), QStringLiteral("End of the capture: 74 frames. Still due to go stale after its "
                                                    "last frame: In 1, In 4, In 5."));
    }

    // A capture's plot spans the capture: 0 to its last frame, 5 s here.
    void replayPlotSpansTheCapture()
    {
        TempProject p;
        QVERIFY(MonitorProject::copyInto(p));
        TFMonitor m(p.ws, nullptr);
        openWindow(m);
        QVERIFY(playToEnd(m));
        QCOMPARE(m.shown().nowUs, int64_t(5001000));
        QCOMPARE(m.Plot->left(), 0.0);
        QCOMPARE(m.Plot->right(), 5.001);
    }

    // Live, one clock runs from the opening of the bus, with the wall clock
    // whether frames come or not: a row's age grows as the seconds pass, not
    // faster, and the plot scrolls on a quiet bus.
    void liveClockOnAQuietBus()
    {
        if (!VirtualBus::present())
            QSKIP("no virtual CAN plugin");
        TempProject p;
        QVERIFY(MonitorProject::copyInto(p));
        TFMonitor m(p.ws, nullptr);
        openWindow(m);
        QTest::mouseClick(m.RB_Live, Qt::LeftButton);
        m.CB_Plugin->setCurrentText(QStringLiteral("virtualcan"));
        m.CB_Interface->setCurrentText(VirtualBus::name());
        QElapsedTimer sinceStart;
        sinceStart.start();
        QTest::mouseClick(m.BtnStart, Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return m.live()->connected(); }, 5000));
        VirtualBus::Node node;
        QVERIFY(node.connected());
        node.send(0x0CF00400, "F17D96E02EFFFFFF");
        QElapsedTimer sinceFrame;
        sinceFrame.start();
        QVERIFY(QTest::qWaitFor([&] { return cell(m, "EngSpeed", 4) == QStringLiteral("1500"); }, 5000));
        // A value longer than its column had room for when the rows came.
        node.send(0x18FEEE00, "5A5A4523FFFFFFFF");
        QVERIFY(QTest::qWaitFor([&] { return cell(m, "EngOilTemp1", 4) == QStringLiteral("9.15625"); }, 5000));
        QVERIFY2(cutCell(m.TV_Signals).isEmpty(), qPrintable(cutCell(m.TV_Signals)));
        const auto age = [&] { return cell(m, "EngSpeed", 8).remove(QStringLiteral(" s")).toDouble(); };
        QTest::qWait(1500);
        m.refresh();
        double expected = double(sinceFrame.elapsed()) / 1000;
        QVERIFY2(std::abs(age() - expected) < 0.6, qPrintable(QStringLiteral("%1 s after %2 s").arg(age()).arg(expected)));
        QTest::qWait(1000);
        m.refresh();
        expected = double(sinceFrame.elapsed()) / 1000;
        QVERIFY2(std::abs(age() - expected) < 0.6, qPrintable(QStringLiteral("%1 s after %2 s").arg(age()).arg(expected)));
        // The clock is the time since the opening, no further.
        const double clock = double(m.shown().nowUs) / 1e6;
        QVERIFY2(clock > expected && clock <= double(sinceStart.elapsed()) / 1000 + 0.01, qPrintable(QString::number(clock)));
        // The last seconds the user chose, ending now.
        QCOMPARE(m.SB_PlotSpan->value(), 60);
        QCOMPARE(m.Plot->right() - m.Plot->left(), 60.0);
        m.SB_PlotSpan->setValue(2);
        QTest::qWait(500);
        m.refresh();
        QVERIFY(std::abs((m.Plot->right() - m.Plot->left()) - 2.0) < 1e-9);
        QVERIFY2(std::abs(m.Plot->right() - double(m.shown().nowUs) / 1e6) < 1e-9, qPrintable(QString::number(m.Plot->right())));
        QTest::mouseClick(m.BtnStop, Qt::LeftButton);
    }

    void liveBus()
    {
        if (!VirtualBus::present())
            QSKIP("no virtual CAN plugin");
        TempProject p;
        QVERIFY(MonitorProject::copyInto(p));
        TFMonitor m(p.ws, nullptr);
        openWindow(m);
        // A capture played before: its time does not stay beside the live bus.
        QVERIFY(playToEnd(m));
        QTest::mouseClick(m.BtnStop, Qt::LeftButton);
        QVERIFY(!m.L_Time->text().isEmpty());
        QTest::mouseClick(m.RB_Live, Qt::LeftButton);
        QVERIFY(m.RB_Live->isChecked());
        m.CB_Plugin->setCurrentText(QStringLiteral("virtualcan"));
        m.CB_Interface->setCurrentText(VirtualBus::name());
        QTest::mouseClick(m.BtnStart, Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return m.live()->connected(); }, 5000));
        QVERIFY2(m.L_Time->text().isEmpty(), qPrintable(m.L_Time->text()));
        QCOMPARE(m.SL_Time->maximum(), 0);

        VirtualBus::Node node;
        QVERIFY(node.connected());
        node.send(0x0CF00400, "F17D96E02EFFFFFF");
        node.send(0x18FECA00, "04FF6E000003FFFF");
        QVERIFY(QTest::qWaitFor([&] {
            m.refresh();
            return cell(m, "EngSpeed", 4) == QStringLiteral("1500") && m.TW_Dm->rowCount() == 1;
        }, 5000));
        QCOMPARE(m.TW_Dm->item(0, 6)->text(), QStringLiteral("110"));
        // Just changed: highlighted in the input data.
        QCOMPARE(m.TV_Input->model()->index(0, 3).data().toString(), QStringLiteral("E0"));
        QVERIFY(m.TV_Input->model()->index(0, 3).data(Qt::BackgroundRole).isValid());
        // Nothing more comes: three cycles of 100 ms later the row is stale.
        QVERIFY(QTest::qWaitFor([&] {
            m.refresh();
            return cell(m, "EngSpeed", 7) == QStringLiteral("stale");
        }, 5000));
        QTest::mouseClick(m.BtnStop, Qt::LeftButton);
        QVERIFY(!m.playing());
        QCOMPARE(cell(m, "EngSpeed", 4), QStringLiteral("1500"));
    }
};

QTEST_MAIN(TestMonitorUi)
#include "tst_monitorui.moc"
