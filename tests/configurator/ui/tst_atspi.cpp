// The configurator's windows as a screen reader on Linux gets them: over
// AT-SPI, from Qt's own bridge, read by a client on the accessibility bus.
// Needs a D-Bus session bus that starts the accessibility bus and the xcb
// platform under an X server (ctest runs this test under dbus-run-session
// and xvfb-run); without them it skips, saying why.
#include "EditorTestUtil.h"
#include "UBootSer.h"
#include "UBusScan.h"
#include "UMonitor.h"
#include "USimulate.h"
#include "UMarvoldeFirmWare.h"
#include "USetVar.h"
#include "Upargen.h"

#include <QAccessible>
#include <QComboBox>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtGui/private/qguiapplication_p.h>
#include <QtGui/private/qspiaccessiblebridge_p.h>
#include <qpa/qplatformintegration.h>

namespace {

const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
constexpr uint kRelationLabelledBy = 2;

// One node of the tree as AT-SPI names it: bus name and object path.
struct Node {
    QString service;
    QString path;
};

class Client
{
public:
    bool connect(QString *why)
    {
        QDBusConnection session = QDBusConnection::sessionBus();
        if (!session.isConnected()) {
            *why = QStringLiteral("no D-Bus session bus");
            return false;
        }
        QDBusMessage m = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                        QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
        const QDBusMessage reply = session.call(m, QDBus::Block, 10000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            *why = QStringLiteral("the session bus does not start the accessibility bus (at-spi2-core): ")
                   + reply.errorMessage();
            return false;
        }
        bus = QDBusConnection::connectToBus(reply.arguments().first().toString(), QStringLiteral("atspi-reader"));
        if (!bus.isConnected()) {
            *why = QStringLiteral("the accessibility bus cannot be reached: ") + bus.lastError().message();
            return false;
        }
        return true;
    }

    // The bridge answers on this very thread: every call waits by turning
    // the event loop, never by blocking it.
    QDBusMessage call(const Node &n, const QString &interface, const QString &method, const QVariantList &args = {})
    {
        QDBusMessage m = QDBusMessage::createMethodCall(n.service, n.path, interface, method);
        m.setArguments(args);
        QDBusPendingCall pending = bus.asyncCall(m, 10000);
        (void)QTest::qWaitFor([&pending] { return pending.isFinished(); }, 12000);
        return pending.reply();
    }

    QString name(const Node &n)
    {
        const QDBusMessage r = call(n, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                    {kAccessible, QStringLiteral("Name")});
        if (r.arguments().isEmpty())
            return QStringLiteral("<no answer: %1>").arg(r.errorMessage());
        return r.arguments().first().value<QDBusVariant>().variant().toString();
    }

    QString role(const Node &n)
    {
        const QDBusMessage r = call(n, kAccessible, QStringLiteral("GetRoleName"));
        return r.arguments().value(0).toString();
    }

    QList<Node> children(const Node &n)
    {
        QList<Node> out;
        const QDBusMessage r = call(n, kAccessible, QStringLiteral("GetChildren"));
        if (r.arguments().isEmpty())
            return out;
        const QDBusArgument a = r.arguments().first().value<QDBusArgument>();
        a.beginArray();
        while (!a.atEnd()) {
            Node c;
            QDBusObjectPath p;
            a.beginStructure();
            a >> c.service >> p;
            a.endStructure();
            c.path = p.path();
            out << c;
        }
        a.endArray();
        return out;
    }

    // The names of the nodes this one is labelled by.
    QStringList labelledBy(const Node &n)
    {
        QStringList out;
        const QDBusMessage r = call(n, kAccessible, QStringLiteral("GetRelationSet"));
        if (r.arguments().isEmpty())
            return out;
        const QDBusArgument a = r.arguments().first().value<QDBusArgument>();
        a.beginArray();
        while (!a.atEnd()) {
            uint type = 0;
            QList<Node> targets;
            a.beginStructure();
            a >> type;
            a.beginArray();
            while (!a.atEnd()) {
                Node t;
                QDBusObjectPath p;
                a.beginStructure();
                a >> t.service >> p;
                a.endStructure();
                t.path = p.path();
                targets << t;
            }
            a.endArray();
            a.endStructure();
            if (type == kRelationLabelledBy)
                for (const Node &t : targets)
                    out << name(t);
        }
        a.endArray();
        return out;
    }

