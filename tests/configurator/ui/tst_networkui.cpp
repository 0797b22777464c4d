// The "Network" tab and the Request dialog in the real windows, offscreen:
// the claims of a capture in Bus Scan (contention and Cannot Claim marked,
// the project's receive rows beside their address, rows waiting for an
// address nobody claims), and in the Monitor live on Qt's virtual CAN bus
// against the engine simulation: nothing sent before the user asks, a
// Request answered by RTS/CTS shown whole, a NACK, and clearing codes only
// after a confirmation naming the controller.
#include "EditorTestUtil.h"
#include "LiveScan.h"
#include "Messages.h"
#include "NetworkPanel.h"
#include "RequestDialog.h"
#include "SimFixture.h"
#include "SimModel.h"
#include "SimRunner.h"
#include "UBusScan.h"
#include "UMonitor.h"
#include "VirtualBus.h"

#include <QCanBus>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

namespace {

const QString kNames = QStringLiteral(GW_TESTDATA_DIR "/capture/names.log");

QStringList column(QTableWidget *t, int c)
{
    QStringList out;
    for (int r = 0; r < t->rowCount(); ++r)
        out << (t->item(r, c) ? t->item(r, c)->text() : QString());
    return out;
}

} // namespace

class TestNetworkUi : public QObject
{
    Q_OBJECT
private slots:
    void fromCapture();
    void monitorFromCapture();
    void liveAndRequest();
};

void TestNetworkUi::fromCapture()
{
    Workspace ws;
    ws.useProjectDir(SimFixture::kProject);
    TFBusScan w(ws, nullptr);
    openWindow(w);
    NetworkPanel *n = w.Network;
    QVERIFY(n);
    QCOMPARE(n->objectName(), QStringLiteral("PageNetwork"));
    QVERIFY(n->L_Listening->text().startsWith(QStringLiteral("Listening only")));
    QVERIFY(!n->BtnRequest->isEnabled()); // no bus open
    w.openCapture(kNames);
    QVERIFY(QTest::qWaitFor([&] { return !n->reading() && !w.reading(); }, 10000));
    QTableWidget *t = n->TW_Network;
    QCOMPARE(t->rowCount(), 8);
    QCOMPARE(column(t, 0), (QStringList{"can0", "can0", "can0", "can0", "can1", "can1", "can1", "can1"}));
    QCOMPARE(column(t, 1), (QStringList{"0", "3", "23", "254", "0", "16", "16", "165"}));
    QCOMPARE(column(t, 11), (QStringList{"claimed", "claimed", "claimed", "cannot claim", "claimed", "claimed",
                                         "lost to 0x8000000000000004", "claimed; commanded to 165 by 249"}));
    QCOMPARE(t->item(2, 3)->text(), QStringLiteral("System Monitor (33)"));
    QCOMPARE(t->item(0, 4)->text(), QStringLiteral("Agricultural and Forestry Equipment (2)"));
    // The project's rows from address 0 and 3 beside the controllers there.
    QVERIFY2(!t->item(0, 12)->text().isEmpty(), qPrintable(t->item(0, 12)->text()));
    QVERIFY2(!t->item(1, 12)->text().isEmpty(), qPrintable(t->item(1, 12)->text()));
    QVERIFY(t->item(3, 12)->text().isEmpty()); // not for one that cannot claim
    const QString summary = n->L_Waiting->text();
    QVERIFY2(summary.contains(QStringLiteral("8 NAMEs. Lost to a lower NAME: 0x8000000000000005 at 16.")),
             qPrintable(summary));
    QVERIFY2(summary.contains(QStringLiteral("Receive rows waiting for an address no controller claims:"))
                 && summary.contains(QStringLiteral("(address 5)")),
             qPrintable(summary));
    // Shown in the tab of its own, beside the groups.
    auto *views = w.findChild<QTabWidget *>(QStringLiteral("Tabs"));
    QVERIFY(views);
    QCOMPARE(views->tabText(1), QStringLiteral("Network"));
}

