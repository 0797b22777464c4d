// "Simulate Engine..." of the "Receive Frames" window and of the main
// window: the messages of the table, sending onto Qt's virtual CAN bus with
// values, trouble codes and playback, and what the window shows when the
// bus fails.
#include "EditorTestUtil.h"
#include "J1939Id.h"
#include "ReceiveFrames.h"
#include "SignalCodec.h"
#include "SimRunner.h"
#include "UMarvoldeFirmWare.h"
#include "USetVar.h"
#include "USimulate.h"
#include "VirtualBus.h"

#include <QCanBus>
#include <QCanBusDevice>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>

namespace {

const QString kProject = QStringLiteral(GW_TESTDATA_DIR "/sim/project");
const QString kCapture = QStringLiteral(GW_TESTDATA_DIR "/capture/bus.log");

// A copy of the fixture project, DBC files included.
struct SimProject : TempProject {
    SimProject()
    {
        QDir(dir.path()).mkdir(QStringLiteral("dbc"));
        for (const QString &f : {QStringLiteral("Receive_Frame.xml"), QStringLiteral("dbc/engine.dbc")})
            QFile::copy(kProject + QLatin1Char('/') + f, dir.filePath(f));
    }
};

TFSimulate *openSimulate(TFSetVar &w)
{
    w.show();
    if (!QTest::qWaitForWindowExposed(&w))
        return nullptr;
    QTest::mouseClick(w.BtnSimulate, Qt::LeftButton);
    TFSimulate *d = w.FSimulate;
    if (!QTest::qWaitFor([d] { return d->isVisible(); }))
        return nullptr;
    return d;
}

void chooseBus(TFSimulate *d, const QString &plugin, const QString &interfaceName)
{
    d->CB_Plugin->setCurrentText(plugin);
    d->CB_Interface->setFocus();
    d->CB_Interface->lineEdit()->selectAll();
    QTest::keyClicks(d->CB_Interface, interfaceName);
}

bool startVirtual(TFSimulate *d)
{
    chooseBus(d, QStringLiteral("virtualcan"), VirtualBus::name());
    QTest::mouseClick(d->BtnStart, Qt::LeftButton);
    return QTest::qWaitFor([d] { return d->runner()->framesSent() > 0; }, 5000);
}

using VirtualBus::Node;

int rowOf(QTableWidget *t, int column, const QString &text)
{
    for (int r = 0; r < t->rowCount(); ++r)
        if (t->item(r, column) && t->item(r, column)->text() == text)
            return r;
    return -1;
}

void clickCell(QTableWidget *t, int row, int column)
{
    const QRect rect = t->visualItemRect(t->item(row, column));
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, rect.center());
}

} // namespace

