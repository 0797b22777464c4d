// "Read from Device" in the update dialog, offscreen, with the real updater
// against the boot loader simulator on a pseudo-terminal.
#include "ConfigImage.h"
#include "OutputsFixture.h"
#include "TestSupport.h"
#include "UBootSer.h"
#include "UDeviceRead.h"
#include "UpdaterLaunch.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QtTest>

using namespace OutputsFixture;

namespace {

#ifndef GW_BOOTSIM_EXE
#define GW_BOOTSIM_EXE ""
#endif
#ifndef GW_UPDATER_EXE
#define GW_UPDATER_EXE ""
#endif

// The simulator with the image at the configuration region.
struct Simulator {
    QProcess process;
    QString link;
    // Returns true only after the process has printed its ready line, so a caller can open the
    // port at once. Any failure on the way returns false; a process already started is then
    // stopped by the destructor.
    bool start(const QString &dir, const QByteArray &image)
    {
        const QString memory = dir + QStringLiteral("/memory.bin");
        QFile f(memory);
        // The filler puts the first image byte at offset 0x24000. With an empty image the file is
        // 0x24000 bytes of 0xFF and nothing more. Comparing the count written also catches a short
        // write, which would otherwise start the simulator on a truncated memory.
        if (!f.open(QIODevice::WriteOnly) || f.write(QByteArray(0x24000, '\xFF') + image) != 0x24000 + image.size())
            return false;
        f.close();
        link = dir + QStringLiteral("/gwsim-%1").arg(QCoreApplication::applicationPid());
        process.start(QStringLiteral(GW_BOOTSIM_EXE), {"--link", link, "--load", memory, "--no-pacing"});
        if (!process.waitForStarted(5000))
            return false;
        QElapsedTimer t;
        t.start();
        // waitForReadyRead can return with only part of a line, so the loop goes on until a whole
        // line is buffered or about five seconds have passed. After a timeout with no output,
        // readLine gives nothing and the prefix test fails.
        while (!process.canReadLine() && t.elapsed() < 5000)
            process.waitForReadyRead(100);
        return process.readLine().startsWith("bootsim: ready");
    }
    // Asks the process to end first and kills it only after three seconds. The last wait lets
    // QProcess see the exit, since destroying it while the child still runs would draw a warning
    // and block.
    ~Simulator()
    {
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(3000))
                process.kill();
            process.waitForFinished(2000);
        }
    }
};

// A workspace whose program folder holds the real updater, the simulator's
// link as the one extra port, and the golden project open.
struct Setup {
    QTemporaryDir tmp;
    Project project;
    Workspace ws;
    // Declared last, so it is destroyed first: the simulator has stopped before tmp removes the
    // folder holding its memory file and link.
    Simulator sim;
    // The order matters: start() sets sim.link, which the ini names as the extra port, and the ini
    // is in place before the workspace is set up on that folder. The project is copied before the
    // workspace is pointed at it.
    bool ready(const QByteArray &deviceImage)
    {
        const QString exeDir = tmp.path() + QStringLiteral("/Gateway Tools");
        if (!QDir().mkpath(exeDir) || !QFile::copy(QStringLiteral(GW_UPDATER_EXE), exeDir + QStringLiteral("/Ser_40918_Update")))
            return false;
        if (!sim.start(tmp.path(), deviceImage))
            return false;
        QFile ini(exeDir + QStringLiteral("/Marvold_V19392UVOVABUS.ini"));
        if (!ini.open(QIODevice::WriteOnly))
            return false;
        ini.write("[lastproj]\r\nprojectname=\r\n[ports]\r\nextra=" + sim.link.toUtf8() + "\r\n");
        ini.close();
        ws.setUp(exeDir);
        project.copyGoldenProject();
        ws.useProjectDir(project.dir);
        return true;
    }
};

QByteArray golden() { return readAll(goldenDir() + QStringLiteral("/bank.bin")); }

// The dialog on its second page with the simulator's port chosen.
void toOptions(TFBootSer &d, const QString &link)
{
    d.show();
    // findText gives -1 when the link is not in the list. That clears the selection, and the
    // comparison below then reports the missing port.
    d.CB_Com->setCurrentIndex(d.CB_Com->findText(link));
    QCOMPARE(d.CB_Com->currentText(), link);
    QTest::mouseClick(d.LbButton1, Qt::LeftButton);
    // The first button has to connect before the second one is clicked; checking here separates a
    // failed connection from a page that does not appear.
    QVERIFY(d.PortConnected);
    QTest::mouseClick(d.LbButton2, Qt::LeftButton);
    QVERIFY(d.DeviceRead->isVisible());
}

} // namespace

class TestDeviceRead : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and data row, and a QSKIP here skips that test.
    // A new test that needs no device has to be added to the names below, or it is skipped
    // wherever the two programs are not built.
    void init()
    {
        const QByteArray test = QTest::currentTestFunction();
        const bool needsDevice = test != "commandLine" && test != "controls";
        if (needsDevice && (QByteArray(GW_BOOTSIM_EXE).isEmpty() || QByteArray(GW_UPDATER_EXE).isEmpty()))
            QSKIP("needs the boot loader simulator and the updater (POSIX only)");
    }
    void commandLine_data();
    void commandLine();
    void controls();
    void sameProject();
    void otherProject();
    void deadDevice();
};

