#include "ProjectOps.h"

#include <QDir>
#include <QFileInfo>

namespace ProjectOps {

bool isUnsafeName(const QString &name)
{
    return name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))
        || name == QLatin1String(".") || name == QLatin1String("..");
}

NewProjectResult createProject(Workspace &ws, const QString &destination, const QString &name)
{
    NewProjectResult r;
    r.mayClose = true;
    if (destination.isEmpty()) {
        r.messages << QStringLiteral("directory destination not valid");
        r.mayClose = false;
    }
    if (name.isEmpty() || isUnsafeName(name)) {
        r.messages << QStringLiteral("Name project not valid");
        r.mayClose = false;
    }
    if (!r.mayClose)
        return r;

    const QString dir = destination + Workspace::sep() + name;
    if (QFileInfo::exists(dir)) {
        r.messages << QStringLiteral("Name project not valid because directory already exists");
        r.mayClose = false;
        return r;
    }
    if (!QDir().mkdir(dir)) {
        r.mayClose = false; // the dialog simply stays open
        return r;
    }
    QDir().mkpath(dir + Workspace::sep() + QStringLiteral("bin"));
    ws.ProjectName = name;
    ws.ProjectDir = dir;
    ws.SetDocumentPaths();
    return r;
}

void forgetMissingProject(Workspace &ws)
{
    if (!QFileInfo(ws.ProjectDir).isDir())
        ws.ProjectDir.clear();
}

void openProject(Workspace &ws, const QString &chosenDir)
{
    if (!chosenDir.isEmpty())
        ws.ProjectDir = QDir::toNativeSeparators(chosenDir);
    ws.ProjectName = ws.ProjectDir.mid(ws.ProjectsDir.size());
    ws.SetDocumentPaths();
}

bool isInsideProjects(const Workspace &ws, const QString &dir)
{
    const QString root = QDir::cleanPath(QFileInfo(ws.ProjectsDir).absoluteFilePath());
    const QString d = QDir::cleanPath(QFileInfo(dir).absoluteFilePath());
    return d == root || d.startsWith(root + QLatin1Char('/'));
}

} // namespace ProjectOps