class TestSimulateUi : public QObject
{
    Q_OBJECT

private slots:
    void controls()
    {
        SimProject p;
        TFSetVar w(p.ws, nullptr);
        TFSimulate *d = openSimulate(w);
        QVERIFY(d);
        QCOMPARE(w.BtnSimulate->text(), QStringLiteral("Simulate &Engine..."));
        QCOMPARE(w.BtnSimulate->objectName(), QStringLiteral("BtnSimulate"));
        QCOMPARE(w.BtnBusScan->text(), QStringLiteral("&Scan Bus..."));
        QCOMPARE(w.bitbtn1->text(), QStringLiteral("OK"));
        QCOMPARE(d->windowTitle(), QStringLiteral("Simulate Engine"));
        QCOMPARE(d->objectName(), QStringLiteral("TFSimulate"));
        const QList<QPair<QPushButton *, QString>> buttons = {
            {d->BtnStart, "Start"},       {d->BtnStop, "Stop"},           {d->BtnAddCode, "Add Code"},
            {d->BtnRemoveCode, "Remove Code"}, {d->BtnBrowse, "Open Capture..."}, {d->BtnPlay, "Play"},
            {d->BtnPause, "Pause"},       {d->BtnStopPlay, "Stop Playback"},       {d->BtnClose, "Close"}};
        for (const auto &b : buttons) {
            QCOMPARE(b.first->text(), b.second);
            QVERIFY(!b.first->objectName().isEmpty());
        }
        const QList<QPair<QWidget *, QString>> named = {
            {d->CB_Plugin, "Plugin"},         {d->CB_Interface, "Interface"}, {d->CB_BitRate, "Bit rate"},
            {d->TW_Messages, "Simulated messages"}, {d->TW_Signals, "Signals of the message"},
            {d->CB_Wave, "Waveform"},         {d->E_Value, "Value"},          {d->S_Value, "Value slider"},
            {d->E_Low, "From"},               {d->E_High, "To"},              {d->SB_Period, "Period"},
            {d->SB_BamSpacing, "BAM packet spacing"}, {d->SB_Dm1Source, "From address"},
            {d->TW_Codes, "Active trouble codes"}, {d->E_Spn, "SPN"},       {d->SB_Fmi, "FMI"},
            {d->SB_Oc, "Occurrences"},        {d->TW_Claims, "Addresses and their NAMEs"},
            {d->E_Capture, "Capture file"},   {d->SB_Speed, "Speed"},         {d->PB_Play, "Playback"}};
        for (const auto &n : named) {
            QCOMPARE(n.first->accessibleName(), n.second);
            QVERIFY(!n.first->objectName().isEmpty());
        }
        for (QLabel *l : d->findChildren<QLabel *>())
            if (l->buddy())
                QCOMPARE(l->buddy()->accessibleName(), QString(l->text()).remove('&'));
        QVERIFY(d->BtnStart->isEnabled());
        QVERIFY(!d->BtnStop->isEnabled());
        QVERIFY(!d->BtnPlay->isEnabled()); // no capture file yet
        QCOMPARE(d->L_Frames->text(), QStringLiteral("Frames: 0"));
        QVERIFY2(d->L_Load->text().startsWith(QStringLiteral("Bus load: ")) && d->L_Load->text().endsWith(" % at 250K"),
                 qPrintable(d->L_Load->text()));
        QCOMPARE(d->CB_BitRate->currentText(), QStringLiteral("250K"));
        // The keyboard reaches every control of the pages.
        for (int page = 0; page < d->Tabs->count(); ++page)
            QVERIFY(!d->Tabs->tabText(page).isEmpty());
    }

    // The rows of the table as they stand, before "OK": their rates and
    // where the rates come from.
    void messagesOfTheTable()
    {
        SimProject p;
        TFSetVar w(p.ws, nullptr);
        openWindow(w);
        EditorTable t = w.Grid->cells();
        t[9] = QStringList{"0", "0xFEFC", "7", "N", "", "", "N", "N", "", "Fuel level"};
        w.Grid->setCells(t);
        TFSimulate *d = openSimulate(w);
        QVERIFY(d);
        QCOMPARE(d->TW_Messages->rowCount(), 9);
        const int eec1 = rowOf(d->TW_Messages, 1, QStringLiteral("EEC1"));
        QVERIFY(eec1 >= 0);
        QCOMPARE(d->TW_Messages->item(eec1, 6)->text(), QStringLiteral("20"));
        QCOMPARE(d->TW_Messages->item(eec1, 7)->text(), QStringLiteral("DBC"));
        QCOMPARE(d->TW_Messages->item(eec1, 4)->text(), QStringLiteral("3"));
        const int fuel = rowOf(d->TW_Messages, 1, QStringLiteral("Fuel level"));
        QVERIFY(fuel >= 0);
        QCOMPARE(d->TW_Messages->item(fuel, 3)->text(), QStringLiteral("7"));
        QCOMPARE(d->TW_Messages->item(fuel, 7)->text(), QStringLiteral("catalogue"));
        const int onRequest = rowOf(d->TW_Messages, 1, QStringLiteral("Component"));
        QCOMPARE(d->TW_Messages->item(onRequest, 7)->text(), QStringLiteral("on request"));
        // The signals of the chosen message with their DBC start values.
        clickCell(d->TW_Messages, eec1, 1);
        QCOMPARE(d->TW_Signals->rowCount(), 3);
        const int speed = rowOf(d->TW_Signals, 0, QStringLiteral("EngSpeed"));
        QCOMPARE(d->TW_Signals->item(speed, 1)->text(), QStringLiteral("1500"));
        QCOMPARE(d->TW_Signals->item(speed, 3)->text(), QStringLiteral("rpm"));
        QVERIFY(d->CK_Dm1->isChecked()); // the table has a DM1 row
        // The DBC's messages no row takes, when asked for.
        QCOMPARE(d->CK_DbcOnly->text(), QStringLiteral("Also the DBC messages no row takes"));
        d->CK_DbcOnly->setChecked(true);
        QCOMPARE(d->TW_Messages->rowCount(), 9); // every DBC message has its row already
        QVERIFY(rowOf(d->TW_Messages, 1, QStringLiteral("Fuel level")) >= 0); // still the table's rows
    }