void TestDeviceRead::commandLine_data()
{
    using P = UpdaterLaunch::Platform;
    // The platform travels as an int, which QTest can store without a metatype declaration for the
    // enum; commandLine() casts it back.
    QTest::addColumn<int>("platform");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("parameters");
    QTest::newRow("windows") << int(P::Windows) << "COM12" << "C:/Users/a b/Temp/x/device.bin"
                             << "C:\\Gw Tools\\Ser_40918_Update.exe"
                             << QStringList{"--read-project", "\\\\.\\COM12", "C:\\Users\\a b\\Temp\\x\\device.bin"}
                             << "--read-project \\\\.\\COM12 \"C:\\Users\\a b\\Temp\\x\\device.bin\"";
    // A bare port name gets the device prefix on this platform too, while the file path stays as
    // it is. The next row shows the other case: a port that is already a path is passed unchanged,
    // space included.
    QTest::newRow("posix port name") << int(P::Posix) << "ttyUSB0" << "/tmp/x/device.bin" << "C:\\Gw Tools/Ser_40918_Update"
                                     << QStringList{"--read-project", "\\\\.\\ttyUSB0", "/tmp/x/device.bin"} << "";
    QTest::newRow("posix path") << int(P::Posix) << "/tmp/gw sim" << "/tmp/x/device.bin" << "C:\\Gw Tools/Ser_40918_Update"
                                << QStringList{"--read-project", "/tmp/gw sim", "/tmp/x/device.bin"} << "";
}

void TestDeviceRead::commandLine()
{
    QFETCH(int, platform);
    QFETCH(QString, port);
    QFETCH(QString, file);
    QFETCH(QString, program);
    QFETCH(QStringList, arguments);
    QFETCH(QString, parameters);
    // Only ExeDir is filled in: the command line is built from strings, so neither the folder nor
    // the updater has to exist.
    Workspace ws;
    ws.ExeDir = QStringLiteral("C:\\Gw Tools");
    const UpdaterLaunch::Command c =
        UpdaterLaunch::ReadProjectCommandLine(ws, port, file, UpdaterLaunch::Platform(platform));
    QCOMPARE(c.program, program);
    QCOMPARE(c.arguments, arguments);
    QCOMPARE(c.parameterString, parameters);
}

void TestDeviceRead::controls()
{
    QTemporaryDir tmp;
    Workspace ws;
    ws.setUp(tmp.path());
    TFBootSer d(ws);
    QCOMPARE(d.DeviceRead->BRead->text(), QStringLiteral("Read from Device"));
    QCOMPARE(d.DeviceRead->BSaveProject->text(), QString::fromUtf8("Save as New Project\xE2\x80\xA6"));
    QCOMPARE(d.DeviceRead->BSaveImage->text(), QString::fromUtf8("Save Image\xE2\x80\xA6"));
    QCOMPARE(d.DeviceRead->TDifferences->accessibleName(), QStringLiteral("Differences"));
    // Nothing to save before a read.
    QVERIFY(!d.DeviceRead->BSaveProject->isEnabled());
    QVERIFY(!d.DeviceRead->BSaveImage->isEnabled());
    // Looks the controls up by object name, so renaming one fails here with the missing name as
    // the message.
    for (const char *name : {"BRead", "BSaveProject", "BSaveImage", "LResult", "TDifferences"})
        QVERIFY2(d.findChild<QObject *>(QLatin1String(name)), name);
    // The update's own button stays.
    QCOMPARE(d.LbButton4->text(), QStringLiteral("Execute update firmware"));

    // Tab goes in the order shown: the options, "Read from Device", then
    // the update (the save buttons wait for a read).
    d.show();
    // Set by hand to stand in for a connection, so that the second button leads to the options
    // without a device.
    d.PortConnected = true;
    QTest::mouseClick(d.LbButton2, Qt::LeftButton);
    QApplication::setActiveWindow(&d);
    // Keyboard focus is given only within an active window, so the Tab checks wait for activation
    // first.
    QVERIFY(QTest::qWaitForWindowActive(&d));
    d.CB_RProj->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(d.CB_RProj));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(d.DeviceRead->BRead));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(d.LbButton4));
}

