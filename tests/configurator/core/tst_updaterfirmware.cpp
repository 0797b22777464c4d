// The firmware the update dialog hands to the updater is the workspace's,
// wherever the file is: the updater (beside the program) looks in MASTER
// beside itself when it is not there, and writes its read-back beside the
// path it was given, which must be the workspace's, not a program folder a
// standard user cannot write.
#include "UpdaterLaunch.h"
#include "Workspace.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class tst_UpdaterFirmware : public QObject
{
    Q_OBJECT
private slots:
    void workspacePathHandedOver_data()
    {
        QTest::addColumn<bool>("inWorkspace");
        QTest::addColumn<bool>("besideProgram");
        QTest::newRow("in both") << true << true;
        QTest::newRow("only beside the program") << false << true;
        QTest::newRow("nowhere") << false << false;
    }
    void workspacePathHandedOver()
    {
        QFETCH(bool, inWorkspace);
        QFETCH(bool, besideProgram);
        QTemporaryDir tmp;
        Workspace ws;
        ws.ExeDir = tmp.path() + "/Program Files/Marvold";
        ws.WorkDir = tmp.path() + "/AppData/Local/Marvold_V19392Uvova";
        ws.MasterDir = ws.WorkDir + "/MASTER";
        ws.ProjectsDir = ws.WorkDir + "/PROJECTS";
        ws.ProjectDir = ws.ProjectsDir + "/Plant 1";
        QVERIFY(QDir().mkpath(ws.MasterDir));
        QVERIFY(QDir().mkpath(ws.ExeDir + "/MASTER"));
        const QString work = ws.MasterDir + "/sim40918.sim", program = ws.ExeDir + "/MASTER/sim40918.sim";
        for (const auto &[put, path] : {std::pair{inWorkspace, work}, std::pair{besideProgram, program}}) {
            QFile f(path);
            QVERIFY(!put || (f.open(QIODevice::WriteOnly) && f.write("fw") == 2));
        }
        QCOMPARE(UpdaterLaunch::firmwareFile(ws, UpdaterLaunch::Platform::Posix), work);
        const UpdaterLaunch::Command c =
            UpdaterLaunch::UpdaterCommandLine(ws, "ttyS0", {}, UpdaterLaunch::Platform::Posix);
        QCOMPARE(c.arguments.value(5), work);
        // The updater is the one beside the program, where it looks next.
        QCOMPARE(QFileInfo(c.program).absolutePath(), QFileInfo(ws.ExeDir).absoluteFilePath());
    }
};

QTEST_GUILESS_MAIN(tst_UpdaterFirmware)
#include "tst_updaterfirmware.moc"
