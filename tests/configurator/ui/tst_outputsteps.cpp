// Steps 6 "GSD File" and 7 "Update Device" and the data map, driven in the
// main window as a user would.
#include "ConfigImage.h"
#include "Messages.h"
#include "OutputsFixture.h"
#include "ProjectSize.h"
#include "UDataMap.h"
#include "UMarvoldeFirmWare.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QThread>
#include <QTimer>
#include <functional>

using namespace OutputsFixture;

namespace {

// Runs the action while a timer deals with every modal window that opens:
// the handler acts on it (default: reject). Returns the windows' names.
QStringList modalsDuring(const std::function<void()> &action,
                         const std::function<void(QWidget *)> &handler = {})
{
    QStringList seen;
    QTimer watch;
    watch.setInterval(20);
    // Act only from inside the window's own event loop: a window closed while
    // it is still being shown would leave its exec() waiting for ever.
    const int outerLoops = QThread::currentThread()->loopLevel();
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget *w = QApplication::activeModalWidget();
        if (!w || !w->isVisible() || QThread::currentThread()->loopLevel() <= outerLoops)
            return;
        // A handler that could not close its window must not hang the test.
        if (!seen.isEmpty() && seen.size() > 50 && seen.last() == w->objectName()) {
            if (auto *d = qobject_cast<QDialog *>(w))
                d->reject();
            return;
        }
        seen << w->objectName();
        if (handler)
            handler(w);
        else if (auto *d = qobject_cast<QDialog *>(w))
            d->reject();
    });
    watch.start();
    action();
    watch.stop();
    return seen;
}

// Types a name into the save dialog's file name box, as a user would, and confirms.
void typeFileName(QFileDialog *dlg, const QString &name)
{
    auto *edit = dlg->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    QVERIFY(edit);
    edit->setText(name);
    static_cast<QDialog *>(dlg)->accept();
}

struct Shown {
    QList<QPair<Messages::Kind, QString>> boxes;
    bool answer = true; // to questions
    Shown()
    {
        Messages::setHandler([this](Messages::Kind k, const QString &t) {
            boxes.append({k, t});
            return answer;
        });
    }
    ~Shown() { Messages::setHandler(nullptr); }
    QString errors() const
    {
        QStringList l;
        for (const auto &b : boxes)
            if (b.first == Messages::Kind::Error)
                l << b.second;
        return l.join(QLatin1Char('|'));
    }
};

XmlElement rx(int i) { return plainReceive(i); }
XmlElement tx(int i) { return plainSend(i); }

// A main window on a fresh workspace whose current project is p.
struct Window {
    QTemporaryDir exe;
    std::unique_ptr<TFMarvoldeFirmWare> w;
    explicit Window(const Project &p)
    {
        w = std::make_unique<TFMarvoldeFirmWare>(exe.path());
        w->ws.useProjectDir(p.dir);
        w->show();
    }
};

void makeTooBig(const Project &p)
{
    p.parGen(false, true);
    p.receive(repeat(31, rx));
    p.send(repeat(9, tx));
}

} // namespace

class TestOutputSteps : public QObject
{
    Q_OBJECT
private slots:
    void gsdStepWritesChosenFile();
    void gsdStepStops_data();
    void gsdStepStops();
    void updateStepWritesImageAndOpensDialog();
    void updateStepStops_data();
    void updateStepStops();
    void updateStepWithoutProject();
    void dataMapWindow();
};