    // Every node reached from n by GetChildren, n included; the cells of
    // tables and the entries of lists are left out (read through their owner).
    QList<Node> tree(const Node &n, int depth = 0)
    {
        QList<Node> out{n};
        const QString r = role(n);
        if (depth > 30 || r == QLatin1String("table") || r == QLatin1String("list") || r == QLatin1String("tree table"))
            return out;
        for (const Node &c : children(n))
            out += tree(c, depth + 1);
        return out;
    }

    QDBusConnection bus{QStringLiteral("none")};
};

QString pathOf(QWidget *w)
{
    return QStringLiteral("/org/a11y/atspi/accessible/")
           + QString::number(QAccessible::uniqueId(QAccessible::queryAccessibleInterface(w)));
}

void showWindow(QWidget *w)
{
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
}

} // namespace

class TestAtSpi : public QObject
{
    Q_OBJECT
    Client client;
    QSpiAccessibleBridge *bridge = nullptr;
    QString app; // the bridge's name on the accessibility bus
    QString skipReason;

    // The node of a widget, found by walking from its window's node.
    bool reach(QWidget *w, Node *node)
    {
        const Node window{app, pathOf(w->window())};
        for (const Node &n : client.tree(window))
            if (n.path == pathOf(w)) {
                *node = n;
                return true;
            }
        return false;
    }

private slots:
    void initTestCase()
    {
        if (!client.connect(&skipReason))
            return;
        // Qt's AT-SPI bridge, as the desktop platform (xcb) starts it.
        bridge = dynamic_cast<QSpiAccessibleBridge *>(QGuiApplicationPrivate::platformIntegration()->accessibility());
        if (!bridge) {
            skipReason = QStringLiteral("the platform %1 has no AT-SPI bridge (it comes with xcb, under an X server)")
                             .arg(QGuiApplication::platformName());
            return;
        }
        if (!QTest::qWaitFor([this] { return bridge->dBusConnection().isConnected(); }, 10000)) {
            skipReason = QStringLiteral("Qt's AT-SPI bridge did not reach the accessibility bus");
            return;
        }
        app = bridge->dBusConnection().baseService();
        // The application's root answers, named by the program.
        const QString rootName = client.name({app, QStringLiteral("/org/a11y/atspi/accessible/root")});
        if (rootName.startsWith(QLatin1String("<no answer"))) {
            skipReason = QStringLiteral("the bridge does not answer: ") + rootName;
            app.clear();
        }
    }

    void init()
    {
        if (app.isEmpty())
            QSKIP(qPrintable(QStringLiteral("AT-SPI not available here: ") + skipReason));
    }

    // The bus scan's summary, status and frame counter are read by their text.
    void busScanTexts()
    {
        TempProject p;
        MessageLog log;
        TFSetVar w(p.ws, nullptr);
        showWindow(&w);
        QTest::mouseClick(w.BtnBusScan, Qt::LeftButton);
        TFBusScan *d = w.FBusScan;
        QTRY_VERIFY(d->isVisible());
        d->chooseCaptureFile = [](QWidget *) { return QStringLiteral(GW_TESTDATA_DIR "/capture/bus.log"); };
        QTest::mouseClick(d->BtnOpenCapture, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!d->reading(), 20000);
        QVERIFY(!d->L_Summary->text().isEmpty());
        for (QLabel *l : {d->L_Summary, d->L_Status, d->L_Frames}) {
            if (l->text().isEmpty())
                continue;
            Node n;
            QVERIFY2(reach(l, &n), qPrintable(l->objectName() + " not in the tree"));
            QCOMPARE(client.name(n), l->text());
        }
        // The two "Stop" buttons are told apart.
        Node stopRead, stopScan;
        QVERIFY(reach(d->BtnStopRead, &stopRead));
        QVERIFY(reach(d->BtnStop, &stopScan));
        QVERIFY(client.name(stopRead) != client.name(stopScan));
        QVERIFY(client.name(stopRead).startsWith(QLatin1String("Stop")));
    }