void TestDeviceRead::sameProject()
{
    Setup s;
    QVERIFY(s.ready(golden()));
    TFBootSer d(s.ws);
    MessageRecorder rec;
    toOptions(d, s.sim.link);
    TDeviceRead &r = *d.DeviceRead;
    QTest::mouseClick(r.BRead, Qt::LeftButton);
    QCOMPARE(r.LResult->text(), QStringLiteral("The device runs this project."));
    QVERIFY(r.TDifferences->isHidden());
    QCOMPARE(r.image(), golden());

    // Saved as a new project: its image is the device's.
    const QString folder = s.tmp.path() + QStringLiteral("/Found");
    // Replaces the folder dialog, which would otherwise block the test. The same hook serves the
    // second save below and returns the same folder again.
    r.chooseNewFolder = [&](QWidget *, const QString &suggested) {
        // QCOMPARE leaves with a bare return on failure, which does not compile in a lambda
        // returning QString; the inner void lambda gives it a place to return from.
        [&] { QCOMPARE(suggested, s.ws.ProjectsDir + QStringLiteral("/Recovered")); }();
        return folder;
    };
    QVERIFY(r.BSaveProject->isEnabled());
    QTest::mouseClick(r.BSaveProject, Qt::LeftButton);
    QCOMPARE(rec.texts(), QStringList{QStringLiteral("The project is saved in \"%1\".").arg(folder)});
    // A second workspace opened on the saved folder builds the image afresh, so the comparison
    // shows that the saved documents carry the whole configuration, not just a copy of the bytes.
    Workspace found;
    found.useProjectDir(folder);
    QByteArray rebuilt;
    QString error;
    QVERIFY2(BuildConfigurationImage(found, &rebuilt, &error), qPrintable(error));
    QCOMPARE(rebuilt, golden());
    // Not again into the same folder.
    rec.clear();
    QTest::mouseClick(r.BSaveProject, Qt::LeftButton);
    QCOMPARE(rec.shown.size(), 1);
    QCOMPARE(rec.shown.first().first, Messages::Kind::Error);
    QVERIFY(rec.shown.first().second.contains(QLatin1String("exists already")));

    // Saved as an image, but never over the project's own files.
    rec.clear();
    const QString file = s.tmp.path() + QStringLiteral("/device.bin");
    // Captured by reference in the hook below, so assigning another path later redirects the next
    // save without a new hook.
    QString choice = s.project.path(QStringLiteral("pargen.xml"));
    r.chooseImageFile = [&](QWidget *, const QString &) { return choice; };
    // Read before the click, to prove afterwards that the refused save left the document byte for
    // byte as it was.
    const QByteArray pargen = readAll(choice);
    QTest::mouseClick(r.BSaveImage, Qt::LeftButton);
    QCOMPARE(rec.shown.size(), 1);
    QCOMPARE(rec.shown.first().first, Messages::Kind::Error);
    QCOMPARE(readAll(s.project.path(QStringLiteral("pargen.xml"))), pargen);
    rec.clear();
    choice = file;
    QTest::mouseClick(r.BSaveImage, Qt::LeftButton);
    QCOMPARE(rec.texts(), QStringList{QStringLiteral("The image is saved as \"%1\".").arg(file)});
    QCOMPARE(readAll(file), golden());
}

void TestDeviceRead::otherProject()
{
    // The device runs the golden image with another PROFIBUS address.
    QByteArray device = golden();
    // Offset 77 holds the address. The golden image has 20 there, so writing 21 must give exactly
    // one differing field, the "Profi_ID,20,21" row expected below.
    device[70 + 7] = char(21);
    Setup s;
    QVERIFY(s.ready(device));
    TFBootSer d(s.ws);
    MessageRecorder rec;
    toOptions(d, s.sim.link);
    QTest::mouseClick(d.DeviceRead->BRead, Qt::LeftButton);
    QCOMPARE(d.DeviceRead->LResult->text(), QStringLiteral("The device does not run this project."));
    QVERIFY(d.DeviceRead->TDifferences->isVisible());
    // The whole text is compared: the CSV heading, one row with an empty record column, and the
    // closing count. A second differing field would change both the rows and the count.
    QCOMPARE(d.DeviceRead->TDifferences->toPlainText(),
             QStringLiteral("section,record,field,project,image\n"
                            "parameters,,Profi_ID,20,21\n"
                            "The image differs from this project in 1 field.\n"));
    // A difference is a result, not an error: it appears in the dialog without a message box, and
    // the image read can still be saved.
    QVERIFY(rec.shown.isEmpty());
    QVERIFY(d.DeviceRead->BSaveProject->isEnabled());
}

void TestDeviceRead::deadDevice()
{
    // Erased memory: no image to read; nothing to save.
    Setup s;
    // An empty image still makes a valid memory file, so the simulator starts and connects
    // normally; only the read itself fails.
    QVERIFY(s.ready(QByteArray()));
    TFBootSer d(s.ws);
    MessageRecorder rec;
    toOptions(d, s.sim.link);
    QTest::mouseClick(d.DeviceRead->BRead, Qt::LeftButton);
    QCOMPARE(d.DeviceRead->LResult->text(),
             QStringLiteral("Error!! The configuration could not be read from the device.\n"
                            "The device holds no configuration image: its configuration region is erased."));
    QVERIFY(!d.DeviceRead->BSaveProject->isEnabled());
    QVERIFY(!d.DeviceRead->BSaveImage->isEnabled());
    QVERIFY(d.DeviceRead->image().isEmpty());
}

QTEST_MAIN(TestDeviceRead)
#include "tst_deviceread.moc"