void TestOutputSteps::gsdStepWritesChosenFile()
{
    Project p;
    p.copyGoldenProject();
    Window win(p);
    Shown shown;
    QString startDir, title, suggested;
    auto save = [&](const QString &name) {
        return [&startDir, &title, &suggested, name](QWidget *m) {
            auto *dlg = qobject_cast<QFileDialog *>(m);
            QVERIFY(dlg);
            startDir = QDir::toNativeSeparators(dlg->directory().absolutePath());
            title = dlg->windowTitle();
            suggested = dlg->selectedFiles().value(0);
            typeFileName(dlg, name);
        };
    };
    QStringList seen = modalsDuring([&] { win.w->btn_Gsd->click(); }, save(QStringLiteral("typed")));
    QCOMPARE(seen, QStringList{"SaveGSD"});
    QCOMPARE(startDir, QDir::toNativeSeparators(QFileInfo(p.dir).absoluteFilePath()));
    // Titled, and the project's name offered as the file's.
    QCOMPARE(title, QStringLiteral("Save GSD File"));
    QCOMPARE(QFileInfo(suggested).fileName(), QDir(p.dir).dirName() + QStringLiteral(".gsd"));
    QCOMPARE(shown.boxes.size(), 0);
    const QByteArray golden = readAll(goldenDir() + QStringLiteral("/project.gsd"));
    QCOMPARE(readAll(p.path(QStringLiteral("typed.gsd"))), golden); // ".gsd" added

    // An existing file is replaced only after a question; a typed extension
    // is kept. "No" leaves the file as it was.
    p.write(QStringLiteral("mine.txt"), QByteArray("old"));
    shown.answer = false;
    seen = modalsDuring([&] { win.w->btn_Gsd->click(); }, save(QStringLiteral("mine.txt")));
    QCOMPARE(seen, QStringList{"SaveGSD"});
    QCOMPARE(shown.boxes.size(), 1);
    QCOMPARE(shown.boxes[0].first, Messages::Kind::Question);
    QCOMPARE(shown.boxes[0].second, QStringLiteral("mine.txt already exists.\nDo you want to replace it?"));
    QCOMPARE(readAll(p.path(QStringLiteral("mine.txt"))), QByteArray("old"));
    shown.answer = true;
    shown.boxes.clear();
    seen = modalsDuring([&] { win.w->btn_Gsd->click(); }, save(QStringLiteral("mine.txt")));
    QCOMPARE(seen, QStringList{"SaveGSD"});
    QCOMPARE(shown.boxes.size(), 1);
    QCOMPARE(shown.boxes[0].first, Messages::Kind::Question);
    QCOMPARE(readAll(p.path(QStringLiteral("mine.txt"))), golden);
    shown.boxes.clear();

    // Cancel writes nothing.
    const QStringList before = QDir(p.dir).entryList(QDir::Files);
    seen = modalsDuring([&] { win.w->btn_Gsd->click(); });
    QCOMPARE(seen, QStringList{"SaveGSD"});
    QCOMPARE(QDir(p.dir).entryList(QDir::Files), before);
}

void TestOutputSteps::gsdStepStops_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("message"); // exact, or a part when it ends in "*"
    QTest::addColumn<bool>("dialog");
    QTest::newRow("size check fails: no dialog") << 0 << ProjectSizeText::tooManyBytes() << false;
    QTest::newRow("module of 0 bytes") << 1 << "Error!! The receive frame in row 1 (\"DM1\")*" << true;
    QTest::newRow("unreadable document") << 2 << "Receive_Frame.xml: *" << false;
}

void TestOutputSteps::gsdStepStops()
{
    QFETCH(int, fault);
    QFETCH(QString, message);
    QFETCH(bool, dialog);
    Project p;
    if (fault == 0)
        makeTooBig(p);
    if (fault == 1) {
        p.parGen(true, false);
        p.receive({receiveRow("0", "65226", "", "Y", "1", "0", "N", "N", "", "DM1")});
    }
    if (fault == 2) {
        p.parGen(false, true);
        p.send(repeat(1, tx));
        p.write(QStringLiteral("Receive_Frame.xml"), QByteArray("<Receive_Frames><row></Receive_Frames>"));
    }
    Window win(p);
    Shown shown;
    const QStringList before = QDir(p.dir).entryList(QDir::Files);
    const QStringList seen = modalsDuring([&] { win.w->btn_Gsd->click(); }, [](QWidget *m) {
        auto *dlg = qobject_cast<QFileDialog *>(m);
        QVERIFY(dlg);
        typeFileName(dlg, QStringLiteral("out.gsd"));
    });
    QCOMPARE(seen, dialog ? QStringList{"SaveGSD"} : QStringList());
    QCOMPARE(shown.boxes.size(), 1);
    if (message.endsWith(QLatin1Char('*')))
        QVERIFY2(shown.errors().contains(message.chopped(1)), qPrintable(shown.errors()));
    else
        QCOMPARE(shown.errors(), message);
    QCOMPARE(QDir(p.dir).entryList(QDir::Files), before);
}

