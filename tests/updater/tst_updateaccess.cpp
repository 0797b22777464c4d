// The updater's window as a screen reader reads it (QAccessible interfaces
// only) and where it opens: the status lines with their captions and texts,
// told of each change while an update runs.
#include "AccessEvents.h"
#include "AccessTree.h"
#include "UpdaterMessages.h"
#include "WindowFixture.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

namespace {

// Smaller files; every window with its sequence held back.
struct Fixture : WindowFixture {
    Fixture() : WindowFixture(700, 300) {}
    std::unique_ptr<TFUpdate> window(const QStringList &params)
    {
        return WindowFixture::window(params, Sequence::Held);
    }
};

struct Line {
    const char *caption;
    QLabel *TFUpdate::*label;
};
const Line kLines[] = {{"INIT :", &TFUpdate::LInit}, {"FIRMWARE :", &TFUpdate::LFirm}, {"PROJECT :", &TFUpdate::LProj}};

} // namespace

class TestUpdateAccess : public QObject
{
    Q_OBJECT
    bool events = false;

    // The window opened for the automatic sequence, and without parameters.
    void addModes()
    {
        QTest::addColumn<bool>("automatic");
        QTest::newRow("automatic sequence") << true;
        QTest::newRow("no parameters") << false;
    }

private slots:
    void initTestCase() { events = AccessEvents::switchOn(); }

    void centred_data() { addModes(); }
    // The window opens in the middle of the screen's free area.
    void centred()
    {
        QFETCH(bool, automatic);
        Fixture fx;
        auto w = fx.window(automatic ? fx.all() : QStringList());
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        const QPoint d = w->frameGeometry().center() - w->screen()->availableGeometry().center();
        QVERIFY2(qAbs(d.x()) <= 1 && qAbs(d.y()) <= 1, qPrintable(QStringLiteral("off by %1,%2").arg(d.x()).arg(d.y())));
        // A window moved by the user is centred again only when shown anew.
        w->move(0, 0);
        w->hide();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QVERIFY((w->frameGeometry().center() - w->screen()->availableGeometry().center()).manhattanLength() <= 2);
    }

    void window_data() { addModes(); }
    // The window is read by its caption, as a window.
    void window()
    {
        QFETCH(bool, automatic);
        Fixture fx;
        auto w = fx.window(automatic ? fx.all() : QStringList());
        QAccessibleInterface *root = QAccessible::queryAccessibleInterface(w.get());
        QVERIFY(root);
        QCOMPARE(root->role(), QAccessible::Dialog);
        QCOMPARE(root->text(QAccessible::Name), QStringLiteral("DI40926 Serial Update"));
        if (!automatic)
            return;
        QAccessibleInterface *bar = AccessTree::find(w->GPB);
        QVERIFY2(bar, "the progress bar is not in the window's tree");
        QCOMPARE(bar->role(), QAccessible::ProgressBar);
        QVERIFY(!AccessTree::name(bar).isEmpty());
    }

    void statusLines_data()
    {
        QTest::addColumn<int>("init");
        QTest::addColumn<int>("firm");
        QTest::addColumn<int>("proj");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("start") << 0 << 1 << 1 << QStringList{"Waiting...", "Waiting...", "Waiting..."};
        QTest::newRow("writing") << 1 << 3 << 1 << QStringList{"OK", "Write in Progress...", "Waiting..."};
        QTest::newRow("reading") << 1 << 2 << 4 << QStringList{"OK", "OK", "Read in Progress..."};
        QTest::newRow("no device") << 2 << 1 << 0 << QStringList{"Device Not Found", "Waiting...", "Not Used"};
        QTest::newRow("errors") << 1 << 5 << 6 << QStringList{"OK", "Error", "Error After Read"};
        QTest::newRow("files missing") << 1 << 7 << 7
                                       << QStringList{"OK", "File Firmware not found", "File Project not found"};
    }
    // Each status line is read as its caption, labelled by it, with the text
    // ShowStatus set as its description; a screen reader is told of each
    // line that changed, and only of those.
    void statusLines()
    {
        QFETCH(int, init);
        QFETCH(int, firm);
        QFETCH(int, proj);
        QFETCH(QStringList, texts);
        Fixture fx;
        auto w = fx.window(fx.all());
        w->ShowStatus(0, 1, 1);
        AccessEvents::seen().clear();
        w->ShowStatus(init, firm, proj);
        const QStringList before{"Waiting...", "Waiting...", "Waiting..."};
        for (int n = 0; n < 3; ++n) {
            QLabel *label = w.get()->*kLines[n].label;
            const QString caption = QString::fromLatin1(kLines[n].caption);
            QAccessibleInterface *i = AccessTree::find(label);
            QVERIFY2(i, kLines[n].caption);
            QCOMPARE(i->role(), QAccessible::StaticText);
            QCOMPARE(i->text(QAccessible::Name), caption);
            QCOMPARE(AccessTree::labelledBy(i), QStringList{caption});
            QCOMPARE(i->text(QAccessible::Description), texts[n]);
            QCOMPARE(label->text(), texts[n]);
            if (!events)
                continue;
            const auto told = AccessEvents::about(label, QAccessible::DescriptionChanged);
            if (texts[n] == before[n]) {
                QVERIFY2(told.isEmpty(), kLines[n].caption);
            } else {
                QCOMPARE(told.size(), 1);
                QCOMPARE(told[0].description, texts[n]);
                QCOMPARE(told[0].name, caption);
            }
        }
        if (!events)
            QSKIP("accessibility events cannot be switched on here");
    }

    // A whole update as a screen reader follows it: each line announces the
    // steps it goes through, in order, ending in "OK".
    void followedUpdate()
    {
        if (!events)
            QSKIP("accessibility events cannot be switched on here");
        Fixture fx;
        auto w = fx.window(fx.all());
        AccessEvents::seen().clear();
        QSignalSpy ended(w.get(), &TFUpdate::sequenceEnded);
        w->T_Avvio_Auto->start();
        QVERIFY(ended.wait(20000));
        QStringList told[3];
        for (const auto &s : AccessEvents::seen())
            for (int n = 0; n < 3; ++n)
                if (s.type == QAccessible::DescriptionChanged && s.object == w.get()->*kLines[n].label)
                    told[n] << s.description;
        QCOMPARE(told[0], QStringList{"OK"});
        QCOMPARE(told[1], (QStringList{"Write in Progress...", "Read in Progress...", "OK"}));
        QCOMPARE(told[2], (QStringList{"Write in Progress...", "Read in Progress...", "OK"}));
    }
};

QTEST_MAIN(TestUpdateAccess)
#include "tst_updateaccess.moc"
