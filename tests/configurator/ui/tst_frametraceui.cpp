// The frame trace as a user works it: the Monitor's "Frames" tab and Bus
// Scan's "Frame Trace...", filtered by typing, searched with a byte pattern,
// bookmarked with a note that comes back when the capture is opened again,
// and a large capture scrolled to its end and searched.
#include "EditorTestUtil.h"
#include "MonitorProject.h"
#include "FileContent.h"
#include "FrameTraceModel.h"
#include "FrameTracePanel.h"
#include "CanConnection.h"
#include "LiveScan.h"
#include "UBusScan.h"
#include "UMonitor.h"
#include "USetVar.h"
#include "VirtualBus.h"

#include <QCanBus>
#include <QCanBusDevice>
#include <QComboBox>
#include <QRadioButton>
#include <QTcpServer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>

namespace {

// Drives the frame trace panel by key strokes and mouse clicks in its two hosts, the Monitor and
// Bus Scan, and checks what its table and labels then show. In the Monitor a capture is typed in
// and played, or frames arrive from a virtual bus; in Bus Scan a generated file is opened and
// read. Cells are read from the view's own model, so a row number means the row as filtered and
// folded at that moment, not a frame number. Each test slot makes its own project and windows, so
// the slots do not depend on their order.
const QString kData = MonitorProject::kData;

// The capture typed into the Monitor and played; the trace read.
bool play(TFMonitor &m, const QString &path)
{
    // keyClicks adds to what the field holds, so the field is emptied before the path is typed.
    m.E_File->setFocus();
    m.E_File->clear();
    QTest::keyClicks(m.E_File, path);
    QTest::keyClick(m.E_File, Qt::Key_Return);
    // Two conditions, because the replay and the trace's reading of the file end independently: a
    // test that looked at the rows after the replay alone could find the trace half read. False
    // after 20 s.
    return QTest::qWaitFor([&] { return m.replayAtEnd() && !m.Trace->loading(); }, 20000);
}

// The display text of a cell in the rows now shown. A row or column out of range gives an empty
// string rather than a crash, so a wrong row turns up as a failed comparison.
QString shown(FrameTracePanel *t, int row, int column)
{
    return t->TV_Trace->model()->index(row, column).data().toString();
}

// Counts line ends, which equals the number of frames only for a capture with one frame on each
// line and a line end after the last.
int lines(const QByteArray &text) { return int(text.count('\n')); }

} // namespace