void TestOutputSteps::updateStepWritesImageAndOpensDialog()
{
    Project p;
    p.copyGoldenProject();
    p.write(QStringLiteral("bin/bank.bin"), QByteArray(300, 'x'));
    Window win(p);
    Shown shown;
    QByteArray bankWhenShown;
    const QStringList seen = modalsDuring([&] { win.w->CreateBin->click(); }, [&](QWidget *m) {
        bankWhenShown = readAll(p.path(QStringLiteral("bin/bank.bin")));
        qobject_cast<QDialog *>(m)->reject();
    });
    QCOMPARE(seen, QStringList{"FBootSer"});
    QCOMPARE(shown.boxes.size(), 0);
    // Written before the update dialog opens.
    QCOMPARE(bankWhenShown, readAll(goldenDir() + QStringLiteral("/bank.bin")));
    QCOMPARE(win.w->ImageBuffer, bankWhenShown);
}

void TestOutputSteps::updateStepStops_data()
{
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("message");
    QTest::newRow("size check fails") << 0 << ProjectSizeText::tooManyBytes();
    QTest::newRow("build fails") << 1 << "'abc' is not a valid integer value";
    QTest::newRow("no bin folder") << 2 << "bank.bin*";
    QTest::newRow("unreadable document") << 3 << "TimerDef.xml: *";
}

void TestOutputSteps::updateStepStops()
{
    QFETCH(int, fault);
    QFETCH(QString, message);
    Project p(fault != 2);
    if (fault == 0)
        makeTooBig(p);
    if (fault == 1)
        p.send({sendRow("3", "0", "abc", "1")});
    if (fault == 3)
        p.write(QStringLiteral("TimerDef.xml"), QByteArray("<Timers><Timer>1</Timers>"));
    const QByteArray earlier("earlier bank");
    if (fault != 2)
        p.write(QStringLiteral("bin/bank.bin"), earlier);
    Window win(p);
    Shown shown;
    const QStringList seen = modalsDuring([&] { win.w->CreateBin->click(); });
    QCOMPARE(seen, QStringList());
    QCOMPARE(shown.boxes.size(), 1);
    if (message.endsWith(QLatin1Char('*')))
        QVERIFY2(shown.errors().contains(message.chopped(1)), qPrintable(shown.errors()));
    else
        QCOMPARE(shown.errors(), message);
    if (fault == 2)
        QVERIFY(!QFileInfo::exists(p.path(QStringLiteral("bin"))));
    else
        QCOMPARE(readAll(p.path(QStringLiteral("bin/bank.bin"))), earlier);
}

void TestOutputSteps::updateStepWithoutProject()
{
    Project p;
    Window win(p);
    win.w->ws.ProjectDir.clear();
    win.w->ws.SetDocumentPaths();
    Shown shown;
    QCOMPARE(modalsDuring([&] { win.w->CreateBin->click(); }), QStringList());
    QCOMPARE(shown.boxes.size(), 1);
    QCOMPARE(shown.boxes.first().first, Messages::Kind::Information);
    QCOMPARE(shown.boxes.first().second, QStringLiteral("Project not valid"));
    QString error;
    QVERIFY(!WriteConfigurationFile(win.w->ws, QByteArray(16, '\0'), &error));
}

void TestOutputSteps::dataMapWindow()
{
    Project p;
    p.copyGoldenProject();
    Window win(p);
    Shown shown;
    QStringList cells;
    QString summary;
    const QStringList seen = modalsDuring([&] { win.w->btn_Map->click(); }, [&](QWidget *m) {
        auto *map = qobject_cast<TFDataMap *>(m);
        QVERIFY(map);
        QCOMPARE(map->GridMap->rowCount(), 7);
        for (int c = 0; c < map->GridMap->columnCount(); ++c)
            cells << map->GridMap->item(1, c)->text();
        summary = map->LSummary->text();
        map->bitbtn1->click();
    });
    QCOMPARE(seen, QStringList{"FDataMap"});
    QCOMPARE(cells, QStringList({"Input", "8", "20", "Receive frame 2", "0", "0xFECA", "any", "2", "2", "DM1"}));
    QVERIFY2(summary.contains(QStringLiteral("Input data: 37 bytes")) && summary.contains(QStringLiteral("GSD modules: 7")),
             qPrintable(summary));
    QCOMPARE(shown.boxes.size(), 0);

    // The window reads the documents afresh; an unreadable one is reported
    // and the window stays closed.
    p.write(QStringLiteral("pargen.xml"), QByteArray("<Par_Gen>"));
    const QStringList none = modalsDuring([&] { win.w->btn_Map->click(); });
    QCOMPARE(none, QStringList());
    QVERIFY2(shown.errors().contains(QStringLiteral("pargen.xml")), qPrintable(shown.errors()));
}

QTEST_MAIN(TestOutputSteps)
#include "tst_outputsteps.moc"
