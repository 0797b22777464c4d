/*
 * Drives the window that turns a DBC file or a bus capture into a project, from the main window's
 * button through to the files on disk and the replay in the Monitor. Each test starts from a fresh
 * main window over its own temporary directory and reaches the window through openWindow. Input
 * sent through Actions is counted, so the two end-to-end tests can hold the route to a fixed
 * number of user actions, while MessageRecorder shows whether a message appeared on the way. The
 * steps build on each other: a file has to be read before a name is accepted, and a project has to
 * exist before its outputs can be made.
 */
#include "AccessTree.h"
#include "DbcMessageModel.h"
#include "GsdFile.h"
#include "ProjectDocuments.h"
#include "ScanTableModel.h"
#include "TestSupport.h"
#include "UBusScan.h"
#include "UDbcImport.h"
#include "UExportPlc.h"
#include "UMarvoldeFirmWare.h"
#include "UMonitor.h"
#include "UNewFromFile.h"
#include "USetVar.h"
#include "Unewp.h"

#include <QAccessible>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// GW_TESTDATA_DIR has to be a string literal, because it is joined to the path by the
// preprocessor's rule for adjacent literals. kDbc and kCapture are the inputs for a new project;
// kReplay is given only to the Monitor.
const QString kDbc = QStringLiteral(GW_TESTDATA_DIR "/dbcimport/import.dbc");
const QString kCapture = QStringLiteral(GW_TESTDATA_DIR "/capture/bus.log");
const QString kReplay = QStringLiteral(GW_TESTDATA_DIR "/monitor/bus.log");

// What the user does, one count per click, key or typed text. Keys and text
// go to the widget that has the focus, so the count holds only for a route
// the keyboard really takes.
struct Actions {
    // Calls made straight on a widget, such as setText or QTest::keyClick, bypass this count.
    // Tests with a limit must therefore send every user step through this struct.
    int count = 0;
    // One entry per counted action, printed when a limit is exceeded so that the extra step can be
    // found.
    QStringList log;
    // The entry is made before the event is sent. A click that opens a modal dialog returns only
    // after the dialog has closed, and actions inside it are then logged after the click that
    // caused them.
    void click(QWidget *w)
    {
        ++count;
        log << QStringLiteral("click ") + w->objectName();
        QTest::mouseClick(w, Qt::LeftButton);
    }
    // The whole text is one action, however many characters it has.
    void type(QWidget *window, const char *expectedFocus, const QString &text)
    {
        QWidget *f = focused(window, expectedFocus);
        ++count;
        log << QStringLiteral("type into ") + f->objectName();
        QTest::keyClicks(f, text);
    }
    // The key is logged in hexadecimal: Space appears as "key 20", Return as "key 1000004".
    void key(QWidget *window, const char *expectedFocus, int key)
    {
        QWidget *f = focused(window, expectedFocus);
        ++count;
        log << QStringLiteral("key %1 on %2").arg(key, 0, 16).arg(f->objectName());
        QTest::keyClick(f, Qt::Key(key));
    }
    // A mismatch only warns. The input still goes to the widget that has the focus, or to the
    // window if none has, so a broken keyboard route fails in the checks that follow, with this
    // warning in the output to explain it.
    static QWidget *focused(QWidget *window, const char *expected)
    {
        QWidget *f = window->focusWidget();
        if (!f || f->objectName() != QLatin1String(expected))
            qWarning("focus on %s, not %s", f ? qPrintable(f->objectName()) : "nothing", expected);
        return f ? f : window;
    }
};

// The name a screen reader gets, walking from the window as it does.
QString accessibleName(QWidget *w)
{
    QAccessibleInterface *a = w->isWindow() ? QAccessible::queryAccessibleInterface(w) : AccessTree::find(w);
    return AccessTree::name(a);
}

} // namespace

