// The CAN interface picker of the three bus windows: one list of bit rates,
// the same names for the lists and the interface's edit, and the one rate
// that leaves the interface as it is.
#include "CanInterfacePicker.h"
#include "EditorTestUtil.h"
#include "PargenDoc.h"
#include "UBusScan.h"
#include "UMonitor.h"
#include "USimulate.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <memory>

namespace {

std::unique_ptr<QDialog> makeWindow(const QString &kind, Workspace &ws)
{
    if (kind == QLatin1String("busscan"))
        return std::make_unique<TFBusScan>(ws);
    if (kind == QLatin1String("monitor"))
        return std::make_unique<TFMonitor>(ws);
    return std::make_unique<TFSimulate>(ws);
}

QStringList itemsOf(const QComboBox *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->itemText(i);
    return out;
}

} // namespace

class TestBusPicker : public QObject
{
    Q_OBJECT
private slots:
    void oneListInEveryWindow_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("bus scan") << "busscan";
        QTest::newRow("monitor") << "monitor";
        QTest::newRow("simulate engine") << "simulate";
    }
    void oneListInEveryWindow()
    {
        QFETCH(QString, kind);
        TempProject p;
        std::unique_ptr<QDialog> w = makeWindow(kind, p.ws);
        if (auto *sim = qobject_cast<TFSimulate *>(w.get()))
            sim->openFromProject();
        else
            w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        const QList<CanInterfacePicker *> pickers = w->findChildren<CanInterfacePicker *>();
        QCOMPARE(pickers.size(), 1);
        auto *rates = w->findChild<QComboBox *>(QStringLiteral("CB_BitRate"));
        auto *interfaces = w->findChild<QComboBox *>(QStringLiteral("CB_Interface"));
        QVERIFY(rates && interfaces && w->findChild<QComboBox *>(QStringLiteral("CB_Plugin")));
        QCOMPARE(itemsOf(rates), QStringList(PargenDoc::canBaudRates()) << QStringLiteral("Interface's own"));
        QCOMPARE(rates->itemData(rates->count() - 1).toInt(), 0);
        QCOMPARE(pickers[0]->bitRate(), rates->currentData().toInt());
        // A new project's rate is chosen at the opening.
        QCOMPARE(rates->currentText(), QStringLiteral("250K"));
        QCOMPARE(interfaces->accessibleName(), QStringLiteral("Interface"));
        QCOMPARE(interfaces->lineEdit()->accessibleName(), QStringLiteral("Interface"));
        QCOMPARE(w->findChild<QLabel *>(QStringLiteral("L_BitRate"))->buddy(), rates);
    }

    // Simulate Engine offers the interface's own rate too; its bus load then
    // cannot be reckoned and says so, rather than "0.0 % at 0".
    void simulateAtTheInterfacesOwnRate()
    {
        TempProject p;
        TFSimulate w(p.ws);
        w.openFromProject();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        auto *load = w.findChild<QLabel *>(QStringLiteral("L_Load"));
        QVERIFY(load);
        QVERIFY2(load->text().endsWith(QLatin1String("at 250K")), qPrintable(load->text()));
        w.CB_BitRate->setCurrentIndex(w.CB_BitRate->count() - 1);
        QCOMPARE(load->text(), QStringLiteral("Bus load: not known at the interface's own bit rate"));
        QCOMPARE(w.Picker->bitRate(), 0);
    }
};

QTEST_MAIN(TestBusPicker)
#include "tst_buspicker.moc"