class TestFrameTraceUi : public QObject
{
    Q_OBJECT

private slots:
    // One long session in one window: each step starts from the filter, transport choice and
    // selection the step before left, so steps cannot be reordered freely. The PGN filter, for
    // one, is cleared before row numbers are used again.
    void monitorTab()
    {
        TempProject p;
        QVERIFY(MonitorProject::copyInto(p));
        TFMonitor m(p.ws, nullptr);
        openWindow(m);
        QCOMPARE(m.Tabs->tabText(m.Tabs->indexOf(m.Trace)), QStringLiteral("Frames"));
        QVERIFY(play(m, kData + QStringLiteral("bus.log")));
        m.Tabs->setCurrentWidget(m.Trace);
        FrameTracePanel *t = m.Trace;
        const int all = lines(readAll(kData + QStringLiteral("bus.log")));
        // Transport messages one row each, their packets folded.
        const Capture::FrameTrace &trace = t->model()->trace();
        // Without at least one message nothing would be folded and the row count below would prove
        // nothing about folding.
        QVERIFY(trace.messageCount() >= 1);
        int folded = 0;
        for (int i = 0; i < trace.messageCount(); ++i)
            folded += trace.message(i).packets.size();
        // Each message takes its packets out of the list and puts one row back. A transfer of 7
        // packets alone would turn 74 frames into 74 - 7 + 1 = 68 rows.
        QCOMPARE(t->TV_Trace->model()->rowCount(), all - folded + trace.messageCount());
        int bam = -1;
        for (int r = 0; r < t->TV_Trace->model()->rowCount(); ++r)
            if (shown(t, r, FrameTraceModel::ColId) == QLatin1String("BAM, 7 packets"))
                bam = r;
        QVERIFY(bam >= 0);
        QCOMPARE(shown(t, bam, FrameTraceModel::ColPgn), QStringLiteral("0xFEE3"));
        // The 39 bytes need 6 data packets of 7 bytes; with the announcing frame that makes the 7
        // packets named in the ID column.
        QCOMPARE(shown(t, bam, FrameTraceModel::ColLength), QStringLiteral("39"));
        QVERIFY(shown(t, bam, FrameTraceModel::ColData).startsWith(QStringLiteral("80 0C 7D 40 1F FF 00 32")));
        // Every packet, chosen from the list.
        t->CB_TraceTransport->setFocus();
        QTest::keyClick(t->CB_TraceTransport, Qt::Key_Down);
        QCOMPARE(t->CB_TraceTransport->currentText(), QStringLiteral("Every packet"));
        QCOMPARE(t->TV_Trace->model()->rowCount(), all);
        QCOMPARE(shown(t, 0, FrameTraceModel::ColId), QStringLiteral("18FEEE00"));
        QCOMPARE(shown(t, 0, FrameTraceModel::ColName), QStringLiteral("ET1"));
        QCOMPARE(shown(t, 0, FrameTraceModel::ColData), QStringLiteral("5A FF 10 FE FF FF FF FF"));
        QCOMPARE(shown(t, 1, FrameTraceModel::ColPgn), QStringLiteral("0xF004"));
        QCOMPARE(shown(t, 3, FrameTraceModel::ColDelta), QStringLiteral("100.000")); // EEC1 again after 100 ms
        // The project's DBC signals of the frame chosen.
        t->TV_Trace->setFocus();
        // Row 1 is the 0xF004 frame checked above. Making it current is what fills the signals
        // label.
        t->TV_Trace->setCurrentIndex(t->TV_Trace->model()->index(1, 0));
        QVERIFY2(t->L_TraceSignals->text().contains(QStringLiteral("EngSpeed = 1500 rpm")), qPrintable(t->L_TraceSignals->text()));

        // Typed filters narrow the rows.
        t->E_TracePgn->setFocus();
        QTest::keyClicks(t->E_TracePgn, QStringLiteral("0xF004"));
        // The filter may take effect after the last key, so the test waits for fewer rows before
        // it takes their number as the expected count.
        QVERIFY(QTest::qWaitFor([&] { return t->TV_Trace->model()->rowCount() < all; }, 2000));
        const int eec1 = t->TV_Trace->model()->rowCount();
        QVERIFY(eec1 > 0);
        for (int r = 0; r < eec1; ++r)
            QCOMPARE(shown(t, r, FrameTraceModel::ColPgn), QStringLiteral("0xF004"));
        QVERIFY2(t->L_Trace->text().contains(QStringLiteral("%1 of %2 frames shown").arg(eec1).arg(all)),
                 qPrintable(t->L_Trace->text()));
        // All rows must be back before the search and the bookmark below, which rely on positions
        // in the whole trace.
        t->E_TracePgn->clear();
        QVERIFY(QTest::qWaitFor([&] { return t->TV_Trace->model()->rowCount() == all; }, 2000));

        // Find a pattern with a wildcard, the Return key in the field.
        t->E_Find->setFocus();
        QTest::keyClicks(t->E_Find, QStringLiteral("F1 7D ?? 70"));
        QTest::keyClick(t->E_Find, Qt::Key_Return);
        const int found = t->TV_Trace->currentIndex().row();
        QVERIFY(found >= 0);
        QCOMPARE(shown(t, found, FrameTraceModel::ColId), QStringLiteral("0CF00401"));
        QTest::mouseClick(t->BtnFindNext, Qt::LeftButton);
        // The search goes on from the current row, so coming back to the same single match means
        // it carried on round the end of the trace.
        QCOMPARE(t->TV_Trace->currentIndex().row(), found); // the only one: found again
        t->E_Find->clear();
        // "zz" is no hexadecimal byte: the search is refused with a reason in the label instead of
        // reporting that nothing was found.
        QTest::keyClicks(t->E_Find, QStringLiteral("zz"));
        QTest::mouseClick(t->BtnFindPrev, Qt::LeftButton);
        QVERIFY2(t->L_Trace->text().startsWith(QStringLiteral("Not searched:")), qPrintable(t->L_Trace->text()));

        // A bookmark with a note, kept beside the capture's name in the project.
        t->TV_Trace->selectRow(5);
        t->E_Note->setFocus();
        QTest::keyClicks(t->E_Note, QStringLiteral("the request"));
        QTest::mouseClick(t->BtnBookmark, Qt::LeftButton);
        QCOMPARE(shown(t, 5, FrameTraceModel::ColNote), QStringLiteral("the request"));
        QCOMPARE(t->CB_Bookmarks->count(), 1);
        const QString file = QDir(p.dir.path()).filePath(QStringLiteral("bus.log.bookmarks"));
        // Separators are made alike first, since the panel may give the path in the platform's own
        // form, with backslashes on Windows.
        QCOMPARE(QDir::fromNativeSeparators(t->bookmarkFile()), file);
        QVERIFY(readAll(file).contains("\tthe request\n"));

        // "Write Frames..." writes the frames shown, in the form the name tells.
        t->E_TraceAddress->setFocus();
        QTest::keyClicks(t->E_TraceAddress, QStringLiteral("0x21"));
        QVERIFY(QTest::qWaitFor([&] { return t->TV_Trace->model()->rowCount() < all; }, 2000));
        QTemporaryDir out;
        const QString written = out.filePath(QStringLiteral("cut.log"));
        // Replaces the file dialog, which would otherwise block the test. The path is captured by
        // value, so the function does not depend on the local variable.
        t->chooseSaveFile = [written](QWidget *) { return written; };
        QTest::mouseClick(t->BtnSaveFrames, Qt::LeftButton);
        // The expected file is built from the capture's own text with a separate address test, so
        // the panel's filter is not checked against itself. "Every packet" is still chosen, so
        // rows and frames correspond.
        QByteArray want;
        for (const QByteArray &line : readAll(kData + QStringLiteral("bus.log")).split('\n'))
        {
            // 29-bit frames from 0x21 or, in PDU1, to it.
            const int hash = line.indexOf('#');
            // The distance from the end of " can0 " to "#" is the length of the ID: 8 digits for a
            // 29-bit ID, 3 for an 11-bit one. With "can0" found at 19 and "#" at 33, 33 - 19 - 6 =
            // 8. The empty piece after the last line end gives -1 + 1 - 6 = -6 and is skipped too.
            if (hash - line.indexOf(" can0 ") - 6 != 8)
                continue;
            const uint32_t id = line.mid(hash - 8, 8).toUInt(nullptr, 16);
            // Below 240 the PDU format makes the next byte a destination address; from 240 on that
            // byte belongs to the PGN. So 18EA2100 (0xEA = 234) is addressed to 0x21 and counts,
            // while in 18FE2100 the 21 is no address and the frame is left out.
            const bool pdu1 = ((id >> 16) & 0xFF) < 240;
            if ((id & 0xFF) == 0x21 || (pdu1 && ((id >> 8) & 0xFF) == 0x21))
                want += line + '\n';
        }
        // Two empty texts would compare equal, so the capture must really hold frames of this
        // address.
        QVERIFY(!want.isEmpty());
        QCOMPARE(readAll(written), want);
        QVERIFY2(t->L_Trace->text().contains(QStringLiteral("frames written to cut.log")), qPrintable(t->L_Trace->text()));
        t->chooseSaveFile = [](QWidget *) { return QStringLiteral("Receive_Frame.xml"); };
        QTest::mouseClick(t->BtnSaveFrames, Qt::LeftButton);
        QVERIFY2(t->L_Trace->text().startsWith(QStringLiteral("Not written:")), qPrintable(t->L_Trace->text()));
    }

