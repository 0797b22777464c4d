// MF4 captures opened in the windows as a user opens them: Bus Scan shows
// the rows of the same frames in candump form, the Monitor plays them.
#include "CaptureReader.h"
#include "EditorTestUtil.h"
#include "Mf4Fixture.h"
#include "ScanTableModel.h"
#include "UBusScan.h"
#include "UMonitor.h"
#include "USetVar.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>

namespace {

// Turns candump captures into MF4 files and checks that the windows show the same for both forms.
// mf4Of() reads a capture with CaptureReader and writes its frames through Mf4Fixture in the
// layout the caller asks for. Bus Scan is then compared row by row with what it showed for the
// candump file, while the Monitor must end with the known frame count and engine speed. The two
// tests use different MF4 layouts, so together they cover more than one way of storing the data
// bytes.
const QString kMonitorData = QStringLiteral(GW_TESTDATA_DIR "/monitor/");

// The MF4 form of a capture: its frames, buses by their number ("can1" is 1).
QByteArray mf4Of(const QString &path, const Mf4Fixture::Options &base)
{
    QFile f(path);
    // An unreadable capture gives an empty result, which then fails in the test's later checks
    // rather than here.
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    Capture::CaptureReader reader(&f);
    // Includes the 11-bit frames, so the MF4 file can hold all the frames; the extended flag below
    // keeps the two kinds apart.
    reader.setStandardFrames(true);
    QVector<Mf4Fixture::Frame> frames;
    int64_t start = -1;
    reader.read([&](const Capture::CanFrame &c) {
        // The file's start is the first frame's time cut to the whole second, and frame times
        // count from there. A first frame at 1700000000.250000 gives a start of 1700000000 s and a
        // time of 250000 µs. The -1 means that no frame has come yet.
        if (start < 0)
            start = c.timestampUs / 1000000 * 1000000;
        Mf4Fixture::Frame m;
        m.timeUs = c.timestampUs - start;
        m.id = c.id;
        m.extended = c.extended;
        // Drops the first three letters of the bus name: "can1" leaves "1". A name with no number
        // after them becomes bus 0.
        m.bus = reader.channelNames().value(c.channel).mid(3).toInt();
        m.dlc = c.dlc;
        // Copies the bytes with an explicit length, so zero bytes inside the data do not end it
        // early.
        m.data = QByteArray(reinterpret_cast<const char *>(c.data), c.dlc);
        frames << m;
    });
    Mf4Fixture::Options o = base;
    // Microseconds to nanoseconds. The caller's options are copied first and stay unchanged.
    o.startNs = start * 1000;
    return Mf4Fixture::write(frames, o);
}

bool readCapture(TFBusScan *d, const QString &path)
{
    d->chooseCaptureFile = [path](QWidget *) { return path; };
    QTest::mouseClick(d->BtnOpenCapture, Qt::LeftButton);
    // True means that the reading has ended, not that it found frames, so the callers check the
    // rows themselves.
    return QTest::qWaitFor([d] { return !d->reading(); }, 20000);
}

// One string per row, in the order shown, taken from the view's model, so it follows the bus
// chosen in the window. Comparing two such lists therefore checks the order as well as the values.
QStringList shownRows(TFBusScan *d)
{
    QStringList lines;
    QAbstractItemModel *m = d->TV_Scan->model();
    for (int r = 0; r < m->rowCount(); ++r) {
        QStringList f;
        for (int c = ScanTableModel::ColDataPage; c <= ScanTableModel::ColChannel; ++c)
            f << m->index(r, c).data().toString();
        lines << f.join(QLatin1Char(','));
    }
    return lines;
}

} // namespace