class TestNewFromFileUi : public QObject
{
    Q_OBJECT
private slots:
    void fromDbcInTwelveActions();
    void fromCaptureToCheckedProject();
    // Qt Test pairs this slot by its _data suffix with the one below and runs that one once for
    // each row added here.
    void documentsAsTheEditorWrites_data();
    void documentsAsTheEditorWrites();
    void takenNameRefusedAsNewProject();
    void notAFileItReads();
    void tabOrderAndNames();
    void closingWhileReading();
};

// Opens the window from the main window's button: the first action.
static TFNewFromFile *openWindow(TFMarvoldeFirmWare &w, Actions &a)
{
    // Failure is reported as null, since QVERIFY expands to a plain return and cannot be used in a
    // function that returns a value. Callers check the pointer themselves.
    w.show();
    if (!QTest::qWaitForWindowExposed(&w))
        return nullptr;
    a.click(w.btn_NewFromFile);
    TFNewFromFile *d = w.FNewFromFile;
    if (!d || !QTest::qWaitForWindowExposed(d))
        return nullptr;
    // Made active explicitly, so that the keyboard focus does not depend on a window manager.
    QApplication::setActiveWindow(d);
    return d;
}

// Reads the file typed into the window and waits for the list.
static bool readTyped(TFNewFromFile *d, Actions &a, const QString &file)
{
    // The spy exists before the first key is sent, so a signal emitted while Return is still being
    // handled is caught too. That is why the result tests isEmpty() before it waits: wait() alone
    // would look for a second signal.
    QSignalSpy read(d, &TFNewFromFile::fileRead);
    a.type(d, "E_File", file);
    a.key(d, "E_File", Qt::Key_Return);
    // False means either that no signal came within ten seconds or that the signal carried false.
    // The typing and the Return cost the caller two actions.
    return (!read.isEmpty() || read.wait(10000)) && read.first().first().toBool();
}

