// Which firmware the update dialog hands to the updater: the workspace's
// MASTER folder first, then MASTER beside the program.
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
    void searchOrder_data()
    {
        QTest::addColumn<bool>("inWorkspace");
        QTest::addColumn<bool>("besideProgram");
        QTest::addColumn<QString>("expected"); // "work" or "program"
        QTest::newRow("in both") << true << true << "work";
        QTest::newRow("only in the workspace") << true << false << "work";
        QTest::newRow("only beside the program") << false << true << "program";
        // The updater then says it looked in both folders.
        QTest::newRow("nowhere") << false << false << "work";
    }
    void searchOrder()
    {
        QFETCH(bool, inWorkspace);
        QFETCH(bool, besideProgram);
        QFETCH(QString, expected);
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
        const QString want = expected == "work" ? work : program;
        QCOMPARE(UpdaterLaunch::firmwareFile(ws, UpdaterLaunch::Platform::Posix), want);
        const UpdaterLaunch::Command c =
            UpdaterLaunch::UpdaterCommandLine(ws, "ttyS0", {}, UpdaterLaunch::Platform::Posix);
        QCOMPARE(c.arguments.value(5), want);
    }
};

QTEST_GUILESS_MAIN(tst_UpdaterFirmware)
#include "tst_updaterfirmware.moc"