    // Reopened in a new Monitor: the bookmark is there, and choosing it goes
    // to its frame.
    void bookmarksReloaded()
    {
        TempProject p;
        QVERIFY(MonitorProject::copyInto(p));
        // The file has to exist before the capture is opened. Its first field is the frame number
        // counted from 1, so 9 belongs to row 8.
        QVERIFY(writeAll(QDir(p.dir.path()).filePath(QStringLiteral("bus.log.bookmarks")), "9\t0\tlook here\n"));
        TFMonitor m(p.ws, nullptr);
        openWindow(m);
        QVERIFY(play(m, kData + QStringLiteral("bus.log")));
        FrameTracePanel *t = m.Trace;
        QCOMPARE(t->CB_Bookmarks->count(), 1);
        QCOMPARE(t->CB_Bookmarks->itemText(0), QStringLiteral("Frame 9: look here"));
        QCOMPARE(shown(t, 8, FrameTraceModel::ColNote), QStringLiteral("look here"));
        m.Tabs->setCurrentWidget(t);
        t->CB_Bookmarks->setFocus();
        t->CB_Bookmarks->setCurrentIndex(0);
        // QComboBox emits activated only for a user's choice, not for setCurrentIndex, so the
        // signal is sent by hand. Row 8 for frame 9 also relies on rows and frames still running
        // in step this early in the capture, as transfers are folded here.
        emit t->CB_Bookmarks->activated(0);
        QCOMPARE(t->TV_Trace->currentIndex().row(), 8);
        // Unmarked with an empty note.
        QTest::mouseClick(t->BtnBookmark, Qt::LeftButton);
        QCOMPARE(t->CB_Bookmarks->count(), 0);
        QCOMPARE(readAll(QDir(p.dir.path()).filePath(QStringLiteral("bus.log.bookmarks"))), QByteArray());
    }