    // Every drop-down list announces its current choice, and its label
    // comes by the labelled-by relation.
    void listsAnnounceTheChoice_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("label");
        QTest::newRow("J1939 baud rate") << "pargen" << "ComboBox2" << "Baud rate";
        QTest::newRow("PROFIBUS baud rate") << "pargen" << "CB_Pro_Baud" << "Baud rate";
        QTest::newRow("bus scan plugin") << "busscan" << "CB_Plugin" << "Plugin";
        QTest::newRow("bus scan interface") << "busscan" << "CB_Interface" << "Interface";
        QTest::newRow("bus scan bit rate") << "busscan" << "CB_BitRate" << "Bit rate";
        QTest::newRow("COM port") << "update" << "CB_Com" << "3 - Select the  COM port and press the connect button";
    }
    void listsAnnounceTheChoice()
    {
        QFETCH(QString, window);
        QFETCH(QString, list);
        QFETCH(QString, label);
        QTemporaryDir exe;
        MessageLog log;
        TFMarvoldeFirmWare main(exe.path());
        QWidget *win = window == QLatin1String("pargen")    ? static_cast<QWidget *>(main.Fpargen)
                       : window == QLatin1String("busscan") ? static_cast<QWidget *>(main.FSetVar->FBusScan)
                                                            : static_cast<QWidget *>(main.FBootSer);
        showWindow(win);
        auto *combo = win->findChild<QComboBox *>(list);
        QVERIFY(combo);
        if (combo->isEditable() && combo->currentText().isEmpty())
            combo->setEditText(QStringLiteral("can7"));
        const QString choice = combo->currentText();
        Node n;
        QVERIFY2(reach(combo, &n), "not in the tree");
        QCOMPARE(client.role(n), QStringLiteral("combo box"));
        if (choice.isEmpty()) {
            // Nothing to choose from: the label is the name.
            QCOMPARE(client.name(n), label);
            return;
        }
        QCOMPARE(client.name(n), choice);
        QVERIFY2(client.labelledBy(n).contains(label), qPrintable(client.labelledBy(n).join('|')));
        // Another choice is what it announces next.
        if (!combo->isEditable() && combo->count() > 1 && combo->isEnabled()) {
            combo->setCurrentIndex((combo->currentIndex() + 1) % combo->count());
            QCOMPARE(client.name(n), combo->currentText());
        }
    }

    // The Monitor's and Simulate Engine's lines of text are read by their
    // text, and every Tab stop announces itself.
    void busWindowsAnnounceEverything_data()
    {
        QTest::addColumn<QString>("window");
        QTest::newRow("monitor") << "monitor";
        QTest::newRow("simulate engine") << "simulate";
    }
    void busWindowsAnnounceEverything()
    {
        QFETCH(QString, window);
        TempProject p;
        MessageLog log;
        std::unique_ptr<QDialog> owner;
        QList<QLabel *> texts;
        if (window == QLatin1String("monitor")) {
            auto *m = new TFMonitor(p.ws);
            owner.reset(m);
            showWindow(m);
            m->L_Status->setText(QStringLiteral("Playing the capture ..."));
            m->L_Time->setText(QStringLiteral("1.000 s of 5.000 s"));
            texts = {m->L_Status, m->L_Time};
        } else {
            auto *d = new TFSimulate(p.ws);
            owner.reset(d);
            d->openFromProject();
            QVERIFY(QTest::qWaitForWindowExposed(d));
            d->L_Status->setText(QStringLiteral("Sending on virtualcan/can0."));
            texts = {d->L_Status, d->L_Load, d->L_Frames};
        }
        for (QLabel *l : texts) {
            Node n;
            QVERIFY2(reach(l, &n), qPrintable(l->objectName() + " not in the tree"));
            QCOMPARE(client.name(n), l->text());
        }
        // Each Tab stop has a name or a text to say.
        QStringList silent;
        int stops = 0;
        QMap<QString, Node> nodes;
        for (const Node &n : client.tree({app, pathOf(owner.get())}))
            nodes.insert(n.path, n);
        for (QWidget *w : owner->findChildren<QWidget *>()) {
            if (!(w->focusPolicy() & Qt::TabFocus) || w->focusProxy() || !w->isVisibleTo(owner.get()))
                continue;
            ++stops;
            if (!nodes.contains(pathOf(w))) {
                silent << w->objectName() + QStringLiteral(" (not in the tree)");
                continue;
            }
            const Node n = nodes.value(pathOf(w));
            if (client.name(n).trimmed().isEmpty())
                silent << QStringLiteral("%1 %2 (%3)").arg(QString::fromLatin1(w->metaObject()->className()),
                                                           w->objectName(), client.role(n));
        }
        QVERIFY(stops > 10);
        QVERIFY2(silent.isEmpty(), qPrintable(silent.join(QStringLiteral(", "))));
    }
};

QTEST_MAIN(TestAtSpi)
#include "tst_atspi.moc"