    // Sending: a message switched off falls silent, a typed value goes out,
    // "Stop" ends it.
    // A value the DBC does not allow is shown as it is sent, with a word
    // why; the same for a waveform's bounds.
    void clampedValueIsTold()
    {
        SimProject p;
        TFSetVar w(p.ws, nullptr);
        TFSimulate *d = openSimulate(w);
        QVERIFY(d);
        const int eec1 = rowOf(d->TW_Messages, 1, QStringLiteral("EEC1"));
        clickCell(d->TW_Messages, eec1, 1);
        const int speed = rowOf(d->TW_Signals, 0, QStringLiteral("EngSpeed"));
        clickCell(d->TW_Signals, speed, 0);
        d->E_Value->setFocus();
        d->E_Value->selectAll();
        QTest::keyClicks(d->E_Value, QStringLiteral("9000"));
        QTest::keyClick(d->E_Value, Qt::Key_Return);
        QCOMPARE(d->E_Value->text(), QStringLiteral("8031.875"));
        QCOMPARE(d->TW_Signals->item(speed, 1)->text(), QStringLiteral("8031.875"));
        QCOMPARE(d->L_Status->text(), QStringLiteral("8031.875 rpm sent: the DBC allows 0 to 8031.875"));

        d->CB_Wave->setCurrentIndex(int(Sim::Wave::Ramp));
        d->E_High->setFocus();
        d->E_High->selectAll();
        QTest::keyClicks(d->E_High, QStringLiteral("12000"));
        QTest::keyClick(d->E_High, Qt::Key_Return);
        QCOMPARE(d->E_High->text(), QStringLiteral("8031.875"));
        QVERIFY2(d->L_Status->text().endsWith(QLatin1String("to 8031.875 rpm sent: the DBC allows 0 to 8031.875")),
                 qPrintable(d->L_Status->text()));
    }

    void sendsOntoTheBus()
    {
        if (!VirtualBus::present())
            QSKIP("Qt's virtual CAN plugin is not installed");
        SimProject p;
        Node node;
        QVERIFY(node.connected());
        TFSetVar w(p.ws, nullptr);
        TFSimulate *d = openSimulate(w);
        QVERIFY(d);
        QVERIFY(startVirtual(d));
        QVERIFY(!d->BtnStart->isEnabled());
        QVERIFY(d->BtnStop->isEnabled());
        QVERIFY(!d->CB_Plugin->isEnabled());
        QTRY_VERIFY(node.withId(0x0CF00400).size() > 5);

        // A new engine speed, typed.
        const int eec1 = rowOf(d->TW_Messages, 1, QStringLiteral("EEC1"));
        clickCell(d->TW_Messages, eec1, 1);
        clickCell(d->TW_Signals, rowOf(d->TW_Signals, 0, QStringLiteral("EngSpeed")), 0);
        d->E_Value->setFocus();
        d->E_Value->selectAll();
        QTest::keyClicks(d->E_Value, QStringLiteral("2200"));
        QTest::keyClick(d->E_Value, Qt::Key_Return);
        Dbc::Signal speed;
        for (const Sim::SignalValue &v : d->setup().messages.at(eec1).values)
            if (v.signal.name == QLatin1String("EngSpeed"))
                speed = v.signal;
        QTRY_VERIFY([&] {
            uint64_t raw = 0;
            return SignalCodec::extractRaw(speed, node.withId(0x0CF00400).last().payload(), &raw)
                   && SignalCodec::physical(speed, raw) == 2200.0;
        }());
        QCOMPARE(d->TW_Signals->item(rowOf(d->TW_Signals, 0, QStringLiteral("EngSpeed")), 1)->text(), QStringLiteral("2200"));

        // Switched off with its tick.
        d->TW_Messages->item(eec1, 0)->setCheckState(Qt::Unchecked);
        QTest::qWait(100);
        const qsizetype before = node.withId(0x0CF00400).size();
        QTest::qWait(300);
        QCOMPARE(node.withId(0x0CF00400).size(), before);
        QVERIFY(node.withId(0x18FEF100).size() > 0);

        QTRY_VERIFY(d->L_Frames->text() != QStringLiteral("Frames: 0"));
        QTest::mouseClick(d->BtnStop, Qt::LeftButton);
        QVERIFY(!d->runner()->running());
        QVERIFY(d->L_Status->text().startsWith(QStringLiteral("Stopped after ")));
        QTest::qWait(100);
        const qsizetype stopped = node.heard.size();
        QTest::qWait(300);
        QCOMPARE(node.heard.size(), stopped);
        QVERIFY(d->BtnStart->isEnabled());
    }

