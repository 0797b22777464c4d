#include "Workspace.h"
#include "ProgramArguments.h"
#include "IniFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace {

std::function<bool(const QString &)> &writableTest()
{
    static std::function<bool(const QString &)> test;
    return test;
}

QString trimmedNative(const QString &dir)
{
    QString d = QDir::toNativeSeparators(dir);
    while (d.size() > 1 && d.endsWith(Workspace::sep()))
        d.chop(1);
    return d;
}

// The folder the package puts the programs into (/usr/bin) is writable for
// root, but no place for projects.
bool isInstallFolder(const QString &dir)
{
    const QString installed = QFileInfo(Workspace::installFolder()).canonicalFilePath();
    return !installed.isEmpty() && QFileInfo(dir).canonicalFilePath() == installed;
}

const QString kOption = QStringLiteral("--workspace");

} // namespace

QString Workspace::installFolder()
{
#ifdef GW_INSTALL_BINDIR
    return QStringLiteral(GW_INSTALL_BINDIR);
#else
    return QString();
#endif
}

QString Workspace::sep()
{
    return QString(QDir::separator());
}

bool Workspace::canWriteIn(const QString &dir)
{
    if (!QFileInfo(dir).isDir())
        return false;
    // Trying is the only answer that holds for ACLs, read-only mounts and
    // immutable folders alike.
    QTemporaryFile probe(QDir(dir).filePath(QStringLiteral(".write-test-XXXXXX")));
    return probe.open();
}

void Workspace::setWritableTest(std::function<bool(const QString &)> test)
{
    writableTest() = std::move(test);
}

QString Workspace::perUserDir()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty())
        return QString();
    return trimmedNative(QDir(base).filePath(QStringLiteral("Marvold_V19392Uvova")));
}

QString Workspace::locate(const QString &exeDir, const QString &chosenDir)
{
    if (!chosenDir.isEmpty())
        return trimmedNative(QDir::cleanPath(QFileInfo(chosenDir).absoluteFilePath()));
    const QString beside = trimmedNative(exeDir);
    const auto &test = writableTest();
    if (!isInstallFolder(beside) && (test ? test(beside) : canWriteIn(beside)))
        return beside;
    const QString own = perUserDir();
    return own.isEmpty() ? beside : own;
}

void Workspace::place(const QString &exeDir, const QString &chosenDir)
{
    ExeDir = trimmedNative(exeDir);
    WorkDir = locate(ExeDir, chosenDir);
    MasterDir = WorkDir + sep() + QStringLiteral("MASTER");
    ProjectsDir = WorkDir + sep() + QStringLiteral("PROJECTS");
}

bool Workspace::setUp(const QString &exeDir, const QString &chosenDir)
{
    place(exeDir, chosenDir);
    // The user's own folder or a chosen one may lack its parents.
    if (WorkDir != ExeDir)
        QDir().mkpath(WorkDir);
    QDir().mkdir(MasterDir);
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

bool Workspace::takeOption(QStringList *args, QString *chosenDir, QString *why)
{
    bool given = false;
    QString value;
    if (!ProgramArguments::takeValue(args, kOption, QStringLiteral("a folder"), &value, &given, why))
        return false;
    if (given && value.isEmpty()) {
        *why = QStringLiteral("--workspace needs a folder.");
        return false;
    }
    if (given)
        *chosenDir = value;
    return true;
}

QString Workspace::programDir()
{
    return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
}

QString Workspace::helpText(const QString &exeDir, const QString &chosenDir)
{
    return QStringLiteral(
               "Workspace: the folders MASTER and PROJECTS and the settings file %1,\n"
               "beside the program when its folder can be written, else in the user's own folder\n"
               "%2.\n"
               "  --workspace <folder>  with any of the above: use <folder> as the workspace (the window\n"
               "                        creates it); a relative <project-folder> that is not found is\n"
               "                        looked for in its PROJECTS folder\n"
               "Workspace now: %3\n")
        .arg(settingsFileName(), perUserDir(), locate(exeDir, chosenDir));
}