// The twelve are: open the window; type the file, Return; type the name, Return; Space for the GSD
// file; click the PLC export, click Save, Return in the file dialog; click the capture field, type
// the path, Return.
void TestNewFromFileUi::fromDbcInTwelveActions()
{
    // Declared before the main window so that it is destroyed after it: the directory is removed
    // only when nothing in the window uses it any more.
    QTemporaryDir exe;
    MessageRecorder messages;
    TFMarvoldeFirmWare w(exe.path());
    Actions a;
    TFNewFromFile *d = openWindow(w, a);
    QVERIFY(d);
    QCOMPARE(d->windowTitle(), QStringLiteral("New Project from File"));
    QVERIFY(readTyped(d, a, kDbc));
    QVERIFY(d->isDbc());
    // The messages that become receive rows are ticked: EEC1, ET1, DM1 and
    // TSC1; not CCVS (from 254) nor the 11-bit frame.
    QCOMPARE(d->listedCount(), 6);
    QCOMPARE(d->tickedCount(), 4);
    // The name is proposed from the file's base name, import.dbc giving "import". The typing below
    // must replace it, not add to it, and must find the focus already in the field, or the route
    // would need another action.
    QCOMPARE(d->E_Name->text(), QStringLiteral("import"));
    a.type(d, "E_Name", QStringLiteral("Engine A"));
    a.key(d, "E_Name", Qt::Key_Return);
    QVERIFY2(messages.shown.isEmpty(), qPrintable(messages.texts().join(QLatin1Char('\n'))));
    const QString project = exe.path() + QStringLiteral("/PROJECTS/Engine A");
    QCOMPARE(QDir::fromNativeSeparators(w.ws.ProjectDir), project);
    QVERIFY(w.windowTitle().endsWith(QStringLiteral(":Engine A")));
    QCOMPARE(d->L_Check->text(), QStringLiteral("The project fits the gateway: 4 receive rows, 44 input bytes."));
    QVERIFY(QFileInfo(project + QStringLiteral("/Receive_Frame.xml")).isFile());
    // The project keeps a byte-for-byte copy of the DBC file it came from.
    QCOMPARE(readAll(project + QStringLiteral("/dbc/import.dbc")), readAll(kDbc));

    // GSD file: written beside the documents, what the project's documents make.
    a.key(d, "BtnGsd", Qt::Key_Space);
    // The expected bytes are built here from the same workspace, so the comparison covers what the
    // button wrote to disk and no stored sample has to be kept up to date.
    QByteArray gsd;
    QString error;
    ProjectDocuments docs(w.ws);
    QVERIFY2(BuildGsdFile(docs, &gsd, &error), qPrintable(error));
    QCOMPARE(readAll(project + QStringLiteral("/Engine A.gsd")), gsd);
    QVERIFY(d->L_Output->text().contains(QStringLiteral("Engine A.gsd")));

    // SCL through the export window, saved where it suggests.
    a.click(d->BtnPlc);
    TFExportPlc *x = d->exportWindow();
    QVERIFY(x && QTest::qWaitForWindowExposed(x));
    QCOMPARE(x->format(), Plc::Format::Scl);
    // Without this flag the test could not tell a dialog answered with Return from one that never
    // opened.
    bool dialogSeen = false;
    // Registered before the click on Save, because that click does not return while a modal dialog
    // is open.
    onModal([&](QWidget *m) {
        auto *fd = qobject_cast<QFileDialog *>(m);
        if (!fd)
            return;
        dialogSeen = true;
        // "fileNameEdit" is the object name of the name field in Qt's own file dialog. Return
        // accepts the proposed name unchanged.
        a.key(fd, "fileNameEdit", Qt::Key_Return);
    });
    a.click(x->btn_Save);
    QVERIFY(dialogSeen);
    // The space in the project name becomes an underscore here, while the GSD file above keeps it.
    const QString scl = project + QStringLiteral("/plc/Engine_A.scl");
    QCOMPARE(readAll(scl), x->text());
    QVERIFY(x->text().contains("Engine_A"));

    // The Monitor on a capture, with the export still open beside.
    a.click(d->E_Capture);
    a.type(d, "E_Capture", kReplay);
    a.key(d, "E_Capture", Qt::Key_Return);
    TFMonitor *m = d->monitorWindow();
    QVERIFY(m && QTest::qWaitForWindowExposed(m));
    QTRY_VERIFY_WITH_TIMEOUT(m->replayAtEnd(), 20000);
    // Refreshed after the replay's end, so that the figures checked next include its last frames.
    m->refresh();
    QVERIFY(m->shown().frames > 0);
    QVERIFY(!m->shown().signalList.isEmpty());

    // The first check prints the actions when there are too many; the second also fails when there
    // are fewer, so a shorter route has to be recorded here on purpose.
    QVERIFY2(a.count <= 12, qPrintable(a.log.join(QLatin1Char('\n'))));
    QCOMPARE(a.count, 12);
    QVERIFY2(messages.shown.isEmpty(), qPrintable(messages.texts().join(QLatin1Char('\n'))));
    m->close();
    x->close();
    d->close();
}