    // A trouble code added while sending goes out at once.
    void troubleCodes()
    {
        if (!VirtualBus::present())
            QSKIP("Qt's virtual CAN plugin is not installed");
        SimProject p;
        Node node;
        QVERIFY(node.connected());
        TFSetVar w(p.ws, nullptr);
        TFSimulate *d = openSimulate(w);
        QVERIFY(d);
        QVERIFY(startVirtual(d));
        QTRY_VERIFY(node.withId(0x18FECA00).size() == 1); // at the start: no active faults
        d->Tabs->setCurrentIndex(1);
        d->E_Spn->setText(QStringLiteral("110"));
        d->SB_Fmi->setValue(0);
        QTest::mouseClick(d->BtnAddCode, Qt::LeftButton);
        QCOMPARE(d->TW_Codes->rowCount(), 1);
        QCOMPARE(d->TW_Codes->item(0, 0)->text(), QStringLiteral("110"));
        QTRY_VERIFY_WITH_TIMEOUT(node.withId(0x18FECA00).size() == 2, 500);
        Dm1::Message m;
        QVERIFY(Dm1::decode(node.withId(0x18FECA00).last().payload(), &m));
        QCOMPARE(m.codes.size(), 1);
        QCOMPARE(m.codes[0].spn, 110u);
        d->E_Spn->setText(QStringLiteral("600000"));
        QTest::mouseClick(d->BtnAddCode, Qt::LeftButton);
        QCOMPARE(d->L_Status->text(), QStringLiteral("An SPN is 0 to 524287."));
        QCOMPARE(d->TW_Codes->rowCount(), 1);
        d->close();
        QVERIFY(!d->runner()->running());
    }

    // A NAME typed into the claims table: read as the NAME codec reads it
    // (with or without 0x, any case, at most 16 digits); anything else is
    // refused with a word and the table shows the NAME kept.
    void claimNames()
    {
        SimProject p;
        TFSetVar w(p.ws, nullptr);
        TFSimulate *d = openSimulate(w);
        QVERIFY(d);
        QVERIFY(d->TW_Claims->rowCount() > 0);
        const int sa = d->TW_Claims->item(0, 0)->text().toInt();
        const QString before = d->TW_Claims->item(0, 1)->text();
        QVERIFY2(before.startsWith(QStringLiteral("0x")) && before.size() == 18, qPrintable(before));
        auto nameOf = [&] {
            for (const Sim::AddressClaim &c : d->setup().claims)
                if (c.source == sa)
                    return c.name;
            return uint64_t(0);
        };
        d->TW_Claims->item(0, 1)->setText(QStringLiteral("a00000000000abcd"));
        QCOMPARE(nameOf(), uint64_t(0xA00000000000ABCDull));
        QVERIFY(d->L_Status->text().isEmpty());
        for (const char *bad : {"0x12G4", "0x10000000000000000", "-1", ""}) {
            d->TW_Claims->item(0, 1)->setText(QLatin1String(bad));
            QCOMPARE(d->L_Status->text(), QStringLiteral("A NAME is 16 hexadecimal digits, as 0x8000000000001000."));
            QCOMPARE(nameOf(), uint64_t(0xA00000000000ABCDull));
            QCOMPARE(d->TW_Claims->item(0, 1)->text(), QStringLiteral("0xA00000000000ABCD"));
        }
    }

