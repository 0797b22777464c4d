#include "Workspace.h"
#include "IniFile.h"

#include <QDir>
#include <QFileInfo>

QString Workspace::sep()
{
    return QString(QDir::separator());
}

bool Workspace::setUp(const QString &exeDir)
{
    ExeDir = QDir::toNativeSeparators(exeDir);
    while (ExeDir.size() > 1 && ExeDir.endsWith(sep()))
        ExeDir.chop(1);
    MasterDir = ExeDir + sep() + QStringLiteral("MASTER");
    QDir().mkdir(MasterDir);
    ProjectsDir = ExeDir + sep() + QStringLiteral("PROJECTS");
    QDir().mkdir(ProjectsDir);

    ProjectName = IniFile::readString(settingsPath(), QStringLiteral("lastproj"), QStringLiteral("projectname"));
    if (!ProjectName.isEmpty() && !ProjectName.startsWith(sep()))
        ProjectName.prepend(sep());

    bool found = false;
    if (!ProjectName.isEmpty() && QFileInfo(ProjectsDir + ProjectName).isDir()) {
        ProjectDir = ProjectsDir + ProjectName;
        found = true;
    } else {
        ProjectDir = ProjectsDir;
    }
    SetDocumentPaths();
    return found;
}

bool Workspace::saveSettings(QString *error) const
{
    return IniFile::writeString(settingsPath(), QStringLiteral("lastproj"), QStringLiteral("projectname"),
                                ProjectName, error);
}

void Workspace::SetDocumentPaths()
{
    ParGenPath = ProjectDir + sep() + QStringLiteral("pargen.xml");
    ReceiveFramePath = ProjectDir + sep() + QStringLiteral("Receive_Frame.xml");
    SendFramePath = ProjectDir + sep() + QStringLiteral("Send_Frame.xml");
    TimerDefPath = ProjectDir + sep() + QStringLiteral("TimerDef.xml");
}

void Workspace::useProjectDir(const QString &dir)
{
    ProjectDir = QDir::toNativeSeparators(dir);
    while (ProjectDir.size() > 1 && ProjectDir.endsWith(sep()))
        ProjectDir.chop(1);
    SetDocumentPaths();
}