// Seven actions: open, type the file, Return, type the name, Return, Space for the GSD file, and
// one click for the Monitor. The DBC route needs three to start the replay, since it has no
// capture to propose.
void TestNewFromFileUi::fromCaptureToCheckedProject()
{
    QTemporaryDir exe;
    MessageRecorder messages;
    TFMarvoldeFirmWare w(exe.path());
    Actions a;
    TFNewFromFile *d = openWindow(w, a);
    QVERIFY(d);
    QVERIFY(readTyped(d, a, kCapture));
    QVERIFY(!d->isDbc());
    // The broadcast groups that came whole from 0 to 239: EEC1 twice, DM1
    // twice, ET1; not the commands, requests, transport traffic, nor the
    // group that never came complete.
    QCOMPARE(d->listedCount(), 10);
    QCOMPARE(d->tickedCount(), 5);
    QVERIFY(d->L_Summary->text().contains(QStringLiteral("bus.log")));
    a.type(d, "E_Name", QStringLiteral("From bus"));
    a.key(d, "E_Name", Qt::Key_Return);
    QVERIFY2(messages.shown.isEmpty(), qPrintable(messages.texts().join(QLatin1Char('\n'))));
    QCOMPARE(d->L_Check->text(), QStringLiteral("The project fits the gateway: 5 receive rows, 52 input bytes."));
    a.key(d, "BtnGsd", Qt::Key_Space);
    const QString project = exe.path() + QStringLiteral("/PROJECTS/From bus");
    QVERIFY(QFileInfo(project + QStringLiteral("/From bus.gsd")).isFile());
    // The capture is the one to replay: one click.
    QCOMPARE(d->E_Capture->text(), QDir::toNativeSeparators(kCapture));
    a.click(d->BtnMonitor);
    TFMonitor *m = d->monitorWindow();
    QVERIFY(m && QTest::qWaitForWindowExposed(m));
    QTRY_VERIFY_WITH_TIMEOUT(m->replayAtEnd(), 20000);
    QVERIFY2(a.count <= 7, qPrintable(a.log.join(QLatin1Char('\n'))));
    m->close();
    d->close();
}

void TestNewFromFileUi::documentsAsTheEditorWrites_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("DBC file") << kDbc;
    QTest::newRow("capture") << kCapture;
}