    // The live bus (Qt's virtual CAN bus): the frames come into the trace,
    // the transfer folded into one message row.
    void monitorLive()
    {
        if (!VirtualBus::present())
            QSKIP("no virtual CAN plugin");
        TempProject p;
        QVERIFY(MonitorProject::copyInto(p));
        TFMonitor m(p.ws, nullptr);
        openWindow(m);
        QTest::mouseClick(m.RB_Live, Qt::LeftButton);
        // The plugin comes before the interface, because the interfaces to choose from belong to
        // the plugin.
        m.CB_Plugin->setCurrentText(QStringLiteral("virtualcan"));
        m.CB_Interface->setCurrentText(VirtualBus::name());
        QTest::mouseClick(m.BtnStart, Qt::LeftButton);
        // A frame sent before the Monitor is on the bus would be lost, so the connection is
        // awaited before the node sends.
        QVERIFY(QTest::qWaitFor([&] { return m.live()->connected(); }, 5000));
        QVERIFY(m.Trace->live());
        VirtualBus::Node node;
        QVERIFY(node.connected());
        // The second frame announces a broadcast transfer: 0A 00 is 10 bytes, 02 the number of
        // data packets, and CA FE 00 the PGN 0xFECA with its low byte first. The next two carry 7
        // and 3 of those bytes, numbered 01 and 02; the rest of the last packet is filler.
        for (const char *line : {"0CF00400#F17D96E02EFFFFFF", "1CECFF00#200A0002FFCAFE00", "1CEBFF00#0101020304050607",
                                 "1CEBFF00#02CAFE0A11111111", "18FEEE00#5AFF10FEFFFFFFFF"}) {
            const QList<QByteArray> parts = QByteArray(line).split('#');
            node.send(parts[0].toUInt(nullptr, 16), parts[1].constData());
        }
        FrameTracePanel *t = m.Trace;
        QVERIFY(QTest::qWaitFor([&] { return t->model()->trace().size() == 5; }, 5000));
        // Refreshed by hand once all five frames are in, so that the row count does not hang on
        // the moment of the panel's own refresh. Three of the five fold into one: 5 - 3 + 1 = 3
        // rows.
        t->refreshLive();
        QCOMPARE(t->TV_Trace->model()->rowCount(), 3); // EEC1, the DM1 message, ET1
        QCOMPARE(shown(t, 1, FrameTraceModel::ColId), QStringLiteral("BAM, 3 packets"));
        QCOMPARE(shown(t, 1, FrameTraceModel::ColName), QStringLiteral("DM1"));
        QCOMPARE(shown(t, 2, FrameTraceModel::ColBus), VirtualBus::name());
        QTest::mouseClick(m.BtnStop, Qt::LeftButton);
        QVERIFY(!t->live());
        // Stopping ends the live state but keeps the rows, so the user can still look through
        // them.
        QCOMPARE(t->TV_Trace->model()->rowCount(), 3);
    }