// The Monitor playing a capture lists the capture's claims in its tab.
void TestNetworkUi::monitorFromCapture()
{
    Workspace ws;
    ws.useProjectDir(SimFixture::kProject);
    TFMonitor m(ws, nullptr);
    openWindow(m);
    QCOMPARE(m.Tabs->tabText(m.Tabs->indexOf(m.Network)), QStringLiteral("Network"));
    QTest::mouseClick(m.RB_File, Qt::LeftButton);
    m.E_File->setFocus();
    m.E_File->clear();
    QTest::keyClicks(m.E_File, kNames);
    QTest::keyClick(m.E_File, Qt::Key_Return);
    QVERIFY(QTest::qWaitFor([&] { return !m.Network->reading() && m.Network->TW_Network->rowCount() == 8; }, 10000));
    QCOMPARE(column(m.Network->TW_Network, 11).count(QStringLiteral("cannot claim")), 1);
    QVERIFY(!m.Network->BtnRequest->isEnabled()); // a file is no bus to ask
    QTest::mouseClick(m.BtnStop, Qt::LeftButton);
}

void TestNetworkUi::liveAndRequest()
{
    if (!QCanBus::instance()->plugins().contains(QStringLiteral("virtualcan")))
        QSKIP("no virtual CAN plugin");
    VirtualBus::Node node; // the bus's server, and an ear on it
    QVERIFY(node.connected());
    Workspace ws;
    ws.useProjectDir(SimFixture::kProject);
    TFMonitor m(ws, nullptr);
    openWindow(m);
    QTest::mouseClick(m.RB_Live, Qt::LeftButton);
    m.CB_Plugin->setCurrentText(QStringLiteral("virtualcan"));
    m.CB_Interface->setCurrentText(VirtualBus::name());
    QTest::mouseClick(m.BtnStart, Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return m.live()->connected(); }, 5000));
    m.Tabs->setCurrentWidget(m.Network);

    SimRunner runner;
    QString error;
    QVERIFY2(runner.open(QStringLiteral("virtualcan"), VirtualBus::name(), 0, &error), qPrintable(error));
    Sim::Setup s = SimFixture::setup();
    s.claimAddresses = true;
    runner.runEngine(s);
    NetworkPanel *n = m.Network;
    QVERIFY(QTest::qWaitFor([&] {
        m.refresh();
        return n->TW_Network->rowCount() == 3;
    }, 5000));
    QCOMPARE(column(n->TW_Network, 1), (QStringList{"0", "3", "5"}));
    QCOMPARE(column(n->TW_Network, 11), (QStringList{"claimed", "claimed", "claimed"}));
    QVERIFY(n->BtnRequest->isEnabled());
    QTest::qWait(300);
    // Listening only: nothing came from the window's address.
    for (const QCanBusFrame &f : node.heard)
        QVERIFY2((f.frameId() & 0xFF) != 0xF9, qPrintable(QString::number(f.frameId(), 16)));

    QTest::mouseClick(n->BtnRequest, Qt::LeftButton);
    RequestDialog *d = n->requestDialog();
    QVERIFY(d && d->isVisible());
    QCOMPARE(d->windowTitle(), QStringLiteral("Request a Parameter Group"));
    QVERIFY(d->CB_Target->count() > 1); // the project's rows
    d->E_Pgn->clear();
    QTest::keyClicks(d->E_Pgn, QStringLiteral("0xFEEB"));
    d->E_To->clear();
    QTest::keyClicks(d->E_To, QStringLiteral("0"));
    QTest::mouseClick(d->BtnSend, Qt::LeftButton);
    if (!QTest::qWaitFor([&] { return d->TW_Answers->rowCount() == 1; }, 5000)) {
        QStringList seen;
        for (const QCanBusFrame &f : node.heard)
            if ((f.frameId() & 0xFF) == 0xF9 || ((f.frameId() >> 8) & 0xFF) == 0xF9)
                seen << QString::number(f.frameId(), 16) + QLatin1Char('#') + QString::fromLatin1(f.payload().toHex());
        QFAIL(qPrintable(seen.join(QLatin1Char(' ')) + QStringLiteral(" | ") + d->L_Status->text()));
    }
    const Sim::Message *feeb = s.find(0, 0xFEEB, 0);
    QVERIFY(feeb);
    QCOMPARE(column(d->TW_Answers, 1), QStringList{"0"});
    QCOMPARE(column(d->TW_Answers, 2), QStringList{"0xFEEB"});
    QCOMPARE(column(d->TW_Answers, 3), QStringList{"9"});
    QCOMPARE(column(d->TW_Answers, 4), QStringList{QString::fromLatin1(Sim::payload(*feeb, 0).toHex().toUpper())});
    QCOMPARE(column(d->TW_Answers, 5), QStringList{"RTS/CTS"});
    // The session ended by the rules: CTS and acknowledgment from us.
    QVERIFY(QTest::qWaitFor([&] { return runner.engine()->openConnections() == 0; }, 3000));
    QVERIFY(QTest::qWaitFor([&] { return node.withId(0x1CEC00F9).size() == 2; }, 3000));

    // A group the engine does not send: NACK.
    d->E_Pgn->clear();
    QTest::keyClicks(d->E_Pgn, QStringLiteral("0xFEE5"));
    QTest::keyClick(d->E_Pgn, Qt::Key_Return);
    QVERIFY(QTest::qWaitFor([&] { return d->TW_Answers->rowCount() == 1 && d->TW_Answers->item(0, 4); }, 5000));
    QCOMPARE(d->TW_Answers->item(0, 4)->text(), QStringLiteral("nack 1"));

    // Once the request is over, a transfer offered to us gets no CTS.
    QVERIFY(QTest::qWaitFor([&] { return !d->waiting(); }, 3000));
    QCOMPARE(d->L_Status->text(), QStringLiteral("Answers: 1."));
    const int ctsBefore = int(node.withId(0x1CEC00F9).size());
    Capture::CanFrame rts;
    rts.id = 0x1CECF900;
    rts.extended = true;
    rts.dlc = 8;
    const uint8_t offer[8] = {0x10, 0x09, 0x00, 0x02, 0xFF, 0xE5, 0xFE, 0x00};
    std::copy(offer, offer + 8, rts.data);
    node.send(rts);
    QTest::qWait(300);
    QCOMPARE(int(node.withId(0x1CEC00F9).size()), ctsBefore);

    // Clearing codes asks first, naming the controller; "No" sends nothing.
    QString asked;
    Messages::setHandler([&](Messages::Kind, const QString &text) {
        asked = text;
        return false;
    });
    const int before = int(node.heard.size());
    QTest::mouseClick(d->BtnDm11, Qt::LeftButton);
    Messages::setHandler(nullptr);
    QVERIFY2(asked.startsWith(QStringLiteral("Clear the active trouble codes of the controller at address 0 (Engine, NAME 0x")),
             qPrintable(asked));
    QTest::qWait(200);
    for (int i = before; i < node.heard.size(); ++i)
        QVERIFY((node.heard.at(i).frameId() & 0xFF) != 0xF9);
    // "Yes": the request for DM3 goes to that controller, and only then.
    Messages::setHandler([&](Messages::Kind, const QString &text) {
        asked = text;
        return true;
    });
    QTest::mouseClick(d->BtnDm3, Qt::LeftButton);
    Messages::setHandler(nullptr);
    QVERIFY(asked.startsWith(QStringLiteral("Clear the previously active trouble codes of the controller at address 0")));
    QVERIFY(QTest::qWaitFor([&] {
        for (const QCanBusFrame &f : node.withId(0x18EA00F9))
            if (f.payload().toHex().toUpper() == "CCFE00")
                return true;
        return false;
    }, 3000));
    runner.stop();
    QTest::mouseClick(m.BtnStop, Qt::LeftButton);
    QVERIFY(!n->BtnRequest->isEnabled());
}

QTEST_MAIN(TestNetworkUi)
#include "tst_networkui.moc"