// The same groups through "New project" and "Receive Frames" (its DBC
// import or its bus scan) give the same bytes.
void TestNewFromFileUi::documentsAsTheEditorWrites()
{
    QFETCH(QString, file);
    QTemporaryDir exe;
    MessageRecorder messages;
    TFMarvoldeFirmWare w(exe.path());
    Actions a;
    TFNewFromFile *d = openWindow(w, a);
    QVERIFY(d);
    QVERIFY(readTyped(d, a, file));
    // One tick changed, so what is compared is the user's choice, not the default.
    QAbstractItemModel *list = d->LV_Groups->model();
    // The lambda yields -1 when no row is ticked, which the next check turns into a failure before
    // the index is used.
    const int firstTicked = [&] {
        for (int r = 0; r < list->rowCount(); ++r)
            if (list->index(r, 0).data(Qt::CheckStateRole).toInt() == Qt::Checked)
                return r;
        return -1;
    }();
    QVERIFY(firstTicked >= 0);
    QVERIFY(list->setData(list->index(firstTicked, 0), Qt::Unchecked, Qt::CheckStateRole));
    // Collected after the change above. These row numbers are applied unchanged to the other
    // route's list, so the comparison holds only while both lists show the file in the same order.
    QVector<int> ticked;
    for (int r = 0; r < list->rowCount(); ++r)
        if (list->index(r, 0).data(Qt::CheckStateRole).toInt() == Qt::Checked)
            ticked << r;
    d->E_Name->setText(QStringLiteral("Quick"));
    QTest::keyClick(d->E_Name, Qt::Key_Return);
    QVERIFY(d->L_Check->text().startsWith(QStringLiteral("The project fits")));
    d->close();

    // The long way: "New project", then "Receive Frames" and its import.
    onModal([&](QWidget *m) {
        auto *np = qobject_cast<TFsaveproj *>(m);
        QVERIFY(np);
        QTest::keyClicks(np->Edit1, QStringLiteral("Long"));
        QTest::keyClick(np->Edit1, Qt::Key_Return);
    });
    QTest::mouseClick(w.New, Qt::LeftButton);
    // A QVERIFY inside the callback leaves only the callback, so the outcome is checked again out
    // here.
    QVERIFY(w.ws.ProjectDir.endsWith(QStringLiteral("Long")));
    // Carries the editor's result out of the callback. It stays false if a different dialog
    // appears, and the check after the click then fails.
    bool saved = false;
    onModal([&](QWidget *m) {
        auto *ed = qobject_cast<TFSetVar *>(m);
        if (!ed)
            return;
        if (file == kDbc) {
            TFDbcImport *imp = ed->FDbcImport;
            imp->open();
            imp->openFile(file);
            // This only sets ticks and clears none, so the result matches only if the import
            // starts with no other row ticked.
            for (int r : ticked)
                imp->messages->setData(imp->messages->index(r, 0), Qt::Checked, Qt::CheckStateRole);
            imp->BtnAddClick();
        } else {
            TFBusScan *scan = ed->FBusScan;
            scan->open();
            scan->openCapture(file);
            // The capture is read in the background; rows can be ticked only once they are all
            // there.
            QTRY_VERIFY_WITH_TIMEOUT(!scan->reading(), 10000);
            // The scan's table lists the groups in the order this window does.
            scan->model()->setTicked(ticked, true);
            scan->BtnAddClick();
            scan->close();
        }
        saved = ed->confirm();
    });
    QTest::mouseClick(w.btn_Sdo, Qt::LeftButton);
    QVERIFY(saved);
    const QString root = exe.path() + QStringLiteral("/PROJECTS/");
    const QByteArray quick = readAll(root + QStringLiteral("Quick/Receive_Frame.xml"));
    // Two empty results would compare equal, so the first is checked for content before the
    // comparison.
    QVERIFY(!quick.isEmpty());
    QCOMPARE(quick, readAll(root + QStringLiteral("Long/Receive_Frame.xml")));
    // This compares the names at the top level only; contents are compared for the receive
    // document and the DBC copy.
    QCOMPARE(QDir(root + QStringLiteral("Quick")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QDir(root + QStringLiteral("Long")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot));
    if (file == kDbc)
        QCOMPARE(readAll(root + QStringLiteral("Quick/dbc/import.dbc")), readAll(root + QStringLiteral("Long/dbc/import.dbc")));
    QVERIFY2(messages.shown.isEmpty(), qPrintable(messages.texts().join(QLatin1Char('\n'))));
}

// A name "New project" refuses is refused here with its words, and nothing
// is written.
void TestNewFromFileUi::takenNameRefusedAsNewProject()
{
    QTemporaryDir exe;
    QVERIFY(QDir().mkpath(exe.path() + QStringLiteral("/PROJECTS/Taken")));
    MessageRecorder messages;
    TFMarvoldeFirmWare w(exe.path());
    const QString before = w.ws.ProjectDir;

    QStringList byNewProject;
    // One name is refused because its directory exists, the other because it would lead out of
    // PROJECTS to the directory above.
    for (const QString &name : {QStringLiteral("Taken"), QStringLiteral("..")}) {
        onModal([&, name](QWidget *m) {
            auto *np = qobject_cast<TFsaveproj *>(m);
            QVERIFY(np);
            QTest::keyClicks(np->Edit1, name);
            QTest::keyClick(np->Edit1, Qt::Key_Return);
            // A refused name leaves the dialog open, so it is ended here; otherwise the click on
            // New would not return.
            np->bitbtn2->click();
        });
        QTest::mouseClick(w.New, Qt::LeftButton);
    }
    byNewProject = messages.texts();
    QCOMPARE(byNewProject.size(), 2);
    // Emptied so that the later comparison sees only the messages of the second route.
    messages.clear();

    Actions a;
    TFNewFromFile *d = openWindow(w, a);
    QVERIFY(d);
    QVERIFY(readTyped(d, a, kDbc));
    for (const QString &name : {QStringLiteral("Taken"), QStringLiteral("..")}) {
        // Selected so that typing replaces the text. Otherwise the second round would enter
        // "Taken.." and not "..".
        d->E_Name->selectAll();
        QTest::keyClicks(d->E_Name, name);
        QTest::keyClick(d->E_Name, Qt::Key_Return);
    }
    QCOMPARE(messages.texts(), byNewProject);
    QVERIFY(!d->BtnGsd->isEnabled());
    QCOMPARE(QDir(exe.path() + QStringLiteral("/PROJECTS/Taken")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList());
    QCOMPARE(w.ws.ProjectDir, before);
    d->close();
}

void TestNewFromFileUi::notAFileItReads()
{
    QTemporaryDir exe;
    const QString odd = exe.path() + QStringLiteral("/notes.txt");
    QVERIFY(writeAll(odd, "Shopping list\nmilk\n"));
    MessageRecorder messages;
    TFMarvoldeFirmWare w(exe.path());
    Actions a;
    TFNewFromFile *d = openWindow(w, a);
    QVERIFY(d);
    // readTyped also returns false on a timeout; the single message checked next shows that the
    // file was really refused.
    QVERIFY(!readTyped(d, a, odd));
    QCOMPARE(messages.shown.size(), 1);
    QVERIFY2(messages.texts().first().contains(QStringLiteral("neither a DBC file nor a capture")),
             qPrintable(messages.texts().first()));
    QVERIFY(!d->BtnCreate->isEnabled());
    QCOMPARE(d->listedCount(), 0);
    d->close();
}

void TestNewFromFileUi::tabOrderAndNames()
{
    QTemporaryDir exe;
    MessageRecorder messages;
    TFMarvoldeFirmWare w(exe.path());
    QCOMPARE(accessibleName(w.btn_NewFromFile), QStringLiteral("New Project from File..."));
    QCOMPARE(w.open->nextInFocusChain(), w.btn_NewFromFile);
    Actions a;
    TFNewFromFile *d = openWindow(w, a);
    QVERIFY(d);
    QVERIFY(readTyped(d, a, kCapture));
    d->E_Name->setText(QStringLiteral("Tabbed"));
    QTest::keyClick(d->E_Name, Qt::Key_Return);
    // Tab skips disabled widgets, so the project is created first; without it the output buttons
    // would be missing from the order.
    QVERIFY(d->BtnGsd->isEnabled());

    d->E_File->setFocus();
    const QStringList expected = {QStringLiteral("E_File"),     QStringLiteral("BtnBrowse"),  QStringLiteral("LV_Groups"),
                                  QStringLiteral("BtnTickAll"), QStringLiteral("BtnTickNone"), QStringLiteral("E_Name"),
                                  QStringLiteral("BtnCreate"),  QStringLiteral("BtnGsd"),     QStringLiteral("BtnPlc"),
                                  QStringLiteral("E_Capture"),  QStringLiteral("BtnMonitor"), QStringLiteral("BtnClose")};
    QStringList seen;
    // The name is noted before Tab is sent, so after twelve rounds the focus should have moved on
    // from BtnClose to the first field. A list that kept Tab for moving between its cells would
    // show up as LV_Groups repeated.
    for (int i = 0; i < expected.size(); ++i) {
        seen << (d->focusWidget() ? d->focusWidget()->objectName() : QString());
        QTest::keyClick(d->focusWidget(), Qt::Key_Tab);
    }
    QCOMPARE(seen, expected);
    // Round again to the start: no trap.
    QCOMPARE(d->focusWidget(), d->E_File);

    // A field is expected to take its caption as its name, colon included, and a button its own
    // text.
    const QList<QPair<QWidget *, QString>> names = {
        {d, QStringLiteral("New Project from File")},
        {d->E_File, QStringLiteral("File:")},
        {d->BtnBrowse, QStringLiteral("Browse...")},
        {d->LV_Groups, QStringLiteral("Groups of the file:")},
        {d->BtnTickAll, QStringLiteral("Tick All")},
        {d->BtnTickNone, QStringLiteral("Tick None")},
        {d->E_Name, QStringLiteral("Project name:")},
        {d->BtnCreate, QStringLiteral("Create Project")},
        {d->BtnGsd, QStringLiteral("GSD File")},
        {d->BtnPlc, QStringLiteral("Export for PLC...")},
        {d->E_Capture, QStringLiteral("Capture to replay:")},
        {d->BtnMonitor, QStringLiteral("Monitor...")},
        {d->BtnClose, QStringLiteral("Close")},
        {d->PB_Read, QStringLiteral("Reading the file")},
    };
    for (const auto &n : names)
        QCOMPARE(accessibleName(n.first), n.second);
    // The fields are labelled by their captions.
    const QList<QPair<QWidget *, QString>> labelled = {{d->E_File, QStringLiteral("File:")},
                                                        {d->E_Name, QStringLiteral("Project name:")},
                                                        {d->E_Capture, QStringLiteral("Capture to replay:")}};
    for (const auto &l : labelled)
        QCOMPARE(AccessTree::labelledBy(AccessTree::find(l.first)), QStringList{l.second});
    // What was read and what the check said reach a screen reader as text.
    for (QLabel *l : {d->L_Summary, d->L_Check, d->L_Count}) {
        QAccessibleInterface *ai = AccessTree::find(l);
        QVERIFY(ai);
        QCOMPARE(ai->text(QAccessible::Name), l->text());
    }
    d->close();
}

// Closing the window while a capture is read stops the reading.
void TestNewFromFileUi::closingWhileReading()
{
    QTemporaryDir exe;
    // A capture long enough to be still reading when the window closes.
    const QString big = exe.path() + QStringLiteral("/big.log");
    {
        // The inner block closes the file, and so flushes it, before the window opens it.
        QFile f(big);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QByteArray lines;
        // The lines are one millisecond apart: i = 1234 gives 1700000001.234000. The zero padding
        // matters, since without it 5000 microseconds would read as .5000. All carry the same
        // identifier, so the whole file makes a single group.
        for (int i = 0; i < 200000; ++i)
            lines += QStringLiteral("(%1.%2) can0 0CF00400#F17D96E02EFFFFFF\n")
                         .arg(1700000000 + i / 1000)
                         .arg(i % 1000 * 1000, 6, 10, QLatin1Char('0'))
                         .toLatin1();
        QCOMPARE(f.write(lines), qint64(lines.size()));
    }
    MessageRecorder messages;
    TFMarvoldeFirmWare w(exe.path());
    Actions a;
    TFNewFromFile *d = openWindow(w, a);
    QVERIFY(d);
    d->E_File->setText(big);
    QTest::keyClick(d->E_File, Qt::Key_Return);
    // Checked straight after Return, with no wait in between, while the long file is still being
    // read.
    QVERIFY(d->isReading());
    QVERIFY(d->PB_Read->isVisible());
    QVERIFY(d->BtnStop->isVisible());
    d->close();
    // close() must have ended the reading by the time it returns; the test does not wait for it.
    QVERIFY(!d->isReading());
    // Opened again, it starts afresh.
    d->open();
    QVERIFY(QTest::qWaitForWindowExposed(d));
    QCOMPARE(d->listedCount(), 0);
    QVERIFY(d->E_File->text().isEmpty());
    // Stop keeps what was read so far.
    d->openFile(big);
    QSignalSpy read(d, &TFNewFromFile::fileRead);
    QTest::mouseClick(d->BtnStop, Qt::LeftButton);
    // Stopping also ends in fileRead, so a caller waiting for that signal is not left hanging.
    QVERIFY(read.wait(10000));
    // Both outcomes are accepted because the click races with the reader: either it stopped early
    // and says so, or it had already finished, and then the one repeated group is listed.
    QVERIFY(d->L_Summary->text().contains(QStringLiteral("Stopped after")) || d->listedCount() == 1);
    d->close();
    QVERIFY(messages.shown.isEmpty());
}

// Supplies main() with a QApplication, which the widgets need. The moc output is included below
// because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(TestNewFromFileUi)
#include "tst_newfromfileui.moc"