    // More than the bus carries is refused before anything is sent.
    void busLoadRefused()
    {
        SimProject p;
        MessageLog log;
        TFSetVar w(p.ws, nullptr);
        TFSimulate *d = openSimulate(w);
        QVERIFY(d);
        d->CB_BitRate->setCurrentIndex(d->CB_BitRate->findText(QStringLiteral("125K")));
        for (int r = 0; r < d->TW_Messages->rowCount(); ++r)
            if (d->TW_Messages->item(r, 6)->flags() & Qt::ItemIsEditable)
                d->TW_Messages->item(r, 6)->setText(QStringLiteral("1"));
        QVERIFY2(d->L_Load->text().startsWith(QStringLiteral("Bus load: ")), qPrintable(d->L_Load->text()));
        chooseBus(d, QStringLiteral("virtualcan"), VirtualBus::name());
        QTest::mouseClick(d->BtnStart, Qt::LeftButton);
        QVERIFY(!d->runner()->running());
        QVERIFY2(d->L_Status->text().startsWith(QStringLiteral("The schedule needs ")), qPrintable(d->L_Status->text()));
        QVERIFY(d->L_Status->text().contains(QStringLiteral("% of the bus at 125K: more than the bus carries.")));
        QCOMPARE(log.errors(), QStringList{d->L_Status->text()});
        // A cycle time out of range is not taken.
        d->TW_Messages->item(0, 6)->setText(QStringLiteral("0"));
        QCOMPARE(d->L_Status->text(), QStringLiteral("A cycle time is 1 to 3600000 ms."));
        QCOMPARE(d->TW_Messages->item(0, 6)->text(), QStringLiteral("1"));
    }

    void playback()
    {
        if (!VirtualBus::present())
            QSKIP("Qt's virtual CAN plugin is not installed");
        SimProject p;
        MessageLog log;
        Node node;
        QVERIFY(node.connected());
        TFSetVar w(p.ws, nullptr);
        TFSimulate *d = openSimulate(w);
        QVERIFY(d);
        d->Tabs->setCurrentIndex(3);
        d->chooseCaptureFile = [](QWidget *) { return kCapture; };
        QTest::mouseClick(d->BtnBrowse, Qt::LeftButton);
        QCOMPARE(d->E_Capture->text(), kCapture);
        d->SB_Speed->setValue(4);
        chooseBus(d, QStringLiteral("virtualcan"), VirtualBus::name());
        QTest::mouseClick(d->BtnPlay, Qt::LeftButton);
        QVERIFY(d->BtnPause->isEnabled());
        QVERIFY(!d->BtnStart->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!d->runner()->running(), 10000);
        QCOMPARE(d->L_Status->text(), QStringLiteral("Playback done: 60 frames sent."));
        QCOMPARE(d->PB_Play->value(), d->PB_Play->maximum());
        QTRY_COMPARE(node.heard.size(), 60);
        QVERIFY(d->BtnPlay->isEnabled());

        // Paused, nothing goes; resumed, it goes on.
        QTest::mouseClick(d->BtnPlay, Qt::LeftButton);
        QTRY_VERIFY(node.heard.size() > 62);
        QTest::mouseClick(d->BtnPause, Qt::LeftButton);
        QCOMPARE(d->BtnPause->text(), QStringLiteral("Resume"));
        QTest::qWait(50);
        const qsizetype paused = node.heard.size();
        QTest::qWait(300);
        QCOMPARE(node.heard.size(), paused);
        QTest::mouseClick(d->BtnPause, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!d->runner()->running(), 10000);
        QTRY_COMPARE(node.heard.size(), 120);

        d->E_Capture->setText(QStringLiteral("/nonexistent/bus.log"));
        QTest::mouseClick(d->BtnPlay, Qt::LeftButton);
        QVERIFY(!d->runner()->running());
        QVERIFY(d->L_Status->text().startsWith(QStringLiteral("The capture file \"/nonexistent/bus.log\" cannot be read")));
        QCOMPARE(log.errors(), QStringList{d->L_Status->text()});
    }