class TestMf4Ui : public QObject
{
    Q_OBJECT

private slots:
    // Both buses, one at a time, as the candump file shows them.
    void busScan()
    {
        const QString candump = QStringLiteral(GW_TESTDATA_DIR "/capture/buses.txt");
        // This layout keeps each bus in channel groups of its own, with the data bytes in signal
        // data (SD) blocks; the Monitor's test takes another.
        Mf4Fixture::Options o;
        o.sorted = true;
        o.bytes = Mf4Fixture::Options::Sd;
        o.perBusGroups = true;
        QTemporaryDir dir;
        const QString mf4 = dir.filePath(QStringLiteral("buses.MF4"));
        QVERIFY(writeAll(mf4, mf4Of(candump, o)));

        TempProject p;
        MessageLog log;
        TFSetVar w(p.ws, nullptr);
        TFBusScan *d = openDialog(w, w.BtnBusScan, &TFSetVar::FBusScan);
        QVERIFY(d);
        QVERIFY(readCapture(d, candump));
        // The candump rows are kept before the MF4 file is opened, since the second capture
        // replaces them in the same table.
        QStringList want[2];
        for (int bus = 0; bus < 2; ++bus) {
            d->CB_Channel->setCurrentIndex(bus);
            want[bus] = shownRows(d);
        }
        QVERIFY(readCapture(d, mf4));
        QVERIFY2(d->L_Summary->text().startsWith(QStringLiteral("buses.MF4: MF4, ")), qPrintable(d->L_Summary->text()));
        QCOMPARE(d->CB_Channel->count(), 2);
        for (int bus = 0; bus < 2; ++bus) {
            d->CB_Channel->setFocus();
            d->CB_Channel->setCurrentIndex(bus);
            QCOMPARE(d->CB_Channel->currentText(), QStringLiteral("can%1").arg(bus));
            // Two empty tables would compare equal, so each bus must have shown rows in the first
            // place.
            QVERIFY(!want[bus].isEmpty());
            QCOMPARE(shownRows(d), want[bus]);
        }
        QVERIFY(log.shown.isEmpty());
    }

    // Typed into the Monitor's file field and played to the end.
    void monitor()
    {
        TempProject p;
        QDir pd(p.dir.path());
        // QFile::copy makes no folders, so "dbc" has to exist before engine.dbc is copied into it.
        QVERIFY(pd.mkpath(QStringLiteral("dbc")));
        for (const QString &name : {QStringLiteral("pargen.xml"), QStringLiteral("Receive_Frame.xml"),
                                    QStringLiteral("Send_Frame.xml"), QStringLiteral("dbc/engine.dbc")})
            QVERIFY(QFile::copy(kMonitorData + QStringLiteral("project/") + name, pd.filePath(name)));
        p.ws.useProjectDir(p.dir.path());
        Mf4Fixture::Options o;
        // Here the data bytes lie in a separate channel group of variable-length records, and the
        // file is marked as not finalized, as a recording that was never properly closed would be.
        // It must still play to its end.
        o.bytes = Mf4Fixture::Options::VlsdGroup;
        o.finalized = false;
        QTemporaryDir dir;
        const QString mf4 = dir.filePath(QStringLiteral("bus.MF4"));
        QVERIFY(writeAll(mf4, mf4Of(kMonitorData + QStringLiteral("bus.log"), o)));

        TFMonitor m(p.ws, nullptr);
        openWindow(m);
        m.E_File->setFocus();
        QTest::keyClicks(m.E_File, mf4);
        QTest::keyClick(m.E_File, Qt::Key_Return);
        QVERIFY(QTest::qWaitFor([&] { return m.replayAtEnd(); }, 20000));
        // Brings the window up to the final state at once, so the checks do not wait for its own
        // refresh.
        m.refresh();
        QVERIFY2(m.L_Status->text().contains(QStringLiteral("End of the capture: 74 frames.")), qPrintable(m.L_Status->text()));
        QAbstractItemModel *t = m.TV_Signals->model();
        // Column 3 holds the signal's name and column 4 its value. If the signal has no row the
        // text stays empty, and the comparison fails instead of passing unnoticed.
        QString speed;
        for (int r = 0; r < t->rowCount(); ++r)
            if (t->index(r, 3).data().toString() == QLatin1String("EngSpeed"))
                speed = t->index(r, 4).data().toString();
        QCOMPARE(speed, QStringLiteral("1500"));
    }
};

QTEST_MAIN(TestMf4Ui)
#include "tst_mf4ui.moc"