    // Bus Scan: a large capture, the trace scrolled to its end and searched;
    // closing the window while it reads is safe.
    void busScanLarge()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("large.log"));
        QByteArray text;
        const int n = 300000;
        text.reserve(n * 50);
        // Frames 100 µs apart, 10000 to the second: frame 12345 gets the time 1700000001.234500.
        // The source address runs from 00 to 07 in turn, and only the last frame holds CA FE, so
        // both the search and the address filter have one known answer.
        for (int i = 0; i < n; ++i)
            text += QStringLiteral("(%1.%2) can0 18FEF1%3#%4\n")
                        .arg(1700000000 + i / 10000)
                        .arg((i % 10000) * 100, 6, 10, QLatin1Char('0'))
                        .arg(i % 8, 2, 10, QLatin1Char('0'))
                        .arg(i == n - 1 ? QStringLiteral("CAFE") : QStringLiteral("0102030405060708"))
                        .toLatin1();
        QVERIFY(writeAll(path, text));
        TempProject p;
        MessageLog log;
        TFSetVar w(p.ws, nullptr);
        TFBusScan *d = openDialog(w, w.BtnBusScan, &TFSetVar::FBusScan);
        QVERIFY(d);
        QVERIFY(!d->BtnFrames->isEnabled());
        d->chooseCaptureFile = [path](QWidget *) { return path; };
        QTest::mouseClick(d->BtnOpenCapture, Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([d] { return !d->reading(); }, 60000));
        QVERIFY(d->BtnFrames->isEnabled());
        QTest::mouseClick(d->BtnFrames, Qt::LeftButton);
        QVERIFY(d->traceWindow && d->traceWindow->isVisible());
        QCOMPARE(d->traceWindow->windowTitle(), QStringLiteral("Frame Trace - large.log"));
        FrameTracePanel *t = d->trace;
        // The panel reads the file for itself after the window opens, apart from the scan's
        // reading awaited above.
        QVERIFY(QTest::qWaitFor([t] { return !t->loading(); }, 60000));
        QCOMPARE(t->TV_Trace->model()->rowCount(), n);
        t->TV_Trace->scrollToBottom();
        QCOMPARE(t->TV_Trace->verticalScrollBar()->value(), t->TV_Trace->verticalScrollBar()->maximum());
        t->E_Find->setFocus();
        QTest::keyClicks(t->E_Find, QStringLiteral("CA FE"));
        QTest::keyClick(t->E_Find, Qt::Key_Return);
        QCOMPARE(t->TV_Trace->currentIndex().row(), n - 1);
        t->E_TraceAddress->setFocus();
        QTest::keyClicks(t->E_TraceAddress, QStringLiteral("3"));
        // Every eighth frame comes from address 3: 300000 / 8 = 37500 rows.
        QVERIFY(QTest::qWaitFor([t] { return t->TV_Trace->model()->rowCount() == 300000 / 8; }, 5000));
        // Read again, and closed at once.
        QTest::mouseClick(d->BtnFrames, Qt::LeftButton);
        // Checks that the close really falls into the reading; this needs a file too large to be
        // read before the click returns.
        QVERIFY(t->loading());
        d->traceWindow->close();
        delete d->traceWindow;
        d->traceWindow = nullptr;
        // The dialog outlives the window deleted here, so its pointers are cleared. The local t
        // must not be used from here on.
        d->trace = nullptr;
        QVERIFY(log.shown.isEmpty());
    }
};

// The class is declared in a source file, so its moc output is included below; without it the
// meta-object would be missing at link time.
QTEST_MAIN(TestFrameTraceUi)
#include "tst_frametraceui.moc"