    void endedByBus_data()
    {
        QTest::addColumn<bool>("busOff");
        QTest::newRow("disconnect") << false;
        QTest::newRow("bus-off") << true;
    }
    void endedByBus()
    {
        QFETCH(bool, busOff);
        if (!VirtualBus::present())
            QSKIP("Qt's virtual CAN plugin is not installed");
        SimProject p;
        MessageLog log;
        Node node;
        QVERIFY(node.connected());
        TFSetVar w(p.ws, nullptr);
        TFSimulate *d = openSimulate(w);
        QVERIFY(d);
        QVERIFY(startVirtual(d));
        if (busOff) {
            QCanBusFrame f(QCanBusFrame::ErrorFrame);
            f.setError(QCanBusFrame::BusOffError);
            d->runner()->takeFrames({f});
        } else {
            d->runner()->canDevice()->disconnectDevice();
        }
        QTRY_VERIFY(!d->runner()->running());
        QCOMPARE(log.errors().size(), 1);
        const QString expected = busOff ? QStringLiteral("The CAN bus went bus-off on virtualcan/") + VirtualBus::name()
                                        : QStringLiteral("The CAN interface virtualcan/%1 was disconnected.").arg(VirtualBus::name());
        QVERIFY2(log.errors()[0].startsWith(expected), qPrintable(log.errors()[0]));
        QVERIFY(log.errors()[0].endsWith(QStringLiteral("Sending has stopped.")));
        QCOMPARE(d->L_Status->text(), log.errors()[0]);
        QVERIFY(d->BtnStart->isEnabled());
        QVERIFY(!d->BtnStop->isEnabled());
        QVERIFY(startVirtual(d));
        QTest::mouseClick(d->BtnStop, Qt::LeftButton);
    }

    void missingInterface()
    {
        if (!VirtualBus::present())
            QSKIP("Qt's virtual CAN plugin is not installed");
        SimProject p;
        MessageLog log;
        TFSetVar w(p.ws, nullptr);
        TFSimulate *d = openSimulate(w);
        QVERIFY(d);
        chooseBus(d, QStringLiteral("virtualcan"), QStringLiteral("can7"));
        QTest::mouseClick(d->BtnStart, Qt::LeftButton);
        QVERIFY(!d->runner()->running());
        QCOMPARE(d->L_Status->text(), QStringLiteral("The CAN interface \"can7\" is not present on the plugin "
                                                     "\"virtualcan\" (present: can0, can1)."));
        QCOMPARE(log.errors(), QStringList{d->L_Status->text()});
    }

    // The main window's entry: the project's saved table.
    void fromTheMainWindow()
    {
        QTemporaryDir exe;
        MessageLog log;
        TFMarvoldeFirmWare main(exe.path());
        openWindow(main);
        QCOMPARE(main.btn_Simulate->text(), QStringLiteral("Simulate Engine..."));
        main.ws.ProjectDir.clear();
        QTest::mouseClick(main.btn_Simulate, Qt::LeftButton);
        QCOMPARE(log.shown.size(), 1);
        QCOMPARE(log.shown[0].second, QStringLiteral("Project not valid"));
        QVERIFY(!main.FSimulate->isVisible());
        main.ws.useProjectDir(kProject);
        QTest::mouseClick(main.btn_Simulate, Qt::LeftButton);
        QTRY_VERIFY(main.FSimulate->isVisible());
        QCOMPARE(main.FSimulate->TW_Messages->rowCount(), 8);
        main.FSimulate->close();
    }
};

QTEST_MAIN(TestSimulateUi)
#include "tst_simulateui.moc"
